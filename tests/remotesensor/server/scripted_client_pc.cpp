/*
 * Splits what arrives on the connection into two histories, requests and callback replies, and
 * also queues the requests for the script. The histories, the queue, the script and the stop flag
 * are shared under mutex_, and changed_ wakes both the serving thread and a waiting test. Built
 * messages leave through Send, which adds the header and padding, while SendBytes passes raw bytes
 * on unchanged.
 */
#include "tests/remotesensor/server/scripted_client_pc.h"

#include <chrono>

#include "remotesensor/protocol/vc_messages.h"

namespace torven::testing {

using remotesensor::VCMessageHeader;

namespace {

constexpr std::uint32_t kReceiveSliceMs = 20;
constexpr auto kRequestWaitLimit = std::chrono::seconds(20);

}  // namespace

// The threads start inside the initializer list, so receiver_ and server_ must stay the last
// members declared: everything they touch has to be constructed before them.
ScriptedClientPc::ScriptedClientPc(std::unique_ptr<platform::remote_desktop::ClientConnection> connection)
    : connection_(std::move(connection)),
      script_([](ScriptedClientPc& client, const Request& request) { client.ReplyDefault(request); }),
      receiver_([this] { Receive(); }),
      server_([this] { Serve(); }) {}

ScriptedClientPc::~ScriptedClientPc() {
  {
    std::lock_guard guard(mutex_);
    stop_ = true;
  }
  // Wakes Serve, which leaves without serving what is still queued. Receive notices stop_ after
  // its current slice of at most 20 ms. A script that is still running must return before the join
  // below can finish.
  changed_.notify_all();
  receiver_.join();
  server_.join();
}

void ScriptedClientPc::SetScript(Script script) {
  std::lock_guard guard(mutex_);
  script_ = std::move(script);
}

void ScriptedClientPc::Receive() {
  for (;;) {
    {
      std::lock_guard guard(mutex_);
      if (stop_) return;
    }
    auto message = connection_->Receive(kReceiveSliceMs);
    if (!message) continue;
    auto split = remotesensor::SplitMessage(message->bytes);
    if (!split) continue;
    Request request{split->header, {split->payload.begin(), split->payload.end()}};
    // Replies the server wrote to callbacks carry a callback type.
    const bool callback_reply =
        request.header.type >= static_cast<std::uint32_t>(remotesensor::VCDataType::kUnitEventHandler);
    {
      // The history takes a copy first, because the queue then moves the request away.
      std::lock_guard guard(mutex_);
      (callback_reply ? callback_replies_ : requests_).push_back(request);
      if (!callback_reply) unserved_.push_back(std::move(request));
    }
    changed_.notify_all();
  }
}

void ScriptedClientPc::Serve() {
  for (;;) {
    Request request;
    Script script;
    {
      std::unique_lock guard(mutex_);
      changed_.wait(guard, [&] { return stop_ || !unserved_.empty(); });
      if (stop_) return;
      request = std::move(unserved_.front());
      unserved_.pop_front();
      script = script_;
    }
    // Runs a copy of the script with mutex_ released, so the script may itself call SetScript,
    // Requests or WaitForCallbackReplies, which lock the same non-recursive mutex.
    script(*this, request);
  }
}

void ScriptedClientPc::Send(const VCMessageHeader& header, std::span<const std::uint8_t> payload) {
  CSecureBuffer body;
  body.Append(payload.data(), payload.size());
  CSecureBuffer bytes;
  remotesensor::VCBuildMessage(header.sequence, static_cast<remotesensor::VCDataType>(header.type), header.session_id,
                               header.process_id, header.thread_id, body, bytes);
  remotesensor::PadForServerReads(bytes);
  SendBytes({bytes.data(), bytes.size()});
}

void ScriptedClientPc::SendBytes(std::span<const std::uint8_t> bytes) {
  (void)connection_->Send("VCNRBSP", bytes);
}

void ScriptedClientPc::Reply(const Request& request, const remotesensor::CVCData& message) {
  CSecureBuffer payload;
  message.WriteReply(payload);
  Send(request.header, {payload.data(), payload.size()});
}

// A type for which MakeVCData yields null gets no answer at all.
void ScriptedClientPc::ReplyDefault(const Request& request) {
  auto message = remotesensor::MakeVCData(request.header.type);
  if (message != nullptr) Reply(request, *message);
}

void ScriptedClientPc::SendCallback(const VCMessageHeader& request, remotesensor::VCDataType type,
                                    std::uint32_t sequence, const remotesensor::CVCData& message) {
  CSecureBuffer payload;
  message.WriteRequest(payload);
  VCMessageHeader header = request;
  header.type = static_cast<std::uint32_t>(type);
  header.sequence = sequence;
  Send(header, {payload.data(), payload.size()});
}

// After 20 seconds this returns whatever has come, so the result can be shorter than `count` and
// callers must check its size before indexing.
std::vector<ScriptedClientPc::Request> ScriptedClientPc::WaitForRequests(std::size_t count) {
  std::unique_lock guard(mutex_);
  changed_.wait_for(guard, kRequestWaitLimit, [&] { return requests_.size() >= count; });
  return requests_;
}

std::vector<ScriptedClientPc::Request> ScriptedClientPc::WaitForCallbackReplies(std::size_t count) {
  std::unique_lock guard(mutex_);
  changed_.wait_for(guard, kRequestWaitLimit, [&] { return callback_replies_.size() >= count; });
  return callback_replies_;
}

std::vector<ScriptedClientPc::Request> ScriptedClientPc::Requests() {
  std::lock_guard guard(mutex_);
  return requests_;
}

void ScriptedClientPc::Disconnect() { connection_->Disconnect(); }

}  // namespace torven::testing
