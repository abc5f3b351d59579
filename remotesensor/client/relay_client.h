// CRelayClient: the state of RemoteSensorClient.dll, the add-in of the
// client PC's remote-desktop client that serves the relay server's requests
// on "VCNRBSP" by calling the client PC's own service provider. One per
// process, made when the library is loaded and kept for its life.
//
// What runs where:
// - The client's thread raises the init and open events: the chunks of a
//   server message are joined there, and each whole message goes to a
//   message thread (at most kMaxMessageThreads at once; later messages wait
//   in order, up to kMaxWaitingMessages, and beyond that are dropped).
// - The bytes held for the server are bounded by kMaxHeldBytes: those of the
//   requests taken and not yet served together with those of the written
//   messages it has not read, and the latter alone. A server that stops
//   reading cannot make us hold more: a request that would pass the bound is
//   refused like any the add-in cannot serve (no reply; the server's call
//   ends with its time-out), and a write that would pass it fails at once.
//   Work resumes as soon as the server reads again.
// - A message thread dispatches its message to its handler, which calls the
//   provider and writes the reply. The provider's callbacks forward to the
//   server and wait for its answer inside that call.
// - The reaper joins message threads that have ended.
// - The module table holds at most kMaxLoadedModules records. A server
//   process killed outright never sends its unload, and we cannot see the
//   server's processes, so a load for a new (session, process) into a full
//   table drops the record used least recently (last load or find), as an
//   unload would without calling the provider. A running call keeps its
//   record alive; the dropped process's later requests find no module and
//   get no reply, as after a failed load.
//
// A call keeps its own identity (session, process, thread of its request):
// callbacks made on the call's thread carry it, and GUI callbacks carry the
// identity of the process that set them (their context), so a callback
// never leaves with another process's identity and its wait takes only the
// answer to it. Attach handles belong to the (session, process) that
// attached them; another process naming one is refused without reaching
// the provider.
//
// Time-outs run on the injectable clock; waits are signalled, with short
// real-time slices to look at the clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bioapi/biospi.h"
#include "common/secure_buffer/secure_buffer.h"
#include "common/sync/rw_lock.h"
#include "platform/channel_addin.h"
#include "platform/com/hresult.h"
#include "platform/module_loader.h"
#include "remotesensor/protocol/chunk_assembler.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/settings/event_log_writer.h"
#include "remotesensor/settings/relay_resources.h"

namespace torven::remotesensor::client {

inline constexpr std::size_t kMaxMessageThreads = 64;
inline constexpr std::size_t kMaxWaitingMessages = 256;
// Bytes held for the server (see above): a few messages of the largest size.
inline constexpr std::size_t kMaxHeldBytes = 4 * kMaxRelayMessageBytes;
// Server processes with a loaded provider record (see above). One
// connection carries one server session, whose processes using one sensor
// at once are the biometric service and a few applications: a handful.
// A record is a reference to the one loaded library and its path.
inline constexpr std::size_t kMaxLoadedModules = 256;
// How long a write or a forwarded callback waits (injectable clock).
inline constexpr std::uint64_t kWriteTimeoutMs = 30000;
inline constexpr std::uint64_t kCallbackTimeoutMs = 30000;

// Results a forwarded callback gives the provider.
inline constexpr BioAPI_RETURN kCallbackSendFailed = 0x01000703;
inline constexpr BioAPI_RETURN kCallbackAborted = 0x01000704;
// A request naming another process's attach handle.
inline constexpr BioAPI_RETURN kForeignHandle = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_BSP_HANDLE;
// A provider without the entry point a request needs.
inline constexpr BioAPI_RETURN kMissingEntry = BioAPI_BSP_ERROR_BASE | BioAPIERR_INTERNAL_ERROR;

// What VCDispatch returns when the message needs no reply.
inline constexpr com::HRESULT kNoReply = 1;

enum class AddInState { kLoaded, kRegistered, kConnected, kDisconnected, kTerminated };
const char* AddInStateName(AddInState state);

struct VCIdentity {
  std::uint32_t session_id = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  // The module table's key: session in the high half, process in the low.
  std::uint64_t Key() const { return (std::uint64_t{session_id} << 32) | process_id; }
};

// A client provider loaded for one server process.
struct CBSPModule {
  std::unique_ptr<platform::Module> module;
  std::u16string path;
};

// The context the add-in gives the provider with a GUI callback: which
// server process the callback goes to.
struct GuiCallbackContext {
  VCIdentity identity;
};

class CRelayClient {
 public:
  CRelayClient();
  ~CRelayClient();
  CRelayClient(const CRelayClient&) = delete;
  CRelayClient& operator=(const CRelayClient&) = delete;

