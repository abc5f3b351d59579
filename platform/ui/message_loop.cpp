// Posting, sending and the calling thread's message loop.
#include "platform/thread.h"
#include "platform/ui/hooks.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

Status PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  const std::shared_ptr<ThreadQueue> queue = WindowTable::Get().QueueOf(window);
  if (!queue || !queue->Post({window, message, wparam, lparam})) return kErrorInvalidWindowHandle;
  return kSuccess;
}

Status PostThreadMessage(std::uint32_t thread_id, std::uint32_t message, WParam wparam, LParam lparam) {
  const std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  if (!queue || !queue->Post({0, message, wparam, lparam})) return kErrorInvalidThreadId;
  return kSuccess;
}

LResult SendMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  WindowTable& table = WindowTable::Get();
  const std::shared_ptr<ThreadQueue> target = table.QueueOf(window);
  if (!target) return 0;
  const Message sent_message{window, message, wparam, lparam};
  // The owner itself, or a window with a queue of its own that no thread
  // owns, runs the procedure at once.
  if (target->ThreadId() == 0) return table.CallProcedure(sent_message);
  if (target->ThreadId() == CurrentThreadId()) return DeliverSentMessage(sent_message, true);
  const std::shared_ptr<ThreadQueue> own = CurrentQueue();
  auto sent = std::make_shared<SentMessage>(SentMessage{sent_message, own});
  if (!target->Send(sent)) return 0;
  return own->AwaitAnswer(*sent);
}

bool GetMessage(Message& message) {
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
  return queue && queue->WaitUntilIdle(timeout_ms);
}

}  // namespace torven::platform::ui
