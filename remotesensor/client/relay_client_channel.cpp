// The add-in's channel side: registration with the remote-desktop client,
// its init and open events, message threads and the reaper, and writes.
#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/driver_trace.h"
#include "platform/last_error.h"
#include "platform/secure_bytes.h"
#include "remotesensor/client/relay_client.h"

namespace torven::remotesensor::client {
namespace {

// The array holds seven characters and the terminating NUL, so the sizeof copy in
// VirtualChannelEntry moves eight bytes. Registration and open must use the same name.
constexpr char kChannelName[] = "VCNRBSP";
// The real-time slice in which waits look at the injectable clock again.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// Zeroes the contents but keeps the size: VCMessageThread still subtracts message.size() after the
// wipe.
void Wipe(std::vector<std::uint8_t>& bytes) { platform::SecureWipe(bytes.data(), bytes.size()); }

}  // namespace

// A write's bytes and completion flag, owned by both the sender and the
// completion event: whichever lets go last frees it, so a completion that
// comes after the sender gave up still finds it.
struct CRelayClient::WriteContext {
  std::vector<std::uint8_t> bytes;
  bool completed = false;  // under write_mutex_
  int owners = 2;          // under write_mutex_
};

const char* AddInStateName(AddInState state) {
  switch (state) {
    case AddInState::kLoaded: return "loaded";
    case AddInState::kRegistered: return "registered";
    case AddInState::kConnected: return "connected";
    case AddInState::kDisconnected: return "disconnected";
    case AddInState::kTerminated: return "terminated";
  }
  return "?";
}

CRelayClient::CRelayClient() : log_(VCClientInitLog()) { sync::RWLockInit(&provider_call_lock_); }

CRelayClient::~CRelayClient() { VCClientShutdown(); }

CEventLogWriter CRelayClient::VCClientInitLog() { return MakeEventLogWriter(RemoteSensorClientResources()); }

// Disconnected must come first: it joins the threads that take provider_call_lock_ and takes that
// lock itself in VCClientStop, so the lock can be destroyed only afterwards.
void CRelayClient::VCClientShutdown() {
  Disconnected();
  sync::RWLockDestroy(&provider_call_lock_);
}

void CRelayClient::SetState(AddInState state) {
  // One atomic exchange both stores the new state and yields the one it replaced, so the trace
  // names the real predecessor.
  const AddInState before = state_.exchange(state);
  platform::wdf::Trace("RemoteSensorClient: %s -> %s\n", AddInStateName(before), AddInStateName(state));
}

void CRelayClient::Report(RelayEvent event) const { (void)ReportRelayEvent(log_, RemoteSensorClientResources(), event); }

int CRelayClient::VirtualChannelEntry(const platform::CHANNEL_ENTRY_POINTS* entry_points) {
  // The table is copied on the first accepted call and reused by later ones, until a terminated
  // event drops it. A table smaller than the structure used here is refused, since its last
  // pointers might not exist.
  if (!entry_points_) {
    if (entry_points == nullptr || entry_points->cbSize < sizeof(platform::CHANNEL_ENTRY_POINTS)) return 0;
    entry_points_ = *entry_points;
  }
  platform::CHANNEL_DEF channel{};
  std::memcpy(channel.name, kChannelName, sizeof kChannelName);
  const std::uint32_t result = entry_points_->pVirtualChannelInit(
      &init_handle_, &channel, 1, platform::VIRTUAL_CHANNEL_VERSION_WIN2000,
      [](void* handle, std::uint32_t event, void*, std::uint32_t) { RelayClient().VCInitEvent(handle, event); });
  // An OK result counts only if the client also marked the channel definition as initialized. The
  // two "already" results count as registered too, so a repeated entry call succeeds.
  const bool registered = (result == platform::CHANNEL_RC_OK &&
                           channel.options == platform::CHANNEL_OPTION_INITIALIZED) ||
                          result == platform::CHANNEL_RC_ALREADY_INITIALIZED ||
                          result == platform::CHANNEL_RC_ALREADY_CONNECTED;
  // Only a freshly loaded add-in moves to registered; a repeated call must not pull a connected
  // one back.
  if (registered && state_ == AddInState::kLoaded) SetState(AddInState::kRegistered);
  return registered ? 1 : 0;
}

void CRelayClient::VCInitEvent(void*, std::uint32_t event) {
  switch (event) {
    case platform::CHANNEL_EVENT_CONNECTED: Connected(); break;
    case platform::CHANNEL_EVENT_DISCONNECTED: Disconnected(); break;
    case platform::CHANNEL_EVENT_TERMINATED:
      // The message threads write through entry_points_, so they have to be joined before the
      // table is reset.
      Disconnected();
      entry_points_.reset();
      SetState(AddInState::kTerminated);
      break;
    default: break;
  }
}

void CRelayClient::Connected() {
  // A second connect event while started changes nothing, which matters because assigning to a
  // reaper_ that is still joinable would end the process.
  if (!entry_points_ || started_) return;
  disconnected_ = false;
  VCClientStart();
  {
    std::lock_guard guard(threads_mutex_);
    // Accepting and the reaper are set up before the channel opens, because data may arrive as
    // soon as it is open.
    accepting_ = true;
    reaper_stop_ = false;
  }
  reaper_ = std::thread([this] { VCReaperThread(); });
  const std::uint32_t opened = entry_points_->pVirtualChannelOpen(
      init_handle_, &open_handle_, kChannelName,
      [](std::uint32_t handle, std::uint32_t event, void* data, std::uint32_t length, std::uint32_t total,
         std::uint32_t flags) { RelayClient().VCOpenEvent(handle, event, data, length, total, flags); });
  if (opened != platform::CHANNEL_RC_OK) {
    // started_ is already set here, so this runs the full teardown and joins the reaper just
    // begun.
    Disconnected();
    Report(RelayEvent::kChannelOpenFailed);
    return;
  }
  Report(RelayEvent::kChannelOpened);
  SetState(AddInState::kConnected);
}

void CRelayClient::Disconnected() {
  // The flag goes up before anything is joined: a sender waiting in VCSendMessage sees it and
  // gives up, so its thread can end. The notice is sent without write_mutex_ and may be missed,
  // but that wait looks again after each kWaitSlice.
  disconnected_ = true;
  write_done_.notify_all();
  callback_answered_.notify_all();
  if (!started_) return;
  {
    std::lock_guard guard(threads_mutex_);
    // Closed under the same lock that SubmitMessage takes, so no message can start a thread or
    // join the queue once the queue has been emptied.
    accepting_ = false;
    for (const auto& message : waiting_) request_bytes_ -= message.size();
    waiting_.clear();  // a gone session needs no replies
  }
  // The order matters: a running capture may hold its message thread, so it is cancelled before
  // the join, and the modules are unloaded only after the join.
  VCCancelRunning();
  StopMessageThreads();
  VCClientStop();
  if (state_ != AddInState::kTerminated) SetState(AddInState::kDisconnected);
}

void CRelayClient::VCClientStart() { started_ = true; }

void CRelayClient::VCClientStop() {
  // The exchange lets a single caller through to unload the modules, even if two stop at once.
  if (!started_.exchange(false)) return;
  // Every call has ended once the message threads are joined.
  sync::RWLockWriteLock(&provider_call_lock_);
  VCUnloadAllModules();
  sync::RWLockWriteUnlock(&provider_call_lock_);
}

void CRelayClient::VCOpenEvent(std::uint32_t, std::uint32_t event, const void* data, std::uint32_t data_length,
                               std::uint32_t, std::uint32_t flags) {
  if (event == platform::CHANNEL_EVENT_DATA_RECEIVED) {
    if (data == nullptr && data_length != 0) return;
    // Add returns true once a whole message is assembled; the bytes are then copied, as the
    // message outlives this event on another thread.
    if (assembler_.Add({static_cast<const std::uint8_t*>(data), data_length}, flags)) {
      const auto message = assembler_.message();
      SubmitMessage(std::vector<std::uint8_t>(message.begin(), message.end()));
    }
    return;
  }
  if (event != platform::CHANNEL_EVENT_WRITE_COMPLETE && event != platform::CHANNEL_EVENT_WRITE_CANCELLED) return;
  auto* context = static_cast<WriteContext*>(const_cast<void*>(data));
  if (context == nullptr) return;
  std::unique_lock lock(write_mutex_);
  // A cancelled write also ends the wait but leaves completed false, so the sender returns
  // E_ABORT.
  context->completed = event == platform::CHANNEL_EVENT_WRITE_COMPLETE;
  write_done_.notify_all();
  ReleaseWrite(context, lock);
}

com::HRESULT CRelayClient::VCSendMessage(const CSecureBuffer& message) {
  if (!entry_points_ || disconnected_) return com::E_ABORT;
  {
    std::lock_guard guard(write_mutex_);
    // Bytes are reserved before the write and given back by the last ReleaseWrite. With a limit of
    // 100 and 80 unread, a message of 20 passes and one of 21 is refused.
    if (unread_bytes_ + message.size() > held_byte_limit_) {
      platform::wdf::Trace("RemoteSensorClient: the server leaves %zu bytes unread, a write refused\n",
                           unread_bytes_.load());
      return com::E_ABORT;
    }
    unread_bytes_ += message.size();
  }
  auto* context = new WriteContext{std::vector<std::uint8_t>(message.data(), message.data() + message.size())};
  const std::uint64_t start = platform::clock::MonotonicMs();
  platform::SetLastWin32Error(0);
  // write_mutex_ is not held here, because VCOpenEvent takes it and the completion may arrive
  // before this call returns.
  const std::uint32_t written = entry_points_->pVirtualChannelWrite(
      open_handle_, context->bytes.data(), static_cast<std::uint32_t>(context->bytes.size()), context);
  // Read at once, before locking or reporting can change the thread's last error.
  const platform::Win32Error error = platform::LastWin32Error();
  std::unique_lock lock(write_mutex_);
  if (written != platform::CHANNEL_RC_OK) {
    context->owners = 1;  // no completion event comes for a refused write
    ReleaseWrite(context, lock);
    Report(RelayEvent::kChannelWriteFailed);
    // A client that refuses without saying why still must not read as success.
    return error != 0 ? com::HRESULT_FROM_WIN32(error) : com::E_FAIL;
  }
  // owners falls from 2 to 1 when the completion event lets go, so 2 means it is still due.
  while (context->owners == 2 && !disconnected_ && platform::clock::MonotonicMs() - start < kWriteTimeoutMs) {
    write_done_.wait_for(lock, kWaitSlice);
  }
  const bool completed = context->owners == 1 && context->completed;
  // After a timeout this leaves the event as last owner, and the bytes stay counted as unread
  // until it comes.
  ReleaseWrite(context, lock);
  return completed ? com::S_OK : com::E_ABORT;
}

void CRelayClient::ReleaseWrite(WriteContext* context, std::unique_lock<std::mutex>& lock) {
  // Call with write_mutex_ held. The lock stays held if an owner remains; the last owner leaves
  // with it released, so wiping and freeing happen outside it.
  if (--context->owners != 0) return;
  unread_bytes_ -= context->bytes.size();
  lock.unlock();
  Wipe(context->bytes);
  delete context;
}

void CRelayClient::SubmitMessage(std::vector<std::uint8_t> message) {
  std::lock_guard guard(threads_mutex_);
  if (!accepting_) return;
  // Requests and unread replies share one budget, so a server that stops reading its replies also
  // stops getting new requests accepted.
  if (request_bytes_ + unread_bytes_ + message.size() > held_byte_limit_) {
    platform::wdf::Trace("RemoteSensorClient: %zu bytes held for the server, a request refused\n",
                         request_bytes_ + unread_bytes_);
    return;
  }
  if (running_ >= kMaxMessageThreads) {
    if (waiting_.size() >= kMaxWaitingMessages) {
      platform::wdf::Trace("RemoteSensorClient: too many messages, one dropped\n");
      return;
    }
    // Queued bytes are counted here and subtracted once, either after being served or when a
    // disconnect clears the queue.
    request_bytes_ += message.size();
    waiting_.push_back(std::move(message));
    return;
  }
  ++running_;
  request_bytes_ += message.size();
  // The thread keeps a pointer to entry.done, so the container must not move its entries while
  // others are added or erased.
  MessageThread& entry = threads_.emplace_back();
  entry.thread = std::thread([this, message = std::move(message), done = &entry.done]() mutable {
    VCMessageThread(std::move(message), done);
  });
}

void CRelayClient::VCMessageThread(std::vector<std::uint8_t> message, std::atomic<bool>* done) {
  for (;;) {
    ServeMessage(message);
    Wipe(message);
    std::lock_guard guard(threads_mutex_);
    request_bytes_ -= message.size();
    // Checking the queue and lowering running_ happen under one lock, so SubmitMessage cannot
    // queue a message behind a last thread that is just leaving.
    if (waiting_.empty()) {
      --running_;
      *done = true;
      threads_changed_.notify_all();
      return;
    }
    message = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

void CRelayClient::ServeMessage(std::span<const std::uint8_t> bytes) {
  const auto message = SplitMessage(bytes);
  if (!message) {
    platform::wdf::Trace("RemoteSensorClient: a message shorter than its header was dropped\n");
    return;
  }
  CSecureBuffer reply;
  try {
    // Anything but S_OK sends no reply at all; provider failures travel as the result inside an
    // S_OK reply.
    if (VCDispatch(message->header, message->payload, reply) != com::S_OK) return;
    CSecureBuffer out;
    const VCMessageHeader& h = message->header;
    VCBuildMessage(h.sequence, static_cast<VCDataType>(h.type), h.session_id, h.process_id, h.thread_id, reply, out);
    PadForServerReads(out);
    (void)VCSendMessage(out);
  } catch (const std::bad_alloc&) {
    platform::wdf::Trace("RemoteSensorClient: no memory for a reply\n");
  }
}

void CRelayClient::VCReaperThread() {
  std::unique_lock lock(threads_mutex_);
  for (;;) {
    // Joining lets the lock go, and a thread may end meanwhile without anyone
    // waiting for its notice: look again from the start after every join.
    const auto ended = std::find_if(threads_.begin(), threads_.end(),
                                    [](const MessageThread& entry) { return entry.done.load(); });
    if (ended != threads_.end()) {
      // The thread is moved out and its entry erased before the lock is released, so the slow join
      // works on a local object only.
      std::thread thread = std::move(ended->thread);
      threads_.erase(ended);
      lock.unlock();
      thread.join();
      lock.lock();
      continue;
    }
    // It leaves only when asked to stop and no entry is left, so joining the reaper means every
    // message thread has been joined.
    if (reaper_stop_ && threads_.empty()) return;
    threads_changed_.wait(lock);
  }
}

void CRelayClient::StopMessageThreads() {
  {
    std::lock_guard guard(threads_mutex_);
    // Set under the lock so that the reaper cannot miss it between its check and its wait.
    reaper_stop_ = true;
    threads_changed_.notify_all();
  }
  if (reaper_.joinable()) reaper_.join();
}

std::size_t CRelayClient::held_request_bytes() {
  std::lock_guard guard(threads_mutex_);
  return request_bytes_;
}

void CRelayClient::SetHeldByteLimitForTesting(std::optional<std::size_t> bytes) {
  held_byte_limit_ = bytes.value_or(kMaxHeldBytes);
}

std::size_t CRelayClient::message_threads() {
  std::lock_guard guard(threads_mutex_);
  return threads_.size();
}

CRelayClient& RelayClient() {
  // The channel callbacks carry no object pointer, so they all reach this one instance, built on
  // first use.
  static CRelayClient client;
  return client;
}

}  // namespace torven::remotesensor::client
