// Making, reading, changing and destroying windows.
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/thread.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

WindowTable& Table() { return WindowTable::Get(); }

Status ChangeInfo(WindowHandle window, const std::function<void(WindowInfo&)>& change) {
  const bool found = Table().Change(window, [&](WindowRecord& record) { change(record.info); });
  return found ? kSuccess : kErrorInvalidWindowHandle;
}

bool Names(WindowHandle window) { return window != 0 && IsWindow(window); }

// The window and everything that goes with it (children, owned windows),
// parents before what they hold.
std::vector<WindowHandle> DestructionOrder(WindowHandle window) {
  std::vector<WindowHandle> order{window};
  for (std::size_t next = 0; next < order.size(); ++next) {
    const WindowHandle holder = order[next];
    const auto held = Table().Select([&](const WindowInfo& info) {
      return info.parent == holder || (IsTopLevel(info) && info.owner == holder);
    });
    order.insert(order.end(), held.begin(), held.end());
  }
  return order;
}

// A destroyed active window hands activation to its owner, when the owner is
// the thread's too.
void ForgetActivation(WindowHandle window, WindowHandle owner) {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (queue->ActiveWindow() != window) return;
  const auto owner_info = GetWindowInfo(owner);
  const bool owner_ours = owner_info && owner_info->thread_id == queue->ThreadId() && IsTopLevel(*owner_info);
  queue->SetActiveWindow(owner_ours ? owner : 0);
}

}  // namespace

Result<WindowHandle> CreateWindow(const WindowSpec& spec, WindowProcedure procedure) {
  return CreateWindowOfKind(spec, std::move(procedure), false);
}

Result<WindowHandle> CreateWindowOfKind(const WindowSpec& spec, WindowProcedure procedure, bool is_dialog) {
  const bool child = (spec.style & kWsChild) != 0;
  if (child && spec.parent == 0) return Result<WindowHandle>::Error(kErrorInvalidParameter);
  if ((spec.parent != 0 && !Names(spec.parent)) || (spec.owner != 0 && !Names(spec.owner))) {
    return Result<WindowHandle>::Error(kErrorInvalidWindowHandle);
  }
  WindowInfo info;
  info.class_name = spec.class_name;
  info.text = spec.text;
  info.style = spec.style;
  info.ex_style = spec.ex_style;
  info.rect = spec.rect;
  info.parent = child ? spec.parent : 0;
  info.owner = child ? 0 : spec.owner;
  info.id = child ? spec.id : 0;
  if (!procedure) procedure = ClassProcedure(spec.class_name);
  Result<WindowHandle> handle = Table().Add(std::move(info), CurrentQueue(), std::move(procedure), is_dialog);
  if (handle) SendMessage(*handle, kWmCreate, 0, 0);
  return handle;
}

Status DestroyWindow(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info || window == Table().DesktopWindow()) return kErrorInvalidWindowHandle;
  if (info->thread_id != CurrentThreadId()) return kErrorAccessDenied;
  const std::vector<WindowHandle> order = DestructionOrder(window);
  for (const WindowHandle doomed : order) SendMessage(doomed, kWmDestroy, 0, 0);
  for (const WindowHandle doomed : order) {
    if (const auto queue = Table().QueueOf(doomed)) queue->ForgetWindow(doomed);
    Table().Remove(doomed);
  }
  ForgetActivation(window, info->owner);
  return kSuccess;
}

OwnedWindow::~OwnedWindow() {
  if (handle_ != 0) (void)DestroyWindow(handle_);
}

