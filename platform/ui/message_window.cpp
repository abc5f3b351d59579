// Message-only windows: a table of the live windows by handle, each with its
// queue. Handles are never reused within a process, so a stale handle finds
// no window rather than another one.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<Message> messages;
};

namespace {

struct WindowTable {
  std::mutex mutex;
  WindowHandle last_handle = 0x10000;  // far from small integers a caller might mistake for handles
  std::map<WindowHandle, std::shared_ptr<MessageQueue>> windows;
};

WindowTable& Windows() {
  static WindowTable table;
  return table;
}

std::shared_ptr<MessageQueue> QueueOf(WindowHandle window) {
  WindowTable& table = Windows();
  std::lock_guard lock(table.mutex);
  const auto found = table.windows.find(window);
  return found == table.windows.end() ? nullptr : found->second;
}

}  // namespace

Status PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  const std::shared_ptr<MessageQueue> queue = QueueOf(window);
  if (!queue) return kErrorInvalidWindowHandle;
  try {
    std::lock_guard lock(queue->mutex);
    queue->messages.push_back({window, message, wparam, lparam});
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
  queue->posted.notify_all();
  return kSuccess;
}

Result<std::unique_ptr<MessageWindow>> MessageWindow::Create() {
  using Created = Result<std::unique_ptr<MessageWindow>>;
  try {
    auto queue = std::make_shared<MessageQueue>();
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    const WindowHandle handle = ++table.last_handle;
    table.windows.emplace(handle, queue);
    auto* window = new (std::nothrow) MessageWindow(handle, std::move(queue));
    if (window == nullptr) {
      table.windows.erase(handle);
      return Created::Error(kErrorNotEnoughMemory);
    }
    return std::unique_ptr<MessageWindow>(window);
  } catch (const std::bad_alloc&) {
    return Created::Error(kErrorNotEnoughMemory);
  }
}

MessageWindow::MessageWindow(WindowHandle handle, std::shared_ptr<MessageQueue> queue)
    : handle_(handle), queue_(std::move(queue)) {}

MessageWindow::~MessageWindow() {
  WindowTable& table = Windows();
  std::lock_guard lock(table.mutex);
  table.windows.erase(handle_);
}

std::optional<Message> MessageWindow::PeekMessage() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->messages.empty()) return std::nullopt;
  const Message message = queue_->messages.front();
  queue_->messages.pop_front();
  return message;
}

Message MessageWindow::GetMessage() {
  std::unique_lock lock(queue_->mutex);
  queue_->posted.wait(lock, [&] { return !queue_->messages.empty(); });
  const Message message = queue_->messages.front();
  queue_->messages.pop_front();
  return message;
}

}  // namespace torven::platform::ui