  // ---- The remote-desktop client's side (relay_client_channel.cpp) ----
  int VirtualChannelEntry(const platform::CHANNEL_ENTRY_POINTS* entry_points);
  void VCInitEvent(void* init_handle, std::uint32_t event);
  void VCOpenEvent(std::uint32_t open_handle, std::uint32_t event, const void* data, std::uint32_t data_length,
                   std::uint32_t total_length, std::uint32_t flags);
  // Writes `message` and waits until the client has read it: S_OK, E_ABORT
  // after kWriteTimeoutMs or a disconnect, or, when the client refuses the
  // write, the last error it left as an HRESULT (E_FAIL when it left none).
  com::HRESULT VCSendMessage(const CSecureBuffer& message);

  // ---- Requests (relay_client_dispatch.cpp) ----
  // S_OK with `reply` filled when a reply is to be sent, kNoReply when
  // none is due, a failure when none can be sent.
  com::HRESULT VCDispatch(const VCMessageHeader& header, std::span<const std::uint8_t> payload,
                          CSecureBuffer& reply);

  // ---- Callbacks (relay_client_callbacks.cpp) ----
  com::HRESULT VCQueueCallbackReply(const VCMessageHeader& header, std::span<const std::uint8_t> payload);
  // Sends a callback message of `type` for `identity` and waits for the
  // server's answer: its payload, or the code for the provider.
  BioAPI_RETURN ForwardCallback(VCDataType type, const VCIdentity& identity, const CSecureBuffer& payload,
                                CSecureBuffer& answer);
  // The identity a unit event without context carries: the calling
  // thread's call, else the last request dispatched.
  VCIdentity UnitEventIdentity() const;

  // ---- Module table (relay_client_modules.cpp) ----
  com::HRESULT VCLoadModule(const VCIdentity& owner, const BioAPI_UUID& bsp_uuid);
  void VCUnloadModule(const VCIdentity& owner);
  std::shared_ptr<CBSPModule> VCFindModule(const VCIdentity& owner) const;
  void VCUnloadAllModules();

  // Cancels every running capture-type call through its own module.
  void VCCancelRunning();

  AddInState state() const { return state_; }
  std::size_t loaded_modules() const;
  std::size_t message_threads();

  // The bytes held for the server now: of the requests taken and not yet
  // served, and of the writes it has not read.
  std::size_t held_request_bytes();
  std::size_t unread_bytes() const { return unread_bytes_; }

  // For tests and the fuzz target: another bound than kMaxHeldBytes
  // (nothing: that one again), so that filling it costs little.
  void SetHeldByteLimitForTesting(std::optional<std::size_t> bytes);
  // For the fuzz target: another bound than kMaxLoadedModules (nothing:
  // that one again; at least one), so that few loads fill the table.
  void SetModuleLimitForTesting(std::optional<std::size_t> records);

  // For tests and the fuzz target: the calling thread's request identity.
  static void SetThreadIdentity(const VCIdentity* identity);
  static const VCIdentity* ThreadIdentity();

 private:
  friend class RequestHandler;
  struct WriteContext;
  struct CallbackWait;

  // Waits from `start` for the answer to `wait`, then withdraws it: S_OK
  // with the answer, or E_ABORT after kCallbackTimeoutMs or a disconnect.
  com::HRESULT VCWaitCallbackReply(CallbackWait& wait, std::uint64_t start, CSecureBuffer& answer);

