/*
 * Gives each thread that asks for one a message queue and lets other threads post to it, send to
 * it and wait for it to go idle. Next serves sent messages first, then posted ones, then the quit
 * code, then due timers. A sender waits in AwaitAnswer on its own queue, and Answer wakes it
 * there. One mutex per queue guards its state, and methods ending in Locked expect it to be held;
 * changed_ wakes the owning thread, idle_ those watching it. CurrentQueue creates the queue and
 * its thread-local holder closes it at thread end.
 */
#include "platform/ui/thread_queue.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/clock.h"
#include "platform/kernel/deadline.h"
#include "platform/session.h"
#include "platform/thread.h"
#include "platform/ui/hooks.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// How often a waiter looks at a FakeClock that may have moved meanwhile.
constexpr auto kFakeClockSlice = std::chrono::microseconds(500);
constexpr std::uint32_t kMinimumTimerMs = 10;

struct QueueDirectory {
  std::mutex mutex;
  // Weak, so the directory does not keep a finished thread's queue alive.
  std::map<std::uint32_t, std::weak_ptr<ThreadQueue>> queues;
};

QueueDirectory& Directory() {
  static auto* directory = new QueueDirectory;  // outlives every thread's queue
  return *directory;
}

// Closes the thread's queue and destroys its windows as the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  std::uint32_t process_id = 0;  // a forked child's thread holds a copy of its parent thread's queue

  ~QueueHolder() {
    if (!queue) return;
    // Closing comes first: from here on posts and sends are refused, even though the directory
    // still lists the queue until the erase below.
    queue->Close();
    WindowTable::Get().RemoveWindowsOfThread(queue->ThreadId());
    QueueDirectory& directory = Directory();
    std::lock_guard lock(directory.mutex);
    directory.queues.erase(queue->ThreadId());
  }
};

}  // namespace

ThreadQueue::ThreadQueue(std::uint32_t thread_id) : thread_id_(thread_id) {
  std::lock_guard lock(mutex_);
  // Starts the hang clock at creation; otherwise a new queue would be measured from time 0.
  NoteAskedLocked();
}

void ThreadQueue::NoteAskedLocked() {
  last_asked_ms_ = clock::MonotonicMs();
  last_asked_fake_ = clock::IsFake();
}

// Hung means the thread has not asked for messages for kHungAfterMs and is not blocked in a wait
// that would serve them.
bool ThreadQueue::IsHung() {
  std::lock_guard lock(mutex_);
  // The two clocks' times do not compare: a swap says nothing of a hang.
  if (thread_id_ == 0 || asking_ || closed_ || last_asked_fake_ != clock::IsFake()) return false;
  return clock::MonotonicMs() - last_asked_ms_ >= kHungAfterMs;
}

bool ThreadQueue::PostLocked(const Message& message, bool first) {
  if (closed_ || posted_.size() >= kQueueLimit) return false;
  if (first) {
    posted_.push_front(message);
  } else {
    posted_.push_back(message);
  }
  return true;
}

bool ThreadQueue::Post(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    if (!PostLocked(message, false)) return false;
  }
  changed_.notify_all();
  return true;
}

bool ThreadQueue::PostFirst(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    if (!PostLocked(message, true)) return false;
  }
  changed_.notify_all();
  return true;
}

// Runs when Next hands a message out, so KeyDown reflects the input the thread has taken, not what
// is still queued.
void ThreadQueue::NoteKeyLocked(const Message& message) {
  const bool down = message.message == kWmKeyDown || message.message == kWmSysKeyDown;
  const bool up = message.message == kWmKeyUp || message.message == kWmSysKeyUp;
  if ((down || up) && message.wparam < keys_down_.size()) keys_down_[message.wparam] = down;
}

bool ThreadQueue::KeyDown(std::uint32_t virtual_key) {
  std::lock_guard lock(mutex_);
  return virtual_key < keys_down_.size() && keys_down_[virtual_key];
}

bool ThreadQueue::Send(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard lock(mutex_);
    const std::size_t text_bytes = sent->text.size() * sizeof(char16_t);
    if (closed_ || sent_.size() >= kQueueLimit || queued_text_bytes_ + text_bytes > kQueuedTextLimit) return false;
    sent_.push_back(sent);
    // AnswerOneLocked subtracts the same amount again, so the text must keep its size while
    // queued.
    queued_text_bytes_ += text_bytes;
  }
  changed_.notify_all();
  return true;
}

