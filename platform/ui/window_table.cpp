#include "platform/ui/window_table.h"

#include <limits>
#include <mutex>
#include <new>


namespace torven::platform::ui {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};

}  // namespace

WindowTable& WindowTable::Get() {
  static auto* table = new WindowTable;  // outlives every thread's windows
  return *table;
}

WindowTable::WindowTable() {
  WindowInfo desktop;
  desktop.class_name = u"#32769";
  desktop.style = kWsVisible;
  desktop.rect = kScreen;
  desktop_ = ++last_handle_;
  desktop.handle = desktop_;
  auto record = std::make_shared<WindowRecord>();
  record->info = std::move(desktop);
  record->queue = std::make_shared<ThreadQueue>(0);  // nobody pumps it
  windows_.emplace(desktop_, std::move(record));
}

Result<WindowHandle> WindowTable::Add(WindowInfo info, std::shared_ptr<ThreadQueue> queue,
                                      WindowProcedure procedure, bool is_dialog) {
  try {
    auto record = std::make_shared<WindowRecord>();
    record->queue = std::move(queue);
    record->procedure = std::move(procedure);
    if (is_dialog) record->dialog.emplace();
    std::unique_lock lock(mutex_);
    // Handles stay 32-bit and are never reused.
    if (last_handle_ == std::numeric_limits<std::uint32_t>::max()) return Result<WindowHandle>::Error(kErrorNotEnoughMemory);
    info.handle = ++last_handle_;
    info.thread_id = record->queue->ThreadId();
    record->info = std::move(info);
    const WindowHandle handle = record->info.handle;
    windows_.emplace(handle, std::move(record));
    return handle;
  } catch (const std::bad_alloc&) {
    return Result<WindowHandle>::Error(kErrorNotEnoughMemory);
  }
}

void WindowTable::Remove(WindowHandle window) {
  std::shared_ptr<WindowRecord> gone;  // freed outside the lock
  std::unique_lock lock(mutex_);
  if (window == desktop_) return;
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  gone = std::move(found->second);
  windows_.erase(found);
  if (foreground_ == window) foreground_ = 0;
}

void WindowTable::RemoveWindowsOfThread(std::uint32_t thread_id) {
  std::vector<std::shared_ptr<WindowRecord>> gone;
  std::unique_lock lock(mutex_);
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->second->info.thread_id == thread_id && it->first != desktop_) {
      if (foreground_ == it->first) foreground_ = 0;
      gone.push_back(std::move(it->second));
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

bool WindowTable::Read(WindowHandle window, const std::function<void(const WindowRecord&)>& read) const {
  std::shared_lock lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return false;
  read(*found->second);
  return true;
}

bool WindowTable::Change(WindowHandle window, const std::function<void(WindowRecord&)>& change) {
  std::unique_lock lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return false;
  change(*found->second);
  return true;
}

std::vector<WindowHandle> WindowTable::Select(const std::function<bool(const WindowInfo&)>& match) const {
  std::vector<WindowHandle> handles;
  std::shared_lock lock(mutex_);
  for (const auto& [handle, record] : windows_) {
    if (handle != desktop_ && match(record->info)) handles.push_back(handle);
  }
  return handles;
}

std::shared_ptr<ThreadQueue> WindowTable::QueueOf(WindowHandle window) const {
  std::shared_lock lock(mutex_);
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second->queue;
}

LResult WindowTable::CallProcedure(const Message& message) const {
  std::shared_ptr<WindowRecord> record;
  {
    std::shared_lock lock(mutex_);
    const auto found = windows_.find(message.window);
    if (found == windows_.end()) return 0;
    record = found->second;
  }
  // The procedure runs unlocked: it may create, change or destroy windows.
  if (!record->procedure) return 0;
  return record->procedure(message.window, message.message, message.wparam, message.lparam);
}

WindowHandle WindowTable::Foreground() const {
  std::shared_lock lock(mutex_);
  return foreground_;
}

void WindowTable::SetForeground(WindowHandle window) {
  std::unique_lock lock(mutex_);
  foreground_ = window;
}

}  // namespace torven::platform::ui
