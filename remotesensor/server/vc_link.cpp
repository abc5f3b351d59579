/*
 * Matches replies to requests over one channel that the threads of the process share. The calling
 * thread numbers and writes its request; the reader thread queues what comes back, and the caller
 * takes the record whose header equals its own, running queued callbacks on its own thread
 * meanwhile. `arrivals_` and `channel_closed_`, both under `arrival_mutex_`, tell the waiters when
 * to look again. A request that gives up leaves its header on a second list, by which the janitor
 * thread removes a late reply. Start must succeed before a request can be answered, and Stop joins
 * both threads before it closes the channel.
 */
#include "remotesensor/server/vc_link.h"

#include <new>
#include <system_error>

#include "platform/clock.h"
#include "platform/driver_trace.h"
#include "platform/session.h"
#include "platform/thread.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::remotesensor {
namespace {

// How often the reader looks again when nothing came (real time; it only
// bounds how long a stop waits for the reader).
constexpr std::uint32_t kReaderIdleMs = 20;

// Holds an RWLock for writing for the length of a scope, so early returns and exceptions release
// it too. `held_` keeps the destructor from unlocking a lock that was not obtained.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(sync::RWLock& lock) : lock_(lock), held_(sync::RWLockWriteLock(&lock)) {}
  ~ExclusiveLock() {
    if (held_) (void)sync::RWLockWriteUnlock(&lock_);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  sync::RWLock& lock_;
  bool held_;
};

// Chooses the time-out of a request: these two types get `terminate_timeout_`, the others
// `response_timeout_`.
bool IsTerminateType(VCDataType type) { return type == VCDataType::kBSPUnload || type == VCDataType::kBSPDetach; }

// A reply must repeat the request's header exactly: for a request with sequence 7 from thread 12,
// a message with sequence 7 and thread 13 stays in the queue.
bool SameHeader(const VCMessageHeader& a, const VCMessageHeader& b) {
  return a.type == b.type && a.sequence == b.sequence && a.session_id == b.session_id &&
         a.process_id == b.process_id && a.thread_id == b.thread_id;
}

// Takes the first record of `list` that `matches` into `payload`, counting
// its bytes off `list_bytes`.
template <class Matches>
bool TakeFirst(VCMessageList& list, std::size_t& list_bytes, Matches&& matches, CSecureBuffer& payload,
               VCMessageHeader* header) {
  // The caller holds the list's lock. New records go in at the front, so of several matches the
  // newest is taken; without a match, `payload` and the byte count stay as they were.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!matches(it->header)) continue;
    payload.Clear();
    payload.Append(it->payload.data(), it->payload.size());
    if (header != nullptr) *header = it->header;
    // The size is read before the erase destroys the record; the count must fall by exactly what
    // Enqueue added for it.
    list_bytes -= QueuedBytes(*it);
    list.erase(it);
    return true;
  }
  return false;
}

}  // namespace

const char* LinkStateName(LinkState state) {
  return state == LinkState::kStarted ? "started: channel open, reader and janitor running" : "stopped";
}

CVCLink::CVCLink() {
  (void)sync::RWLockInit(&incoming_lock_);
  (void)sync::RWLockInit(&timed_out_lock_);
}

CVCLink::~CVCLink() {
  (void)Stop();
  // Stop has joined the reader and the janitor by now, so the lists are cleared without their
  // locks. Callers on other threads must have returned before the link is destroyed.
  incoming_.clear();
  incoming_bytes_ = 0;
  timed_out_.clear();
  ClearGuiCallbacks();
  ClearFrameworkHandlers();
  (void)sync::RWLockDestroy(&timed_out_lock_);
  (void)sync::RWLockDestroy(&incoming_lock_);
}

// Start and Stop call this under `lifecycle_mutex_`, so the old state that is traced cannot change
// before the new one is stored.
void CVCLink::SetState(LinkState state) {
  const LinkState before = this->state();
  started_ = state == LinkState::kStarted;
  platform::wdf::Trace("RemoteSensorServer: link %s -> %s\n", LinkStateName(before), LinkStateName(state));
}