  // Library load: the add-in's event-log writer.
  static CEventLogWriter VCClientInitLog();
  // Library unload: stops the add-in and lets go of what it holds.
  void VCClientShutdown();
  void SetState(AddInState state);
  void Report(RelayEvent event) const;
  void VCClientStart();
  void VCClientStop();
  void Connected();
  void Disconnected();
  void SubmitMessage(std::vector<std::uint8_t> message);
  void VCMessageThread(std::vector<std::uint8_t> message, std::atomic<bool>* done);
  void ServeMessage(std::span<const std::uint8_t> message);
  void VCReaperThread();
  void StopMessageThreads();
  // Lets go of the sender's or the completion event's share of a write.
  void ReleaseWrite(WriteContext* context, std::unique_lock<std::mutex>& lock);

  // Attachments and running calls (relay_client_dispatch.cpp).
  bool OwnedByOther(BioAPI_HANDLE handle, const VCIdentity& caller) const;
  void ForgetAttachments(std::uint64_t key);

  // Drops the module record used least recently, with the table lock held
  // exclusively; the dropped key (relay_client_modules.cpp).
  std::uint64_t DropLeastRecentlyUsedModule();

  CEventLogWriter log_;
  std::atomic<AddInState> state_{AddInState::kLoaded};

  // The remote-desktop client's table and handles.
  std::optional<platform::CHANNEL_ENTRY_POINTS> entry_points_;
  void* init_handle_ = nullptr;
  std::uint32_t open_handle_ = 0;
  std::atomic<bool> disconnected_{true};
  ChunkAssembler assembler_;  // the client's thread only

  // Message threads.
  std::mutex threads_mutex_;
  std::condition_variable threads_changed_;
  struct MessageThread {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<MessageThread> threads_;
  std::deque<std::vector<std::uint8_t>> waiting_;
  std::size_t request_bytes_ = 0;  // of the requests running and waiting
  std::size_t running_ = 0;
  bool accepting_ = false;
  bool reaper_stop_ = false;
  std::thread reaper_;

  // Writes waiting for their completion event, and their bytes.
  std::mutex write_mutex_;
  std::condition_variable write_done_;
  std::atomic<std::size_t> unread_bytes_{0};  // changed under write_mutex_
  std::atomic<std::size_t> held_byte_limit_{kMaxHeldBytes};

  // Callback answers awaited.
  std::mutex callback_mutex_;
  std::condition_variable callback_answered_;
  std::list<CallbackWait*> callback_waits_;
  std::atomic<std::uint32_t> callback_counter_{0};
  mutable std::mutex last_identity_mutex_;
  VCIdentity last_identity_;

  // Provider calls: load and unload exclusive, the others shared; cancels
  // take none.
  sync::RWLock provider_call_lock_;
  mutable std::shared_mutex module_table_lock_;
  struct ModuleSlot {
    ModuleSlot(std::shared_ptr<CBSPModule> loaded, std::uint64_t use) : module(std::move(loaded)), last_use(use) {}
    std::shared_ptr<CBSPModule> module;
    // Stamped under the table lock, exclusive or shared.
    mutable std::atomic<std::uint64_t> last_use;
  };
  std::map<std::uint64_t, ModuleSlot> modules_;
  mutable std::atomic<std::uint64_t> module_uses_{0};
  std::atomic<std::size_t> module_limit_{kMaxLoadedModules};

  mutable std::mutex attachments_mutex_;
  std::map<BioAPI_HANDLE, std::uint64_t> attachment_owners_;
  std::map<BioAPI_HANDLE, std::list<std::unique_ptr<GuiCallbackContext>>> gui_contexts_;
  std::multiset<std::pair<BioAPI_HANDLE, std::uint64_t>> running_calls_;
  std::atomic<bool> started_{false};
};

CRelayClient& RelayClient();

}  // namespace torven::remotesensor::client
