/*
 * Holds the records of this process's windows in one map under a shared mutex and, while the
 * process has a session desktop, mirrors them into that desktop's directory for other processes to
 * read. Reads try the map first and then the directory; a change reaches local windows only and is
 * published again before the lock is released. Z-order and foreground window come from the
 * directory while a desktop is current, and from the table's own members otherwise. Methods ending
 * in Locked expect the caller to hold the mutex, while window procedures run with it released.
 */
#include "platform/ui/window_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "platform/session.h"
#include "platform/thread.h"
#include "platform/ui/session_desktop.h"
#include "platform/ui/z_order.h"

namespace torven::platform::ui {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};

// A process outside the desktop, as the system shows it: its owner and
// program (unreadable for another user's process unless we are root).
std::optional<DesktopProcess> SystemProcess(std::uint32_t process_id) {
  const std::filesystem::path folder = "/proc/" + std::to_string(process_id);
  struct stat status {};
  // The owner of the /proc folder is the user the process runs as; a failed stat means there is no
  // such process to describe.
  if (process_id == 0 || stat(folder.c_str(), &status) != 0) return std::nullopt;
  DesktopProcess process;
  process.process_id = process_id;
  process.user_id = status.st_uid;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink(folder / "exe", error);
  // An unreadable link is not a failure: the process is still returned, with its executable left
  // unset.
  if (!error) process.executable = program.string();
  return process;
}

// The record as another process reads it from the directory.
WindowRecord RecordOf(PublishedWindow published) {
  WindowRecord record;
  record.info = std::move(published.info);
  record.process_id = published.process_id;
  record.control.items = std::move(published.items);
  record.control.selection = published.selection;
  record.control.text_limit = published.text_limit;
  record.last_active_popup = published.last_active_popup;
  record.control.list_view = std::move(published.list_view);
  return record;
}

}  // namespace

WindowTable& WindowTable::Get() {
  static auto* table = new WindowTable;  // outlives every thread's windows
  return *table;
}

// The desktop window is an ordinary entry in the map, so reads find it like any other window. Its
// thread id stays 0 and it is never published; methods that remove, list or subclass windows have
// to leave it out by its handle.
WindowTable::WindowTable() {
  WindowInfo desktop;
  desktop.class_name = u"#32769";
  desktop.style = kWsVisible;
  desktop.rect = kScreen;
  desktop.handle = desktop_;
  auto record = std::make_shared<WindowRecord>();
  record->info = std::move(desktop);
  record->queue = std::make_shared<ThreadQueue>(0);  // nobody pumps it
  windows_.emplace(desktop_, std::move(record));
}

// The caller holds the mutex exclusively, since the counter is written here.
Result<WindowHandle> WindowTable::NewHandleLocked(SessionDesktop* desktop) {
  // Handles stay 32-bit and are never reused; one a window of this process
  // holds from an earlier desktop is passed over.
  for (;;) {
    WindowHandle handle = 0;
    if (desktop != nullptr) {
      const Result<WindowHandle> given = desktop->Directory().NewHandle();
      if (!given) return given;
      handle = *given;
    } else {
      // Tested before the increment, so the counter stops at 0xFFFFFFFF instead of going past 32
      // bits.
      if (last_handle_ == std::numeric_limits<std::uint32_t>::max()) {
        return Result<WindowHandle>::Error(kErrorNotEnoughMemory);
      }
      handle = ++last_handle_;
    }
    // The local counter follows the highest handle seen from either source. With it at 40, a
    // directory handle of 50 moves it to 50 and the next local one is 51; a directory handle of 25
    // leaves it at 40.
    last_handle_ = std::max(last_handle_, handle);
    if (!windows_.contains(handle)) return handle;
  }
}