void ThreadQueue::PostQuit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // A single value, not a queue entry: a second call replaces the first code, and Next delivers
    // it only once the posted messages are used up.
    quit_code_ = exit_code;
  }
  changed_.notify_all();
}

// Setting a timer that exists for the same window and id replaces it and restarts its interval.
// Intervals below 10 ms are raised to 10.
void ThreadQueue::SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t interval_ms) {
  interval_ms = std::max(interval_ms, kMinimumTimerMs);
  const std::uint64_t due = clock::MonotonicMs() + interval_ms;
  {
    std::lock_guard lock(mutex_);
    const auto same = [&](const Timer& t) { return t.window == window && t.id == id; };
    if (auto found = std::find_if(timers_.begin(), timers_.end(), same); found != timers_.end()) {
      *found = Timer{window, id, interval_ms, due, clock::IsFake()};
    } else {
      timers_.push_back(Timer{window, id, interval_ms, due, clock::IsFake()});
    }
  }
  changed_.notify_all();
}

bool ThreadQueue::KillTimer(WindowHandle window, std::uintptr_t id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

// Sent messages are not dropped here; their senders may be waiting, and they are still delivered
// and answered in turn.
void ThreadQueue::ForgetWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
  std::erase_if(posted_, [&](const Message& m) { return m.window == window; });
}

std::optional<Message> ThreadQueue::TakeDueTimerLocked(std::uint64_t now_ms) {
  // A timer set on the other clock starts again on this one.
  const bool fake = clock::IsFake();
  for (Timer& timer : timers_) {
    if (timer.fake_clock != fake) timer = Timer{timer.window, timer.id, timer.interval_ms, now_ms + timer.interval_ms, fake};
  }
  const auto due = std::min_element(timers_.begin(), timers_.end(),
                                    [](const Timer& a, const Timer& b) { return a.due_ms < b.due_ms; });
  if (due == timers_.end() || due->due_ms > now_ms) return std::nullopt;
  // Each passed interval gives its own tick, so ticks count time truly.
  due->due_ms += due->interval_ms;
  return Message{due->window, kWmTimer, due->id, 0};
}

bool ThreadQueue::IdleLocked(std::uint64_t now_ms) const {
  const bool timer_due =
      std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due_ms <= now_ms; });
  return waiting_ && sent_.empty() && posted_.empty() && !quit_code_ && !timer_due;
}

void ThreadQueue::WaitLocked(std::unique_lock<std::mutex>& lock) {
  // Set only here, whereas AwaitAnswer sets asking_ alone: a thread waiting for an answer is not
  // hung, but it is not idle either.
  waiting_ = true;
  asking_ = true;
  idle_.notify_all();
  if (timers_.empty()) {
    changed_.wait(lock);
  } else if (clock::IsFake()) {
    changed_.wait_for(lock, kFakeClockSlice);
  } else {
    std::uint64_t next = timers_.front().due_ms;
    // Sleeps no longer than the earliest timer. An early wake does no harm, since Next looks at
    // everything again.
    for (const Timer& timer : timers_) next = std::min(next, timer.due_ms);
    const std::uint64_t now = clock::MonotonicMs();
    changed_.wait_for(lock, std::chrono::milliseconds(next > now ? next - now : 0));
  }
  waiting_ = false;
  asking_ = false;
}

bool ThreadQueue::AnswerOneLocked(std::unique_lock<std::mutex>& lock) {
  if (sent_.empty()) return false;
  const std::shared_ptr<SentMessage> sent = std::move(sent_.front());
  sent_.pop_front();
  queued_text_bytes_ -= sent->text.size() * sizeof(char16_t);
  // Released during delivery because the window procedure may post, send or set timers on this
  // very queue. Anything may have changed once the lock is back, so callers start their loop over.
  lock.unlock();
  Answer(*sent, DeliverSentMessage(sent->message, false));
  lock.lock();
  return true;
}

