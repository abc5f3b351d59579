// VCDispatch: each request type runs its provider entry point through one
// handler frame (locks, module, attach-handle owner, entry lookup, running
// capture-type calls, reply, provider memory returned).
#include <cstring>
#include <type_traits>

#include "platform/driver_trace.h"
#include "platform/last_error.h"
#include "platform/secure_bytes.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/client/relay_client_handlers.h"
#include "remotesensor/protocol/vc_messages.h"

namespace torven::remotesensor::client {
namespace {

// Each thread has its own pointer, so requests served side by side do not mix identities. It does
// not own the identity it points to.
thread_local const VCIdentity* thread_identity = nullptr;

}  // namespace

void CRelayClient::SetThreadIdentity(const VCIdentity* identity) { thread_identity = identity; }
const VCIdentity* CRelayClient::ThreadIdentity() { return thread_identity; }

ProviderMemory::~ProviderMemory() {
  // Runs at the end of the inner block in Serve, after WriteReply has read the blocks. Serve's
  // shared pointer keeps the module loaded meanwhile. Without a BioSPI_Free entry the blocks are
  // left as they are.
  if (blocks_.empty()) return;
  const auto free = reinterpret_cast<BioSPI_Free_t>(module_.module->Resolve("BioSPI_Free"));
  if (free == nullptr) return;
  for (const auto& [block, zeroed] : blocks_) {
    platform::SecureWipe(block, zeroed);
    (void)free(block);
  }
}

void ProviderMemory::Return(void* block, std::size_t zeroed) {
  // Null blocks are skipped here, so callers can pass optional outputs unchecked.
  if (block != nullptr) blocks_.emplace_back(block, zeroed);
}

void ProviderMemory::ReturnCandidates(BioAPI_CANDIDATE* candidates, std::uint32_t count) {
  if (candidates == nullptr) return;
  // Three index candidates record three blocks of four bytes, then the array itself. Nothing is
  // freed yet, so the caller can still read the candidates for its reply.
  for (std::uint32_t i = 0; i < count; ++i) {
    const BioAPI_CANDIDATE& candidate = candidates[i];
    Return(candidate.BIR.BIRInArray,
           candidate.Type == BioAPI_DB_TYPE ? sizeof(BioAPI_UUID) : sizeof(std::uint32_t));
  }
  Return(candidates, count * sizeof(BioAPI_CANDIDATE));
}

RequestHandler::RequestHandler(CRelayClient& client, const VCMessageHeader& header,
                               std::span<const std::uint8_t> payload, CSecureBuffer& reply)
    : client_(client),
      identity_{header.session_id, header.process_id, header.thread_id},
      type_(header.type),
      payload_(payload),
      reply_(reply) {}

RequestHandler::Lock::Lock(RequestHandler& handler) : lock_(&handler.client_.provider_call_lock_) {
  const auto type = static_cast<VCDataType>(handler.type_);
  // Load and unload run alone, while other provider calls share the lock and run side by side.
  exclusive_ = type == VCDataType::kBSPLoad || type == VCDataType::kBSPUnload;
  // A cancel must reach the provider while a load or unload waits for the
  // running capture it cancels.
  if (type == VCDataType::kCancel) {
    lock_ = nullptr;
  } else if (exclusive_) {
    sync::RWLockWriteLock(lock_);
  } else {
    sync::RWLockReadLock(lock_);
  }
}

RequestHandler::Lock::~Lock() {
  if (lock_ == nullptr) return;
  if (exclusive_) {
    sync::RWLockWriteUnlock(lock_);
  } else {
    sync::RWLockReadUnlock(lock_);
  }
}

bool RequestHandler::Malformed(VCReadResult read, bool inputs_whole) const {
  // Any other read result passes, provided that each input BIR has its record.
  if (read != VCReadResult::kMalformed && inputs_whole) return false;
  platform::wdf::Trace("RemoteSensorClient: malformed request type 0x%04x dropped\n", type_);
  return true;
}

com::HRESULT RequestHandler::MissingEntry(CVCData& message) {
  // Serve clears the last error just before resolving, so a nonzero value here belongs to the
  // lookup. It then becomes a failure and no reply is sent; with zero, the server gets a reply
  // holding kMissingEntry.
  const platform::Win32Error error = platform::LastWin32Error();
  if (error != 0) return com::HRESULT_FROM_WIN32(error);
  message.result = kMissingEntry;
  message.WriteReply(reply_);
  return com::S_OK;
}

com::HRESULT RequestHandler::Refuse(CVCData& message) {
  message.result = kForeignHandle;
  message.WriteReply(reply_);
  // S_OK although the call was refused, because ServeMessage sends a reply only for S_OK.
  return com::S_OK;
}

RequestHandler::RunningCall::RunningCall(CRelayClient& client, BioAPI_HANDLE handle, std::uint64_t key)
    : client_(client), entry_(handle, key) {
  std::lock_guard guard(client_.attachments_mutex_);
  // VCCancelRunning copies this set at disconnect and cancels each handle in it, so the entry must
  // be present before the provider is called.
  client_.running_calls_.insert(entry_);
}

RequestHandler::RunningCall::~RunningCall() {
  std::lock_guard guard(client_.attachments_mutex_);
  // Erasing through an iterator removes one entry, so a second call with the same handle and key
  // stays listed.
  client_.running_calls_.erase(client_.running_calls_.find(entry_));
}

bool CRelayClient::OwnedByOther(BioAPI_HANDLE handle, const VCIdentity& caller) const {
  std::lock_guard guard(attachments_mutex_);
  const auto owner = attachment_owners_.find(handle);
  // The key is made of session and process, not thread: a handle attached by one thread of a
  // process works from its other threads. A handle without a recorded owner is not refused.
  return owner != attachment_owners_.end() && owner->second != caller.Key();
}

void CRelayClient::ForgetAttachments(std::uint64_t key) {
  std::lock_guard guard(attachments_mutex_);
  for (auto it = attachment_owners_.begin(); it != attachment_owners_.end();) {
    if (it->second != key) {
      ++it;
      continue;
    }
    // The GUI contexts go first, since their key is read from the owner entry erased next.
    gui_contexts_.erase(it->first);
    it = attachment_owners_.erase(it);
  }
}

void RequestHandler::Attached(BioAPI_HANDLE handle) {
  std::lock_guard guard(client_.attachments_mutex_);
  client_.attachment_owners_.emplace(handle, identity_.Key());
}

void RequestHandler::Detached(BioAPI_HANDLE handle) {
  // Both tables change under one lock, so no other thread sees a handle without its owner but
  // still with its contexts.
  std::lock_guard guard(client_.attachments_mutex_);
  client_.attachment_owners_.erase(handle);
  client_.gui_contexts_.erase(handle);
}

GuiCallbackContext* RequestHandler::NewGuiContext(BioAPI_HANDLE handle) {
  std::lock_guard guard(client_.attachments_mutex_);
  auto& contexts = client_.gui_contexts_[handle];
  // Contexts are added, not replaced, and held by pointer: an address given to the provider stays
  // valid until the handle is detached or its records are cleared.
  contexts.push_back(std::make_unique<GuiCallbackContext>(GuiCallbackContext{identity_}));
  return contexts.back().get();
}

void RequestHandler::LoadModule(const BioAPI_UUID& uuid) { (void)client_.VCLoadModule(identity_, uuid); }
void RequestHandler::UnloadModule() {
  // Serve calls this after the reply is written, and its own shared pointer keeps the library
  // loaded until it returns.
  client_.ForgetAttachments(identity_.Key());
  client_.VCUnloadModule(identity_);
}
std::shared_ptr<CBSPModule> RequestHandler::FindModule() const { return client_.VCFindModule(identity_); }
bool RequestHandler::OwnedByOther(BioAPI_HANDLE handle) const { return client_.OwnedByOther(handle, identity_); }

com::HRESULT CRelayClient::VCDispatch(const VCMessageHeader& header, std::span<const std::uint8_t> payload,
                                      CSecureBuffer& reply) {
  {
    std::lock_guard guard(last_identity_mutex_);
    last_identity_ = VCIdentity{header.session_id, header.process_id, header.thread_id};
  }
  const auto type = static_cast<VCDataType>(header.type);
  // These types answer callbacks rather than ask for a provider call, so they skip the handler
  // frame and its provider_call_lock_. An answer is therefore not held up there by a waiting load
  // or unload.
  if (type == VCDataType::kUnitEventHandler || type == VCDataType::kGuiStreaming || type == VCDataType::kGuiState) {
    return VCQueueCallbackReply(header, payload);
  }
  RequestHandler handler(*this, header, payload, reply);
  // The call's own identity: callbacks it makes on this thread carry it.
  const VCIdentity* outer = thread_identity;
  thread_identity = &handler.identity();
  // Failures of the provider itself come back as S_OK with the code in the reply; other results
  // mean that there is nothing to send.
  const com::HRESULT result = ServeRequest(handler, type);
  thread_identity = outer;
  if (result == kUnknownRequest) {
    platform::wdf::Trace("RemoteSensorClient: unknown request type 0x%08x dropped\n", header.type);
    return com::E_INVALIDARG;
  }
  return result;
}

}  // namespace torven::remotesensor::client