Result<WindowHandle> WindowTable::Add(WindowInfo info, std::shared_ptr<ThreadQueue> queue,
                                      WindowProcedure procedure, bool is_dialog) {
  // Holding this reference keeps the desktop alive for the whole call; the record itself keeps
  // only a weak one.
  const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current();
  try {
    auto record = std::make_shared<WindowRecord>();
    record->queue = std::move(queue);
    if (procedure) record->procedure = std::make_shared<const WindowProcedure>(std::move(procedure));
    record->desktop = desktop;
    if (is_dialog) record->dialog.emplace();
    std::unique_lock lock(mutex_);
    const Result<WindowHandle> handle = NewHandleLocked(desktop.get());
    if (!handle) return handle;
    info.handle = *handle;
    // The owning thread is the one the queue belongs to, which ties later per-thread removal to
    // that queue.
    info.thread_id = record->queue->ThreadId();
    record->process_id = CurrentProcessId();
    // Both answers are taken now because info is moved into the record just below.
    const bool top_level = IsTopLevel(info);
    const bool topmost = (info.ex_style & kWsExTopmost) != 0;
    record->info = std::move(info);
    if (desktop) {
      // Published before it enters the map, so a refused publication returns its error with no
      // local record left behind.
      const Status published = desktop->Directory().Publish(SessionDesktop::Publication(*record, record->process_id));
      if (!published) return Result<WindowHandle>::Error(published.error());
      if (top_level) {
        desktop->Directory().ChangeZOrder([&](std::vector<ZEntry>& order) { z_order::PlaceOnTop(order, *handle, topmost); });
      }
    } else if (top_level) {
      z_order_.reserve(z_order_.size() + 1);  // placing it below cannot fail
    }
    windows_.emplace(*handle, std::move(record));
    if (!desktop && top_level) z_order::PlaceOnTop(z_order_, *handle, topmost);
    return *handle;
  } catch (const std::bad_alloc&) {
    return Result<WindowHandle>::Error(kErrorNotEnoughMemory);
  }
}

// Goes to the desktop the record was added to, which need not be the current one. A record without
// a living desktop stays private to this process.
void WindowTable::PublishLocked(const WindowRecord& record) const {
  if (const std::shared_ptr<SessionDesktop> desktop = record.desktop.lock()) {
    (void)desktop->Directory().Publish(SessionDesktop::Publication(record, record.process_id));
  }
}

void WindowTable::WithdrawLocked(const WindowRecord& record) const {
  if (const std::shared_ptr<SessionDesktop> desktop = record.desktop.lock()) {
    desktop->Directory().Withdraw(record.info.handle);
  }
}

void WindowTable::Remove(WindowHandle window) {
  // Declared before the lock and therefore destroyed after it. Freeing a record can run
  // destructors of whatever its procedure captured, and one that called back into the table would
  // otherwise block on the mutex this thread holds.
  std::shared_ptr<WindowRecord> gone;  // freed outside the lock
  std::unique_lock lock(mutex_);
  if (window == desktop_) return;
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  gone = std::move(found->second);
  windows_.erase(found);
  WithdrawLocked(*gone);
  z_order::Remove(z_order_, window);
  if (foreground_ == window) foreground_ = 0;
}