com::HRESULT CVCLink::Start() {
  std::lock_guard guard(lifecycle_mutex_);
  if (started_) return com::S_FALSE;
  {
    // The time-outs are read afresh at each start, before the channel or a thread exists, so a
    // failure here leaves nothing to undo.
    auto root = OpenRBSPRootKey();
    if (!root) return com::HRESULT_FROM_WIN32(root.error());
    response_timeout_ = ReadResponseTimeout(*root);
    terminate_timeout_ = ReadResponseTimeoutTerminate(*root);
  }
  // The constructor ignores what RWLockInit returns, so the locks are checked here, before either
  // thread uses them.
  if (incoming_lock_.idle == nullptr || timed_out_lock_.idle == nullptr) return com::E_FAIL;
  if (const com::HRESULT opened = channel_.Open(); com::FAILED(opened)) return opened;
  session_id_ = platform::CurrentSessionId();
  {
    // An earlier Stop left this true; without the reset, a request would give up after its first
    // look for the reply.
    std::lock_guard arrival_guard(arrival_mutex_);
    channel_closed_ = false;
  }
  // An earlier Stop also left these set, and each new thread would leave its loop at once.
  reader_stop_ = false;
  janitor_stop_ = false;
  try {
    reader_ = std::thread([this] { ReaderThread(); });
  } catch (const std::system_error&) {
    (void)channel_.Close();
    return com::E_FAIL;
  }
  try {
    janitor_ = std::thread([this] { JanitorThread(); });
  } catch (const std::system_error&) {
    (void)channel_.Close();
    reader_stop_ = true;
    reader_.join();
    return com::E_FAIL;
  }
  // Set only once both threads exist, because Stop joins both whenever `started_` is true.
  SetState(LinkState::kStarted);
  return com::S_OK;
}

com::HRESULT CVCLink::Stop() {
  std::lock_guard guard(lifecycle_mutex_);
  if (!started_) return com::S_FALSE;
  // The flags are set before `arrival_mutex_` is taken. A waiter tests them under that mutex, so
  // it either sees them or is already asleep when the notification comes; without the mutex it
  // could miss both and never wake.
  reader_stop_ = true;
  janitor_stop_ = true;
  {
    std::lock_guard arrival_guard(arrival_mutex_);
    channel_closed_ = true;  // requests still waiting end now: their replies cannot come
  }
  arrival_.notify_all();
  // Both threads end before the channel closes, so the reader never reads from a channel that Stop
  // has closed. If closing fails, the link still counts as stopped and the caller gets the
  // failure.
  reader_.join();
  janitor_.join();
  const com::HRESULT closed = channel_.Close();
  SetState(LinkState::kStopped);
  return closed;
}

void CVCLink::SaveFrameworkHandlers(const FrameworkHandlers& handlers) {
  std::lock_guard guard(saved_mutex_);
  framework_handlers_ = handlers;
}

void CVCLink::ClearFrameworkHandlers() { SaveFrameworkHandlers({}); }

// Returns a copy, so a handler runs without `saved_mutex_` held and may itself save or clear
// handlers. A delivery already under way keeps the set it copied.
FrameworkHandlers CVCLink::framework_handlers() const {
  std::lock_guard guard(saved_mutex_);
  return framework_handlers_;
}

void CVCLink::SaveGuiCallbacks(const GuiCallbacks& callbacks) {
  std::lock_guard guard(saved_mutex_);
  gui_callbacks_ = callbacks;
}

void CVCLink::ClearGuiCallbacks() { SaveGuiCallbacks({}); }

GuiCallbacks CVCLink::gui_callbacks() const {
  std::lock_guard guard(saved_mutex_);
  return gui_callbacks_;
}

std::size_t CVCLink::queued_messages() {
  ExclusiveLock lock(incoming_lock_);
  return incoming_.size();
}

std::size_t CVCLink::queued_bytes() {
  ExclusiveLock lock(incoming_lock_);
  return incoming_bytes_;
}

// Takes effect at the next Enqueue; lowering the bound does not trim the queue at once.
void CVCLink::SetQueuedByteLimitForTesting(std::optional<std::size_t> bytes) {
  queued_byte_limit_ = bytes.value_or(kMaxQueuedBytes);
}

std::size_t CVCLink::timed_out_requests() {
  ExclusiveLock lock(timed_out_lock_);
  return timed_out_.size();
}

