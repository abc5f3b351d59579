// Callback forwarding: the provider's unit events and GUI callbacks go to
// the server process they belong to, and wait there for its answer.
#include "platform/clock.h"
#include "platform/driver_trace.h"
#include "remotesensor/client/relay_client_handlers.h"

namespace torven::remotesensor::client {

// One forwarded callback waiting for its answer.
struct CRelayClient::CallbackWait {
  // Sequence, type and identity together are the key an answer must match.
  std::uint32_t sequence = 0;
  std::uint32_t type = 0;
  VCIdentity identity;
  // Empty while the wait is open. It is filled under callback_mutex_, and the waiting thread takes
  // it under the same lock.
  std::optional<CSecureBuffer> answer;
};

namespace {

// The thread counts as well, so an answer meant for another thread of the same process doesn't
// match.
bool SameIdentity(const VCIdentity& a, const VCMessageHeader& b) {
  return a.session_id == b.session_id && a.process_id == b.process_id && a.thread_id == b.thread_id;
}

// The answer's first uint32, 0 when it is shorter.
BioAPI_RETURN AnswerResult(const CSecureBuffer& answer) {
  // The code is little-endian: bytes 04 07 00 01 give 0x01000704. The top byte is widened to
  // unsigned first, since shifting a value of 0x80 or more by 24 would not fit an int.
  if (answer.size() < 4) return 0;
  const std::uint8_t* bytes = answer.data();
  return static_cast<BioAPI_RETURN>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24));
}

// The context must be a non-null GuiCallbackContext that is still alive; the cast can't check
// this, and both GUI callbacks test for null before they come here.
const VCIdentity& ContextIdentity(void* context) { return static_cast<GuiCallbackContext*>(context)->identity; }

}  // namespace

// Search and store happen under one hold of callback_mutex_. The list points at waits on other
// threads' stacks, and the lock keeps a wait from being withdrawn while it is being filled. An
// answer is itself never replied to, hence kNoReply whether it matched or not.
com::HRESULT CRelayClient::VCQueueCallbackReply(const VCMessageHeader& header, std::span<const std::uint8_t> payload) {
  std::lock_guard guard(callback_mutex_);
  for (CallbackWait* wait : callback_waits_) {
    if (wait->sequence == header.sequence && wait->type == header.type && SameIdentity(wait->identity, header) &&
        !wait->answer) {
      wait->answer.emplace();
      wait->answer->Append(payload.data(), payload.size());
      // All waits share this condition variable, so every waiter is woken and looks at its own
      // answer; waking just one could pick the wrong thread.
      callback_answered_.notify_all();
      return kNoReply;
    }
  }
  // Nobody waits for it: a late, repeated or foreign answer.
  platform::wdf::Trace("RemoteSensorClient: callback answer type 0x%04x sequence %u matches no wait\n", header.type,
                       header.sequence);
  return kNoReply;
}

// Registers a wait on its own stack, sends the message and blocks until the answer, a disconnect
// or the time-out. BioAPI_OK means only that an answer came; the server's own result code is still
// inside `answer`, where the callers read it.
BioAPI_RETURN CRelayClient::ForwardCallback(VCDataType type, const VCIdentity& identity, const CSecureBuffer& payload,
                                            CSecureBuffer& answer) {
  CallbackWait wait{callback_counter_.fetch_add(1), static_cast<std::uint32_t>(type), identity, std::nullopt};
  CSecureBuffer message;
  VCBuildMessage(wait.sequence, type, identity.session_id, identity.process_id, identity.thread_id, payload, message);
  PadForServerReads(message);
  {
    std::lock_guard guard(callback_mutex_);
    callback_waits_.push_back(&wait);  // before the send: the answer may come at once
  }
  // The wait runs from before the write: time the write takes counts.
  const std::uint64_t start = platform::clock::MonotonicMs();
  if (com::FAILED(VCSendMessage(message))) {
    std::lock_guard guard(callback_mutex_);
    // The wait is about to go out of scope, so its pointer must leave the list first, even if an
    // answer has already been stored in it.
    callback_waits_.remove(&wait);
    return kCallbackSendFailed;
  }
  return VCWaitCallbackReply(wait, start, answer) == com::S_OK ? BioAPI_OK : kCallbackAborted;
}