OwnedWindow::OwnedWindow(OwnedWindow&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& other) noexcept {
  if (this != &other) {
    if (handle_ != 0) (void)DestroyWindow(handle_);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

bool IsWindow(WindowHandle window) {
  return Table().Read(window, [](const WindowRecord&) {});
}

std::optional<WindowInfo> GetWindowInfo(WindowHandle window) {
  std::optional<WindowInfo> info;
  Table().Read(window, [&](const WindowRecord& record) { info = record.info; });
  return info;
}

std::optional<Rect> GetClientRect(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return std::nullopt;
  const int caption = (info->style & kWsCaption) == kWsCaption ? kCaptionHeight : 0;
  return Rect{0, 0, info->rect.Width(), std::max(0, info->rect.Height() - caption)};
}

std::optional<Rect> GetWindowRect(WindowHandle window) {
  auto info = GetWindowInfo(window);
  if (!info) return std::nullopt;
  Rect rect = info->rect;
  // A child's rectangle is in its parent's client area: walk up to the screen.
  while ((info->style & kWsChild) != 0 && (info = GetWindowInfo(info->parent))) {
    const int caption = (info->style & kWsCaption) == kWsCaption ? kCaptionHeight : 0;
    const int dx = info->rect.left;
    const int dy = info->rect.top + caption;
    rect = Rect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  return rect;
}

Status SetWindowText(WindowHandle window, std::u16string_view text) {
  const Status changed = ChangeInfo(window, [&](WindowInfo& info) { info.text = text; });
  if (changed) NotifyEditTextChanged(window);
  return changed;
}

Status SetWindowStyle(WindowHandle window, std::uint32_t style) {
  return ChangeInfo(window, [&](WindowInfo& info) { info.style = style; });
}

Status ShowWindow(WindowHandle window, bool show) {
  return ChangeInfo(window, [&](WindowInfo& info) { info.style = show ? info.style | kWsVisible : info.style & ~kWsVisible; });
}

Status EnableWindow(WindowHandle window, bool enable) {
  return ChangeInfo(window,
                    [&](WindowInfo& info) { info.style = enable ? info.style & ~kWsDisabled : info.style | kWsDisabled; });
}

Status SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int width, int height,
                    std::uint32_t flags) {
  return ChangeInfo(window, [&](WindowInfo& info) {
    if ((flags & kSwpNoMove) == 0) {
      info.rect = Rect{x, y, x + info.rect.Width(), y + info.rect.Height()};
    }
    if ((flags & kSwpNoSize) == 0) {
      info.rect.right = info.rect.left + std::max(0, width);
      info.rect.bottom = info.rect.top + std::max(0, height);
    }
    if ((flags & kSwpNoZOrder) == 0 && insert_after == kHwndTopmost) info.ex_style |= kWsExTopmost;
    if ((flags & kSwpNoZOrder) == 0 && insert_after == kHwndNoTopmost) info.ex_style &= ~kWsExTopmost;
    if ((flags & kSwpShowWindow) != 0) info.style |= kWsVisible;
    if ((flags & kSwpHideWindow) != 0) info.style &= ~kWsVisible;
  });
}

Status SetProp(WindowHandle window, std::u16string_view name, std::uintptr_t value) {
  return ChangeInfo(window, [&](WindowInfo& info) { info.properties[std::u16string(name)] = value; });
}

std::uintptr_t GetProp(WindowHandle window, std::u16string_view name) {
  std::uintptr_t value = 0;
  Table().Read(window, [&](const WindowRecord& record) {
    const auto found = record.info.properties.find(std::u16string(name));
    if (found != record.info.properties.end()) value = found->second;
  });
  return value;
}

std::uintptr_t RemoveProp(WindowHandle window, std::u16string_view name) {
  std::uintptr_t value = 0;
  (void)ChangeInfo(window, [&](WindowInfo& info) {
    const auto found = info.properties.find(std::u16string(name));
    if (found == info.properties.end()) return;
    value = found->second;
    info.properties.erase(found);
  });
  return value;
}

std::vector<WindowHandle> ChildWindows(WindowHandle parent) {
  if (parent == 0) return {};
  return Table().Select([&](const WindowInfo& info) { return (info.style & kWsChild) != 0 && info.parent == parent; });
}

WindowHandle GetDlgItem(WindowHandle dialog, std::uint32_t id) {
  for (const WindowHandle child : ChildWindows(dialog)) {
    const auto info = GetWindowInfo(child);
    if (info && info->id == id) return child;
  }
  return 0;
}

WindowHandle FindWindow(std::u16string_view class_name, std::u16string_view text) {
  const auto found = Table().Select([&](const WindowInfo& info) {
    return IsTopLevel(info) && (class_name.empty() || info.class_name == class_name) &&
           (text.empty() || info.text == text);
  });
  return found.empty() ? 0 : found.front();
}

}  // namespace torven::platform::ui