void WindowTable::RemoveWindowsOfThread(std::uint32_t thread_id) {
  std::vector<std::shared_ptr<WindowRecord>> gone;
  std::unique_lock lock(mutex_);
  for (auto it = windows_.begin(); it != windows_.end();) {
    // The desktop's record has thread id 0, so the handle test keeps it even if 0 is passed.
    if (it->second->info.thread_id == thread_id && it->first != desktop_) {
      if (foreground_ == it->first) foreground_ = 0;
      z_order::Remove(z_order_, it->first);
      // Must come before the move on the next line, which empties the map's pointer.
      WithdrawLocked(*it->second);
      gone.push_back(std::move(it->second));
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  // A pair goes when the thread is at either end: ending thread 9 drops (7, 9) and (9, 12) but
  // keeps (7, 12).
  std::erase_if(input_attachments_,
                [&](const auto& pair) { return pair.first == thread_id || pair.second == thread_id; });
}

// The record passed to the callback is valid only during the call: it is either the live one under
// the shared lock or a temporary built from the directory.
bool WindowTable::Read(WindowHandle window, const std::function<void(const WindowRecord&)>& read) const {
  if (ReadLocal(window, read)) return true;
  const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current();
  if (!desktop) return false;
  std::optional<PublishedWindow> published = desktop->Directory().Read(window);
  if (!published) return false;
  read(RecordOf(std::move(*published)));
  return true;
}

// The callback runs under the shared lock, so it must not call back into the table; a change from
// inside it would deadlock.
bool WindowTable::ReadLocal(WindowHandle window, const std::function<void(const WindowRecord&)>& read) const {
  std::shared_lock lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return false;
  read(*found->second);
  return true;
}

// False for another process's window, even one that Read can find. The callback must leave the
// handle alone, as the map key and the later withdrawal depend on it.
bool WindowTable::Change(WindowHandle window, const std::function<void(WindowRecord&)>& change) {
  std::unique_lock lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return false;
  change(*found->second);
  // Publishing under the same lock makes the directory receive changes in the order they were
  // made.
  PublishLocked(*found->second);
  return true;
}

std::vector<WindowHandle> WindowTable::Select(const std::function<bool(const WindowInfo&)>& match) const {
  std::vector<WindowHandle> handles;
  const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current();
  if (desktop) {
    // Another process's windows as it publishes them; this process's own
    // from the table, which holds what it keeps back (a password).
    const std::uint32_t own = desktop->ProcessId();
    // Own windows are skipped here because the loop below adds them; otherwise each published one
    // would be listed twice.
    handles = desktop->Directory().Select(
        [&](const PublishedWindow& window) { return window.process_id != own && match(window.info); },
        SessionDirectory::Whose::kOtherProcesses);
  }
  std::shared_lock lock(mutex_);
  for (const auto& [handle, record] : windows_) {
    if (handle != desktop_ && match(record->info)) handles.push_back(handle);
  }
  // Merges the two sources into ascending handle order: 12 and 30 from the directory with 7 and 20
  // from the table give 7, 12, 20, 30.
  std::sort(handles.begin(), handles.end());
  return handles;
}

std::shared_ptr<ThreadQueue> WindowTable::QueueOf(WindowHandle window) const {
  std::shared_lock lock(mutex_);
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second->queue;
}

LResult WindowTable::CallProcedure(const Message& message) const {
  // This copy keeps the procedure alive while it runs, even if it destroys its own window or is
  // replaced by a subclass meanwhile.
  std::shared_ptr<const WindowProcedure> procedure;
  {
    std::shared_lock lock(mutex_);
    const auto found = windows_.find(message.window);
    if (found == windows_.end()) return 0;
    procedure = found->second->procedure;
  }
  // The procedure runs unlocked: it may create, change or destroy windows.
  // What it answers 0 to goes on to what every window does.
  const auto [window, number, wparam, lparam] = message;
  const LResult answer = procedure ? (*procedure)(window, number, wparam, lparam) : 0;
  return answer != 0 ? answer : DefaultWindowProcedure(window, number, wparam, lparam);
}

Result<WindowProcedure> WindowTable::ReplaceProcedure(WindowHandle window, WindowProcedure procedure) {
  try {
    // Allocated before the lock is taken, so running out of memory here leaves the old procedure
    // in place.
    auto replacement = std::make_shared<const WindowProcedure>(std::move(procedure));
    std::shared_ptr<const WindowProcedure> previous;
    {
      std::unique_lock lock(mutex_);
      const auto found = windows_.find(window);
      if (found == windows_.end() || window == desktop_)
        return Result<WindowProcedure>::Error(kErrorInvalidWindowHandle);
      if (found->second->info.thread_id != CurrentThreadId()) return Result<WindowProcedure>::Error(kErrorAccessDenied);
      previous = std::exchange(found->second->procedure, std::move(replacement));
    }
    // Returned as a copy, since a call in progress may still share the old one. A window that had
    // none gives an empty function, which the caller must test before calling.
    return previous ? *previous : WindowProcedure();
  } catch (const std::bad_alloc&) {
    return Result<WindowProcedure>::Error(kErrorNotEnoughMemory);
  }
}

WindowHandle WindowTable::Foreground() const {
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) return desktop->Directory().Foreground();
  std::shared_lock lock(mutex_);
  return foreground_;
}

void WindowTable::SetForeground(WindowHandle window) {
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) {
    desktop->Directory().SetForeground(window);
    return;
  }
  std::unique_lock lock(mutex_);
  foreground_ = window;
}