std::optional<Message> ThreadQueue::Next(bool wait) {
  std::unique_lock lock(mutex_);
  for (;;) {
    NoteAskedLocked();
    if (AnswerOneLocked(lock)) continue;
    if (!posted_.empty()) {
      const Message message = posted_.front();
      posted_.pop_front();
      NoteKeyLocked(message);
      return message;
    }
    if (quit_code_) {
      const Message quit{0, kWmQuit, static_cast<WParam>(*quit_code_), 0};
      quit_code_.reset();
      return quit;
    }
    if (auto timer = TakeDueTimerLocked(clock::MonotonicMs())) return timer;
    if (!wait) return std::nullopt;
    WaitLocked(lock);
  }
}

// Must be called on the sender's own queue, whose mutex guards the answered flag. The flag is
// tested before the deadline, so an answer that is already there wins over a timeout.
bool ThreadQueue::AwaitAnswer(SentMessage& sent, std::uint32_t timeout_ms, bool answer_others) {
  const kernel::Deadline deadline(timeout_ms);
  std::unique_lock lock(mutex_);
  for (;;) {
    NoteAskedLocked();
    if (sent.answered) return true;
    if (answer_others && AnswerOneLocked(lock)) continue;
    if (deadline.HasPassed()) return false;
    // A thread that does not serve others while it waits can still count as hung.
    asking_ = answer_others;
    if (const auto sleep = deadline.NextSleep()) {
      changed_.wait_for(lock, *sleep);
    } else {
      changed_.wait(lock);
    }
    asking_ = false;
  }
}

// Locks the sender's queue, so call it with no queue mutex held: two threads answering each other
// could otherwise deadlock, and a thread answering itself would block.
void ThreadQueue::Answer(SentMessage& sent, LResult result) {
  if (sent.answer_elsewhere) return sent.answer_elsewhere(sent, result);
  if (!sent.sender) return;
  ThreadQueue& sender = *sent.sender;
  {
    std::lock_guard lock(sender.mutex_);
    sent.result = result;
    sent.answered = true;
  }
  sender.changed_.notify_all();
}

// Idleness is tested before the deadline, so a timeout of 0 works as a single check.
bool ThreadQueue::WaitUntilIdle(std::uint32_t timeout_ms) {
  const kernel::Deadline deadline(timeout_ms);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (IdleLocked(clock::MonotonicMs())) return true;
    if (closed_ || deadline.HasPassed()) return false;
    // A slice, not a plain wait: a timer falls due without anyone notifying.
    idle_.wait_for(lock, kFakeClockSlice);
  }
}

void ThreadQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Taken out under the lock and answered with 0 after it is released, so that no sender is left
    // waiting for a thread that has ended.
    unanswered.swap(sent_);
    posted_.clear();
    queued_text_bytes_ = 0;
    timers_.clear();
  }
  idle_.notify_all();
  for (const auto& sent : unanswered) Answer(*sent, 0);
}

WindowHandle ThreadQueue::ActiveWindow() {
  std::lock_guard lock(mutex_);
  return active_window_;
}

void ThreadQueue::SetActiveWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  active_window_ = window;
}

WindowHandle ThreadQueue::FocusWindow() {
  std::lock_guard lock(mutex_);
  return focus_window_;
}

void ThreadQueue::SetFocusWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  focus_window_ = window;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  thread_local QueueHolder holder;
  const std::uint32_t process_id = CurrentProcessId();
  if (holder.queue && holder.process_id != process_id) {
    // Left as it is: closing the copy would answer its parent's senders.
    new std::shared_ptr<ThreadQueue>(std::move(holder.queue));
  }
  holder.process_id = process_id;
  if (!holder.queue) {
    auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    QueueDirectory& directory = Directory();
    std::lock_guard lock(directory.mutex);
    // Assignment replaces an entry left under the same thread id.
    directory.queues[queue->ThreadId()] = queue;
    holder.queue = std::move(queue);
  }
  return holder.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(std::uint32_t thread_id) {
  QueueDirectory& directory = Directory();
  std::lock_guard lock(directory.mutex);
  const auto found = directory.queues.find(thread_id);
  // Null also when the entry exists but its queue is already gone; otherwise the returned pointer
  // keeps the queue alive for the caller.
  return found == directory.queues.end() ? nullptr : found->second.lock();
}

}  // namespace torven::platform::ui
