#include "platform/ui/window_table.h"

#include <unistd.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/ui/z_order.h"

namespace torven::platform::ui {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};

std::string OwnExecutable() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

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
    record->process_id = static_cast<std::uint32_t>(getpid());
    const bool top_level = IsTopLevel(info);
    const bool topmost = (info.ex_style & kWsExTopmost) != 0;
    record->info = std::move(info);
    const WindowHandle handle = record->info.handle;
    if (top_level) z_order_.reserve(z_order_.size() + 1);  // placing it below cannot fail
    windows_.emplace(handle, std::move(record));
    if (top_level) z_order::PlaceOnTop(z_order_, handle, topmost);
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
  z_order::Remove(z_order_, window);
  if (foreground_ == window) foreground_ = 0;
}

void WindowTable::RemoveWindowsOfThread(std::uint32_t thread_id) {
  std::vector<std::shared_ptr<WindowRecord>> gone;
  std::unique_lock lock(mutex_);
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->second->info.thread_id == thread_id && it->first != desktop_) {
      if (foreground_ == it->first) foreground_ = 0;
      z_order::Remove(z_order_, it->first);
      gone.push_back(std::move(it->second));
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(input_attachments_,
                [&](const auto& pair) { return pair.first == thread_id || pair.second == thread_id; });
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
  // What it answers 0 to goes on to what every window does.
  const auto [window, number, wparam, lparam] = message;
  const LResult answer = record->procedure ? record->procedure(window, number, wparam, lparam) : 0;
  return answer != 0 ? answer : DefaultWindowProcedure(window, number, wparam, lparam);
}

WindowHandle WindowTable::Foreground() const {
  std::shared_lock lock(mutex_);
  return foreground_;
}

void WindowTable::SetForeground(WindowHandle window) {
  std::unique_lock lock(mutex_);
  foreground_ = window;
}

std::vector<ZEntry> WindowTable::ZOrder() const {
  std::shared_lock lock(mutex_);
  return z_order_;
}

void WindowTable::ChangeZOrder(const std::function<void(std::vector<ZEntry>&)>& change) {
  std::unique_lock lock(mutex_);
  change(z_order_);
}

bool WindowTable::AttachInput(std::uint32_t from_thread, std::uint32_t to_thread, bool attach) {
  std::unique_lock lock(mutex_);
  if (attach) {
    input_attachments_.emplace(from_thread, to_thread);
    return true;
  }
  return input_attachments_.erase({from_thread, to_thread}) > 0;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> WindowTable::InputAttachments() const {
  std::shared_lock lock(mutex_);
  return {input_attachments_.begin(), input_attachments_.end()};
}

std::optional<DesktopProcess> WindowTable::ProcessOf(std::uint32_t process_id) const {
  if (process_id != static_cast<std::uint32_t>(getpid())) return std::nullopt;
  DesktopProcess process;
  process.process_id = process_id;
  process.user_id = static_cast<std::uint32_t>(getuid());
  process.executable = OwnExecutable();
  std::shared_lock lock(mutex_);
  process.bitness = bitness_;
  return process;
}

void WindowTable::SetBitness(std::uint32_t bitness) {
  std::unique_lock lock(mutex_);
  bitness_ = bitness;
}

}  // namespace torven::platform::ui
