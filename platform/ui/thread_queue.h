// A message queue: what was posted, what other threads sent and wait for,
// the timers of the queue's windows and the quit request. Each thread that
// uses the window system has one (CurrentQueue); a message-only window has
// one of its own.
//
// Sent messages are answered before posted ones; due timers come only when
// nothing is posted. A closed queue (its thread ended) takes nothing more
// and has answered everything sent to it with 0.
#pragma once

#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

class ThreadQueue;

// A message handed to another thread, and its answer once it came.
struct SentMessage {
  SentMessage() = default;
  SentMessage(const Message& sent, std::shared_ptr<ThreadQueue> waiting) : message(sent), sender(std::move(waiting)) {}

  Message message;
  std::shared_ptr<ThreadQueue> sender;  // null: nobody here waits for the answer (SendNotifyMessage)
  LResult result = 0;
  bool answered = false;  // guarded by the sender's queue
  // A message from or to another process (session_desktop.h): the text it
  // carries (WM_SETTEXT's, or the buffer WM_GETTEXT fills, or the text its
  // answer brought), why it failed there, and for a sender in another
  // process how the answer goes back to it.
  std::u16string text;
  Win32Error error = kSuccess;
  std::function<void(const SentMessage&, LResult)> answer_elsewhere;
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
 public:
  // `thread_id` 0: a window's own queue, pumped by whoever reads it.
  explicit ThreadQueue(std::uint32_t thread_id);

  std::uint32_t ThreadId() const { return thread_id_; }

  // What a queue holds at most, as the system's per-queue limit: a sender
  // in another process cannot fill this one's memory.
  static constexpr std::size_t kQueueLimit = 10000;
  static constexpr std::size_t kQueuedTextLimit = std::size_t{64} << 20;  // bytes of texts sent

  // False when the queue is closed or full.
  bool Post(const Message& message);
  // Post, ahead of everything queued: the message comes next.
  bool PostFirst(const Message& message);
  bool Send(const std::shared_ptr<SentMessage>& sent);
  void PostQuit(int exit_code);

  void SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t interval_ms);
  bool KillTimer(WindowHandle window, std::uintptr_t id);
  // Drops the timers and the posted messages of a destroyed window.
  void ForgetWindow(WindowHandle window);

  // The owning thread's side. Next answers sent messages as they come and
  // returns the next posted message, quit or due timer; with `wait` false it
  // returns nothing rather than wait.
  std::optional<Message> Next(bool wait);
  // Waits up to `timeout_ms` (injectable clock; kInfinite: no limit) for
  // `sent`'s answer, answering what is sent to this queue meanwhile when
  // `answer_others`; false when the time passed first.
  bool AwaitAnswer(SentMessage& sent, std::uint32_t timeout_ms, bool answer_others);
  // Gives the sender its answer.
  static void Answer(SentMessage& sent, LResult result);

  // See WaitForInputIdle.
  bool WaitUntilIdle(std::uint32_t timeout_ms);

  // True when the owner has not asked for a message (Next, AwaitAnswer) for
  // kHungAfterMs and is not waiting for one now. A queue no thread owns
  // never hangs.
  bool IsHung();

  // Ends the queue: answers all that was sent with 0 and refuses more.
  void Close();

  WindowHandle ActiveWindow();
  void SetActiveWindow(WindowHandle window);
  WindowHandle FocusWindow();
  void SetFocusWindow(WindowHandle window);
  // Whether the key is down, as of the last key message Next returned.
  bool KeyDown(std::uint32_t virtual_key);

 private:
  struct Timer {
    WindowHandle window;
    std::uintptr_t id;
    std::uint32_t interval_ms;
    std::uint64_t due_ms;
    bool fake_clock;  // the clock it was set on; the two clocks' times do not compare
  };

  std::optional<Message> TakeDueTimerLocked(std::uint64_t now_ms);
  bool IdleLocked(std::uint64_t now_ms) const;
  void WaitLocked(std::unique_lock<std::mutex>& lock);
  // Answers one sent message, if any, with the lock released meanwhile.
  bool AnswerOneLocked(std::unique_lock<std::mutex>& lock);
  void NoteAskedLocked();
  bool PostLocked(const Message& message, bool first);
  void NoteKeyLocked(const Message& message);

  const std::uint32_t thread_id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  std::deque<Message> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::vector<Timer> timers_;
  std::optional<int> quit_code_;
  std::size_t queued_text_bytes_ = 0;  // of the texts in sent_
  bool waiting_ = false;
  bool asking_ = false;  // the owner sleeps waiting for a message or an answer
  std::uint64_t last_asked_ms_ = 0;
  bool last_asked_fake_ = false;  // the clock last_asked_ms_ is on
  bool closed_ = false;
  WindowHandle active_window_ = 0;
  WindowHandle focus_window_ = 0;
  std::bitset<256> keys_down_;
};

// The calling thread's queue, made on first use; it closes, and the windows
// of the thread are destroyed, when the thread ends.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread that has one; null otherwise.
std::shared_ptr<ThreadQueue> QueueOfThread(std::uint32_t thread_id);

}  // namespace torven::platform::ui
