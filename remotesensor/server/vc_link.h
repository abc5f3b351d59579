// CVCLink: the one object per process that owns the server end of the
// channel. It opens and closes the channel, reads the client's messages on a
// reader thread into the incoming queue, writes requests and lets each
// calling thread wait for its own reply (all five header fields), serves the
// client's callback messages of this process on whichever thread is waiting,
// and drops, on a janitor thread, replies that come after their request gave
// up.
//
// Rules beyond the plain design, because the client is outside input:
// - The reader keeps only whole messages for this session and process whose
//   type a request or a callback could take; the incoming queue holds at
//   most kMaxQueuedMessages and kMaxQueuedBytes (the oldest go first, and
//   are logged). A request whose reply went so ends as one whose reply never
//   came: E_ABORT at its time-out.
// - Waits are signalled, not polled: a waiting request wakes when a message
//   arrives. Its time-out runs on the injectable clock from before its
//   write, never counting the time in callbacks. When the client has gone,
//   waiting requests end at once as if timed out.
// - The write mutex is waited for at most the request's time-out.
// - Stop joins both threads (each sees its stop flag within one step). The
//   queues' locks live as long as the link, so a call still waiting while
//   another thread stops the link never touches a destroyed lock.
//
// Lock order: the timed-out list's lock before the incoming queue's; no path
// takes them the other way round.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "common/sync/rw_lock.h"
#include "platform/com/hresult.h"
#include "remotesensor/protocol/vc_data.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/server/relay_callbacks.h"
#include "remotesensor/server/vc_channel.h"
#include "remotesensor/server/vc_queued_message.h"

namespace torven::remotesensor {

inline constexpr std::size_t kMaxQueuedMessages = 256;
// Bytes of the incoming queue (headers and payloads): a few messages of the
// largest size.
inline constexpr std::size_t kMaxQueuedBytes = 4 * kMaxRelayMessageBytes;

enum class LinkState { kStopped, kStarted };
const char* LinkStateName(LinkState state);

class CVCLink {
 public:
  CVCLink();
  ~CVCLink();
  CVCLink(const CVCLink&) = delete;
  CVCLink& operator=(const CVCLink&) = delete;

  // S_OK when started now, S_FALSE when running already, else the failure:
  // the relay key's error as an HRESULT, the channel's, or E_FAIL.
  com::HRESULT Start();
  // The result of closing the channel; S_FALSE when not started.
  com::HRESULT Stop();

  // Writes the request and waits for its reply, read into `message`: S_OK;
  // E_ABORT on time-out; the failure HRESULT when the session cannot be
  // found or the write fails; kMalformedReply when the reply cannot be read.
  com::HRESULT SendRequest(VCDataType type, CVCData& message);
  // Writes the request and returns at once.
  com::HRESULT PostRequest(VCDataType type, CVCData& message);

  bool FindReply(std::uint32_t type, std::uint32_t sequence, std::uint32_t session_id, std::uint32_t process_id,
                 std::uint32_t thread_id, CSecureBuffer& payload);
  bool TakeCallback(std::uint32_t type, std::uint32_t session_id, std::uint32_t process_id, CSecureBuffer& payload,
                    std::uint32_t& sequence, std::uint32_t& thread_id);

  // The reader's handling of one whole message from the channel.
  void Intake(std::span<const std::uint8_t> message);

  void SaveFrameworkHandlers(const FrameworkHandlers& handlers);
  void ClearFrameworkHandlers();
  FrameworkHandlers framework_handlers() const;
  void SaveGuiCallbacks(const GuiCallbacks& callbacks);
  void ClearGuiCallbacks();
  GuiCallbacks gui_callbacks() const;

  LinkState state() const { return started_ ? LinkState::kStarted : LinkState::kStopped; }
  std::uint32_t response_timeout() const { return response_timeout_; }
  std::uint32_t terminate_timeout() const { return terminate_timeout_; }
  std::size_t queued_messages();
  std::size_t queued_bytes();
  // For tests and the fuzz target: another bound than kMaxQueuedBytes
  // (nothing: that one again), so that filling it costs little.
  void SetQueuedByteLimitForTesting(std::optional<std::size_t> bytes);
  std::size_t timed_out_requests();

 private:
  void ReaderThread();
  void JanitorThread();
  void SetState(LinkState state);
  void Arrived();
  // Waits until a message arrives after generation `seen`, the client goes,
  // or `timeout_ms` passes on the injectable clock.
  void WaitForArrival(std::uint64_t seen, std::uint64_t timeout_ms);
  // Queues a message of the client, dropping the oldest beyond the bounds;
  // false when the message alone passes them. Under the queue's lock.
  bool Enqueue(VCQueuedMessage record);
  bool ServeCallbacks(std::uint32_t session_id, std::uint32_t process_id, std::uint32_t timeout_ms);
  com::HRESULT WriteMessage(VCDataType type, std::uint32_t sequence, std::uint32_t session_id,
                            std::uint32_t thread_id, const CSecureBuffer& payload, std::uint32_t timeout_ms);
  com::HRESULT WriteRequest(VCDataType type, CVCData& message, VCMessageHeader& header);

  std::mutex lifecycle_mutex_;  // Start and Stop
  std::atomic<bool> started_{false};
  CVCChannel channel_;
  std::thread reader_;
  std::thread janitor_;
  std::atomic<bool> reader_stop_{false};
  std::atomic<bool> janitor_stop_{false};
  std::atomic<std::uint32_t> response_timeout_{0};
  std::atomic<std::uint32_t> terminate_timeout_{0};
  std::atomic<std::uint32_t> request_counter_{0};
  std::atomic<std::uint32_t> session_id_{0};

  mutable std::mutex saved_mutex_;
  FrameworkHandlers framework_handlers_;
  GuiCallbacks gui_callbacks_;

  sync::RWLock incoming_lock_;
  sync::RWLock timed_out_lock_;
  VCMessageList incoming_;
  std::size_t incoming_bytes_ = 0;  // under the queue's lock
  std::atomic<std::size_t> queued_byte_limit_{kMaxQueuedBytes};
  VCMessageList timed_out_;

  std::mutex arrival_mutex_;
  std::condition_variable arrival_;
  std::uint64_t arrivals_ = 0;
  bool channel_closed_ = false;  // the client has gone, or the link stopped
};

// What SendRequest returns for a reply that cannot be read.
inline constexpr com::HRESULT kMalformedReply = com::MakeHresult(0x8007000D);

}  // namespace torven::remotesensor
