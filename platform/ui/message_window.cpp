// Message-only windows: windows of the desktop's table whose queue is their
// own, so any thread may read it.
#include <new>

#include "platform/ui/thread_queue.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

Result<std::unique_ptr<MessageWindow>> MessageWindow::Create() {
  using Created = Result<std::unique_ptr<MessageWindow>>;
  try {
    // Thread id 0 makes the queue ownerless, so SendMessage to this window runs its procedure on
    // the sending thread.
    auto queue = std::make_shared<ThreadQueue>(0);
    WindowInfo info;
    info.class_name = u"Message";
    info.parent = kHwndMessage;
    // The queue is passed without a move because the window object below needs it too.
    const Result<WindowHandle> handle = WindowTable::Get().Add(std::move(info), queue, {}, false);
    if (!handle) return Created::Error(handle.error());
    // Must not throw: the handle is already in the table, and the catch below has no way to remove
    // it.
    auto* window = new (std::nothrow) MessageWindow(*handle, std::move(queue));
    if (window == nullptr) {
      WindowTable::Get().Remove(*handle);
      return Created::Error(kErrorNotEnoughMemory);
    }
    return std::unique_ptr<MessageWindow>(window);
  } catch (const std::bad_alloc&) {
    return Created::Error(kErrorNotEnoughMemory);
  }
}

MessageWindow::MessageWindow(WindowHandle handle, std::shared_ptr<ThreadQueue> queue)
    : handle_(handle), queue_(std::move(queue)) {}

MessageWindow::~MessageWindow() {
  // Out of the table first, so new lookups by handle stop finding the queue before it is closed.
  WindowTable::Get().Remove(handle_);
  queue_->Close();
}

std::optional<Message> MessageWindow::PeekMessage() { return queue_->Next(false); }

Message MessageWindow::GetMessage() { return *queue_->Next(true); }

}  // namespace torven::platform::ui