com::HRESULT CRelayClient::VCWaitCallbackReply(CallbackWait& wait, std::uint64_t start, CSecureBuffer& answer) {
  std::unique_lock lock(callback_mutex_);
  // `start` was taken before the write, so a write of 10000 ms leaves 20000 ms of the 30000 for
  // the answer.
  while (!wait.answer && !disconnected_ && platform::clock::MonotonicMs() - start < kCallbackTimeoutMs) {
    callback_answered_.wait_for(lock, std::chrono::milliseconds(5));
  }
  // Withdrawn with the lock still held: after this no answer can be written into a wait whose
  // stack frame is ending.
  callback_waits_.remove(&wait);
  // Looks at the answer and not at why the loop ended, so one that arrived together with a
  // disconnect or the time-out is still delivered.
  if (!wait.answer) return com::E_ABORT;
  answer = std::move(*wait.answer);
  return com::S_OK;
}

VCIdentity CRelayClient::UnitEventIdentity() const {
  if (const VCIdentity* own = ThreadIdentity(); own != nullptr) return *own;
  std::lock_guard guard(last_identity_mutex_);
  // Returned by value, so the copy is made before the guard lets go of the lock.
  return last_identity_;
}

BioAPI_RETURN VCForwardUnitEvent(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                 const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type) {
  CRelayClient& client = RelayClient();
  // Running out of memory is turned into a result code here, so that std::bad_alloc doesn't travel
  // up into the provider that made the call.
  try {
    CVCData_UnitEventHandler request;
    if (bsp_uuid != nullptr) std::memcpy(request.bsp_uuid, bsp_uuid, sizeof(BioAPI_UUID));
    request.unit_id = unit_id;
    request.unit_schema = const_cast<BioAPI_UNIT_SCHEMA*>(unit_schema);
    request.event_type = event_type;
    CSecureBuffer payload;
    request.WriteRequest(payload);
    CSecureBuffer answer;
    const BioAPI_RETURN forwarded =
        client.ForwardCallback(VCDataType::kUnitEventHandler, client.UnitEventIdentity(), payload, answer);
    // Two levels of failure: a forwarding error is returned as it is, and only when an answer came
    // does the server's own code count.
    return forwarded != BioAPI_OK ? forwarded : AnswerResult(answer);
  } catch (const std::bad_alloc&) {
    return kCallbackSendFailed;
  }
}

BioAPI_RETURN VCForwardGuiStreaming(void* context, const BioAPI_GUI_BITMAP* bitmap) {
  // Without a context there is no server process to address, so nothing is sent.
  if (context == nullptr) return kCallbackSendFailed;
  try {
    CVCData_GuiStreaming request;
    if (bitmap != nullptr) request.bitmap = *bitmap;
    CSecureBuffer payload;
    request.WriteRequest(payload);
    CSecureBuffer answer;
    const BioAPI_RETURN forwarded =
        RelayClient().ForwardCallback(VCDataType::kGuiStreaming, ContextIdentity(context), payload, answer);
    return forwarded != BioAPI_OK ? forwarded : AnswerResult(answer);
  } catch (const std::bad_alloc&) {
    return kCallbackSendFailed;
  }
}

BioAPI_RETURN VCForwardGuiState(void* context, BioAPI_GUI_STATE state, BioAPI_GUI_RESPONSE* response,
                                BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS progress,
                                const BioAPI_GUI_BITMAP* sample) {
  if (context == nullptr) return kCallbackSendFailed;
  try {
    CVCData_GuiState request;
    request.gui_state = state;
    request.message = message;
    request.progress = progress;
    request.sample = const_cast<BioAPI_GUI_BITMAP*>(sample);
    CSecureBuffer payload;
    request.WriteRequest(payload);
    CSecureBuffer answer;
    const BioAPI_RETURN forwarded =
        RelayClient().ForwardCallback(VCDataType::kGuiState, ContextIdentity(context), payload, answer);
    if (forwarded != BioAPI_OK) return forwarded;
    // The response is the byte after the four of the result code: 00 00 00 00 02 gives result 0
    // and response 2, and an answer of four bytes or fewer gives response 0. When forwarding
    // failed, the line above has already returned and *response keeps its old value.
    if (response != nullptr) *response = answer.size() > 4 ? answer.data()[4] : 0;
    return AnswerResult(answer);
  } catch (const std::bad_alloc&) {
    return kCallbackSendFailed;
  }
}

// Both overloads answer on the spot without asking the server, and leave what their arguments
// point to untouched.
BioAPI_RETURN VCReturnZero(BioAPI_BFP_SCHEMA**, std::uint32_t*) { return 0; }
BioAPI_RETURN VCReturnZero(void*) { return 0; }

}  // namespace torven::remotesensor::client