// Returns a copy, so the caller can walk it without a lock while the order goes on changing.
std::vector<ZEntry> WindowTable::ZOrder() const {
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) return desktop->Directory().ZOrder();
  std::shared_lock lock(mutex_);
  return z_order_;
}

// Reading and editing happen in one callback so that no other change slips in between. It runs
// under the exclusive lock in the local case and must not call the table.
void WindowTable::ChangeZOrder(const std::function<void(std::vector<ZEntry>&)>& change) {
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) {
    desktop->Directory().ChangeZOrder(change);
    return;
  }
  std::unique_lock lock(mutex_);
  change(z_order_);
}

bool WindowTable::AttachInput(std::uint32_t from_thread, std::uint32_t to_thread, bool attach) {
  std::unique_lock lock(mutex_);
  if (attach) {
    input_attachments_.emplace(from_thread, to_thread);
    return true;
  }
  // Pairs have a direction: detaching (7, 9) does not remove (9, 7), and answers false if (7, 9)
  // was not attached.
  return input_attachments_.erase({from_thread, to_thread}) > 0;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> WindowTable::InputAttachments() const {
  std::shared_lock lock(mutex_);
  return {input_attachments_.begin(), input_attachments_.end()};
}

// Takes no lock itself, because Bitness does. Only this process's own entry gets the table's
// bitness; a process the directory does not know falls back to what /proc tells.
std::optional<DesktopProcess> WindowTable::ProcessOf(std::uint32_t process_id) const {
  if (process_id == CurrentProcessId()) {
    std::optional<DesktopProcess> own = SystemProcess(process_id);
    if (own) own->bitness = Bitness();
    return own;
  }
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) {
    if (auto joined = desktop->Directory().Process(process_id)) return joined;
  }
  return SystemProcess(process_id);
}

void WindowTable::SetBitness(std::uint32_t bitness) {
  std::unique_lock lock(mutex_);
  bitness_ = bitness;
}

std::uint32_t WindowTable::Bitness() const {
  std::shared_lock lock(mutex_);
  return bitness_;
}

void WindowTable::PublishAll(const std::shared_ptr<SessionDesktop>& desktop) {
  std::unique_lock lock(mutex_);
  // Above every handle this process (or, forked, its parent) has held, so
  // none of its windows shares a handle with another process's.
  desktop->Directory().SkipHandlesThrough(last_handle_);
  std::vector<ZEntry> top_level;
  for (auto& [handle, record] : windows_) {
    if (handle == desktop_) continue;
    record->desktop = desktop;
    if (!desktop->Directory().Publish(SessionDesktop::Publication(*record, record->process_id))) {
      // With no desktop set, later changes and removal of this window skip the directory too.
      record->desktop.reset();  // kept to this process
      continue;
    }
    if (IsTopLevel(record->info)) top_level.push_back({handle, (record->info.ex_style & kWsExTopmost) != 0});
  }
  // Oldest first, so the newest ends on top, as they were made.
  desktop->Directory().ChangeZOrder([&](std::vector<ZEntry>& order) {
    // Each placement goes above the earlier ones in its band: handles 3, 5 and 8 with equal
    // topmost flags end with 8 highest.
    for (const ZEntry& entry : top_level) z_order::PlaceOnTop(order, entry.window, entry.topmost);
  });
}

// The last handle is deliberately not reset, since PublishAll uses it to skip handles the parent
// has held. Nothing is withdrawn from a directory here.
void WindowTable::ForgetInheritedWindows() {
  std::map<WindowHandle, std::shared_ptr<WindowRecord>> inherited;
  std::unique_lock lock(mutex_);
  inherited.swap(windows_);
  // The swap left the map empty, so the desktop's record is moved back at once; other methods
  // expect to find it.
  windows_.emplace(desktop_, std::move(inherited.at(desktop_)));
  z_order_.clear();
  foreground_ = 0;
  input_attachments_.clear();
  // Freed outside the lock: the records' procedures hold what they hold.
}

}  // namespace torven::platform::ui
