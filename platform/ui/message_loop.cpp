// Posting, sending and the calling thread's message loop.
#include "platform/last_error.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/ui/desktop.h"
#include "platform/ui/hooks.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// A message for kHwndBroadcast goes to each top-level window in turn; true
// when `window` was kHwndBroadcast.
bool Broadcast(WindowHandle window, const std::function<void(WindowHandle)>& deliver) {
  if (window != kHwndBroadcast) return false;
  for (const WindowHandle each : TopLevelWindows()) deliver(each);
  return true;
}

// The answer at once when the procedure runs on the calling thread: the
// owner itself, or a window with a queue of its own that no thread owns.
std::optional<LResult> DeliverHere(const ThreadQueue& target, const Message& message) {
  // Queue id 0 means no thread is bound to answer, so the procedure runs on the sender's thread
  // instead of the sender waiting.
  if (target.ThreadId() == 0) return WindowTable::Get().CallProcedure(message);
  // Queueing to the calling thread's own queue and then waiting would make the thread wait for
  // itself.
  if (target.ThreadId() == CurrentThreadId()) return DeliverSentMessage(message, true);
  return std::nullopt;
}

// Runs the message on its window's procedure and waits for the answer as
// `flags` say, up to `timeout_ms`; the error when no answer came.
Status Send(const Message& message, std::uint32_t flags, std::uint32_t timeout_ms, LResult& result) {
  const std::shared_ptr<ThreadQueue> target = WindowTable::Get().QueueOf(message.window);
  if (!target) return kErrorInvalidWindowHandle;
  if (const std::optional<LResult> answer = DeliverHere(*target, message)) {
    result = *answer;
    return kSuccess;
  }
  // Tested only after DeliverHere, so a message to the caller's own thread is delivered whatever
  // the flags say.
  if ((flags & kSmtoAbortIfHung) != 0 && target->IsHung()) return kErrorTimeout;
  const std::shared_ptr<ThreadQueue> own = CurrentQueue();
  // Shared between both sides, because after a timeout this function returns while the target may
  // still hold the message. The sender's queue travels with it, as that is where the answer is
  // awaited.
  auto sent = std::make_shared<SentMessage>(SentMessage{message, own});
  if (!target->Send(sent)) return kErrorInvalidWindowHandle;
  if (!own->AwaitAnswer(*sent, timeout_ms, (flags & kSmtoBlock) == 0)) return kErrorTimeout;
  result = sent->result;
  return kSuccess;
}

}  // namespace

Status PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  // Each window's own result is dropped, so a broadcast reports success even if posting to some
  // windows failed.
  if (Broadcast(window, [&](WindowHandle each) { (void)PostMessage(each, message, wparam, lparam); })) return kSuccess;
  const std::shared_ptr<ThreadQueue> queue = WindowTable::Get().QueueOf(window);
  if (!queue || !queue->Post({window, message, wparam, lparam})) return kErrorInvalidWindowHandle;
  return kSuccess;
}

Status PostThreadMessage(std::uint32_t thread_id, std::uint32_t message, WParam wparam, LParam lparam) {
  const std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  // Posted with window 0, for which DispatchMessage does nothing and returns 0; the thread's loop
  // has to handle such a message itself.
  if (!queue || !queue->Post({0, message, wparam, lparam})) return kErrorInvalidThreadId;
  return kSuccess;
}

LResult SendMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (Broadcast(window, [&](WindowHandle each) { (void)SendMessage(each, message, wparam, lparam); })) return 0;
  // Stays 0 when no answer came, so callers can't tell that from a procedure that answered 0.
  // SendMessageTimeout reports the difference.
  LResult result = 0;
  (void)Send({window, message, wparam, lparam}, kSmtoNormal, kInfinite, result);
  return result;
}

Status SendNotifyMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (Broadcast(window, [&](WindowHandle each) { (void)SendNotifyMessage(each, message, wparam, lparam); })) {
    return kSuccess;
  }
  const std::shared_ptr<ThreadQueue> target = WindowTable::Get().QueueOf(window);
  if (!target) return kErrorInvalidWindowHandle;
  const Message notified{window, message, wparam, lparam};
  // Tests whether the message was delivered, not what was answered: an optional holding 0 still
  // counts as delivered.
  if (DeliverHere(*target, notified)) return kSuccess;
  // The null sender queue marks that nobody waits for an answer; this returns as soon as the
  // message is queued.
  if (!target->Send(std::make_shared<SentMessage>(SentMessage{notified, nullptr}))) return kErrorInvalidWindowHandle;
  return kSuccess;
}

LResult SendMessageTimeout(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam,
                           std::uint32_t flags, std::uint32_t timeout_ms, LResult* result) {
  LResult answer = 0;
  // Every window gets the full timeout in turn, so three windows that don't answer within 100 ms
  // can hold the caller for about 300 ms. Their failures are dropped: a broadcast returns 1 with
  // an answer of 0.
  const bool broadcast = Broadcast(window, [&](WindowHandle each) {
    (void)SendMessageTimeout(each, message, wparam, lparam, flags, timeout_ms, nullptr);
  });
  if (!broadcast) {
    const Status sent = Send({window, message, wparam, lparam}, flags, timeout_ms, answer);
    if (!sent) {
      // On failure `*result` is left untouched and the reason goes to the last error.
      SetLastWin32Error(sent.error());
      return 0;
    }
  }
  if (result != nullptr) *result = answer;
  return 1;
}

bool GetMessage(Message& message) {
  // Next(true) must yield a message, as its result is dereferenced unchecked. The message is
  // stored before the quit test, so the caller has it even when this returns false.
  message = *CurrentQueue()->Next(true);
  return message.message != kWmQuit;
}

std::optional<Message> PeekMessage() { return CurrentQueue()->Next(false); }

LResult DispatchMessage(const Message& message) {
  if (message.window == 0) return 0;
  return WindowTable::Get().CallProcedure(message);
}

void PostQuitMessage(int exit_code) { CurrentQueue()->PostQuit(exit_code); }

bool WaitForInputIdle(std::uint32_t thread_id, std::uint32_t timeout_ms) {
  const std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  // False both for a thread without a queue and for a wait that timed out.
  return queue && queue->WaitUntilIdle(timeout_ms);
}

}  // namespace torven::platform::ui