com::HRESULT CVCLink::WriteMessage(VCDataType type, std::uint32_t sequence, std::uint32_t session_id,
                                   std::uint32_t thread_id, const CSecureBuffer& payload, std::uint32_t timeout_ms) {
  try {
    CSecureBuffer bytes;
    // The process id is that of this process for requests and callback replies alike; the sequence
    // and thread id are the caller's, which lets a callback reply carry those of the message it
    // answers.
    VCBuildMessage(sequence, type, session_id, platform::CurrentProcessId(), thread_id, payload, bytes);
    return channel_.Write({bytes.data(), bytes.size()}, timeout_ms);
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

com::HRESULT CVCLink::WriteRequest(VCDataType type, CVCData& message, VCMessageHeader& header) {
  auto session = platform::ProcessIdToSessionId(platform::CurrentProcessId());
  if (!session) return com::HRESULT_FROM_WIN32(session.error());
  // `header` becomes the key by which SendRequest later finds the reply, so it must hold just the
  // values that are written.
  header.type = static_cast<std::uint32_t>(type);
  header.session_id = *session;
  header.process_id = platform::CurrentProcessId();
  header.thread_id = platform::CurrentThreadId();
  const std::uint32_t timeout = IsTerminateType(type) ? terminate_timeout_.load() : response_timeout_.load();
  try {
    CSecureBuffer payload;
    message.WriteRequest(payload);
    // The number is drawn after the payload is built, so a payload that fails uses none up. The
    // atomic increment gives concurrent callers different numbers, and the count goes on across
    // Stop and Start.
    header.sequence = request_counter_.fetch_add(1);
    return WriteMessage(type, header.sequence, header.session_id, header.thread_id, payload, timeout);
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

com::HRESULT CVCLink::PostRequest(VCDataType type, CVCData& message) {
  VCMessageHeader header;
  return WriteRequest(type, message, header);
}

com::HRESULT CVCLink::SendRequest(VCDataType type, CVCData& message) {
  // The wait is measured from before the write, so a reply's whole journey
  // counts and time that passes while the write completes is never lost;
  // time spent in callbacks is taken out.
  const std::uint64_t begin = platform::clock::MonotonicMs();
  // Example: with a time-out of 5000 ms, 6000 ms since `begin` and 3000 ms of them in callbacks,
  // `waited` is 3000 and 2000 ms remain.
  std::uint64_t in_callbacks = 0;
  VCMessageHeader header;
  if (const com::HRESULT written = WriteRequest(type, message, header); com::FAILED(written)) return written;
  const std::uint64_t timeout = IsTerminateType(type) ? terminate_timeout_.load() : response_timeout_.load();
  CSecureBuffer reply;
  for (;;) {
    std::uint64_t seen;
    bool closed;
    {
      std::lock_guard guard(arrival_mutex_);
      // Read before the queue is searched: a message that arrives after the search changes
      // `arrivals_`, so WaitForArrival returns at once instead of sleeping past it.
      seen = arrivals_;
      closed = channel_closed_;
    }
    // Searched before the time and `closed` are tested, so a reply already queued is still
    // delivered after the client has gone, and even a time-out of 0 gets one look.
    if (FindReply(header.type, header.sequence, header.session_id, header.process_id, header.thread_id, reply)) {
      return message.ReadReply({reply.data(), reply.size()}) == VCReadResult::kMalformed ? kMalformedReply
                                                                                          : com::S_OK;
    }
    const std::uint64_t served_at = platform::clock::MonotonicMs();
    // After a callback the loop looks for the reply again before it tests the time, since the
    // reply may have come while the handler ran.
    if (ServeCallbacks(header.session_id, header.process_id, static_cast<std::uint32_t>(timeout))) {
      in_callbacks += platform::clock::MonotonicMs() - served_at;
      continue;
    }
    const std::uint64_t waited = platform::clock::MonotonicMs() - begin - in_callbacks;
    if (waited >= timeout || closed) break;
    WaitForArrival(seen, timeout - waited);
  }
  {
    // The header is listed before Arrived is called. The reply may have been queued after the last
    // search, and the janitor may have looked and gone back to sleep before this record existed;
    // the extra arrival makes it look again.
    ExclusiveLock lock(timed_out_lock_);
    timed_out_.push_front(VCQueuedMessage{header, CSecureBuffer()});
  }
  Arrived();  // the janitor looks for a reply that came just now
  return com::E_ABORT;
}

bool CVCLink::ServeCallbacks(std::uint32_t session_id, std::uint32_t process_id, std::uint32_t timeout_ms) {
  using Delivery = void (*)(CVCLink&, std::span<const std::uint8_t>, CSecureBuffer&);
  // Each call takes at most one message of each type, in this order; SendRequest calls again until
  // nothing is left.
  static constexpr std::pair<VCDataType, Delivery> kDeliveries[] = {
      {VCDataType::kUnitEventHandler,
       [](CVCLink& link, std::span<const std::uint8_t> in, CSecureBuffer& out) {
         DeliverUnitEvent(link.framework_handlers(), in, out);
       }},
      {VCDataType::kGuiStreaming,
       [](CVCLink& link, std::span<const std::uint8_t> in, CSecureBuffer& out) {
         DeliverGuiStreaming(link.gui_callbacks(), in, out);
       }},
      {VCDataType::kGuiState,
       [](CVCLink& link, std::span<const std::uint8_t> in, CSecureBuffer& out) {
         DeliverGuiState(link.gui_callbacks(), in, out);
       }},
  };
  bool served = false;
  for (const auto& [type, deliver] : kDeliveries) {
    CSecureBuffer request;
    std::uint32_t sequence = 0;
    std::uint32_t thread_id = 0;
    // TakeCallback has released the queue's lock when it returns, so the reader can go on queueing
    // while the handler runs.
    if (!TakeCallback(static_cast<std::uint32_t>(type), session_id, process_id, request, sequence, thread_id)) {
      continue;
    }
    // Set as soon as a message is taken, even if delivery then runs out of memory, so that the
    // time spent is still credited to the waiting request.
    served = true;
    try {
      CSecureBuffer reply;
      deliver(*this, {request.data(), request.size()}, reply);
      // A reply that cannot be written is left to the client's own time-out.
      (void)WriteMessage(type, sequence, session_id, thread_id, reply, timeout_ms);
    } catch (const std::bad_alloc&) {
    }
  }
  return served;
}

bool CVCLink::FindReply(std::uint32_t type, std::uint32_t sequence, std::uint32_t session_id,
                        std::uint32_t process_id, std::uint32_t thread_id, CSecureBuffer& payload) {
  const VCMessageHeader wanted{sequence, type, session_id, process_id, thread_id};
  ExclusiveLock lock(incoming_lock_);
  return TakeFirst(
      incoming_, incoming_bytes_, [&](const VCMessageHeader& header) { return SameHeader(header, wanted); },
      payload, nullptr);
}

bool CVCLink::TakeCallback(std::uint32_t type, std::uint32_t session_id, std::uint32_t process_id,
                           CSecureBuffer& payload, std::uint32_t& sequence, std::uint32_t& thread_id) {
  VCMessageHeader taken;
  ExclusiveLock lock(incoming_lock_);
  const bool found = TakeFirst(
      incoming_, incoming_bytes_,
      [&](const VCMessageHeader& header) {
        // The thread id is left out of the match, because whichever thread is waiting serves the
        // callback; it is handed back for the reply instead.
        return header.type == type && header.session_id == session_id && header.process_id == process_id;
      },
      payload, &taken);
  if (found) {
    sequence = taken.sequence;
    thread_id = taken.thread_id;
  }
  return found;
}

void CVCLink::Intake(std::span<const std::uint8_t> message) {
  if (message.size() > kMaxRelayMessageBytes) return;
  const std::optional<VCMessage> split = SplitMessage(message);
  if (!split) return;
  const VCMessageHeader& header = split->header;
  // What fails these tests is dropped without an arrival, so it wakes nobody and takes no room in
  // the queue.
  if (header.session_id != session_id_.load() || header.process_id != platform::CurrentProcessId() ||
      !IsVCDataType(header.type)) {
    return;
  }
  try {
    VCQueuedMessage record{header, CSecureBuffer()};
    // The payload is copied before the lock is taken, which keeps the lock short; the copy is
    // needed because the reader clears its buffer after this call.
    record.payload.Append(split->payload.data(), split->payload.size());
    ExclusiveLock lock(incoming_lock_);
    if (!Enqueue(std::move(record))) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  Arrived();
}

bool CVCLink::Enqueue(VCQueuedMessage record) {
  const std::size_t bytes = QueuedBytes(record);
  // Read once, so that a bound changed meanwhile cannot make the test and the loop below disagree.
  const std::size_t limit = queued_byte_limit_;
  if (bytes > limit) {
    platform::wdf::Trace("RemoteSensorServer: message type 0x%04x sequence %u passes the queue's bound, dropped\n",
                         record.header.type, record.header.sequence);
    return false;
  }
  incoming_.push_front(std::move(record));
  incoming_bytes_ += bytes;
  // With a limit of 100 and records of 60 and 30 bytes, the 30 being older, a new one of 40 makes
  // 130; dropping the 30 leaves 100, which is allowed. The new record is at the front and fits
  // alone, so the loop ends before reaching it.
  while (incoming_.size() > kMaxQueuedMessages || incoming_bytes_ > limit) {
    const VCQueuedMessage& oldest = incoming_.back();
    platform::wdf::Trace("RemoteSensorServer: queue full, dropped message type 0x%04x sequence %u\n",
                         oldest.header.type, oldest.header.sequence);
    incoming_bytes_ -= QueuedBytes(oldest);
    incoming_.pop_back();
  }
  return true;
}

void CVCLink::Arrived() {
  {
    std::lock_guard guard(arrival_mutex_);
    ++arrivals_;
  }
  // Wakes all, since requests and the janitor wait on the same condition for different reasons,
  // and a single wake-up could go to the wrong one.
  arrival_.notify_all();
}

void CVCLink::WaitForArrival(std::uint64_t seen, std::uint64_t timeout_ms) {
  const std::uint64_t start = platform::clock::MonotonicMs();
  std::unique_lock guard(arrival_mutex_);
  for (;;) {
    // Recomputed after each wake-up, so spurious ones and short slices do not lengthen the wait.
    const std::uint64_t waited = platform::clock::MonotonicMs() - start;
    if (arrivals_ != seen || channel_closed_ || waited >= timeout_ms) return;
    // Fake time moves without waking us: look at it every real millisecond.
    const auto slice = platform::clock::IsFake() ? std::chrono::milliseconds(1)
                                                 : std::chrono::milliseconds(timeout_ms - waited);
    arrival_.wait_for(guard, slice);
  }
}

void CVCLink::ReaderThread() {
  CSecureBuffer message;
  while (!reader_stop_) {
    const com::HRESULT read = channel_.ReadMessage(message);
    if (read == com::S_OK) {
      Intake({message.data(), message.size()});
      message.Clear();
    } else if (read == com::HRESULT_FROM_WIN32(platform::kErrorPipeNotConnected)) {
      platform::wdf::Trace("RemoteSensorServer: the client has gone\n");
      std::unique_lock guard(arrival_mutex_);
      // The reader does not read again after this; it sleeps until Stop, and a new Start is needed
      // to open the channel again.
      channel_closed_ = true;
      arrival_.notify_all();
      arrival_.wait(guard, [&] { return reader_stop_.load(); });
    } else {
      // An empty channel and other read failures are treated alike: pause, then try again.
      channel_.WaitForData(kReaderIdleMs);
    }
  }
}

void CVCLink::JanitorThread() {
  CSecureBuffer scratch;
  while (!janitor_stop_) {
    std::uint64_t seen;
    {
      std::lock_guard guard(arrival_mutex_);
      // Taken before the scan, so a reply that arrives during it makes the wait below return at
      // once.
      seen = arrivals_;
    }
    bool dropped = false;
    {
      ExclusiveLock lock(timed_out_lock_);
      for (auto it = timed_out_.begin(); it != timed_out_.end(); ++it) {
        const VCMessageHeader& h = it->header;
        if (FindReply(h.type, h.sequence, h.session_id, h.process_id, h.thread_id, scratch)) {
          // Erasing from a deque invalidates its iterators, so the scan stops here and starts
          // over. With two late replies, two passes drop one each and a third finds none and
          // waits.
          timed_out_.erase(it);
          dropped = true;
          break;
        }
      }
    }
    scratch.Clear();
    if (dropped) continue;
    std::unique_lock guard(arrival_mutex_);
    arrival_.wait(guard, [&] { return arrivals_ != seen || janitor_stop_.load(); });
  }
}

}  // namespace torven::remotesensor
