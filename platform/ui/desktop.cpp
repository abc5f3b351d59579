// The desktop window, activation and the machine's broadcasts.
#include "platform/ui/desktop.h"

#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

WindowTable& Table() { return WindowTable::Get(); }

constexpr int kTaskBarHeight = 40;

std::optional<WindowInfo> TopLevelInfo(WindowHandle window) {
  auto info = GetWindowInfo(window);
  if (!info || !IsTopLevel(*info) || window == Table().DesktopWindow()) return std::nullopt;
  return info;
}

}  // namespace

WindowHandle GetDesktopWindow() { return Table().DesktopWindow(); }

Rect GetMonitorWorkArea(WindowHandle) {
  Rect work = GetWindowRect(GetDesktopWindow()).value_or(Rect{});
  work.bottom -= kTaskBarHeight;
  return work;
}

std::vector<WindowHandle> TopLevelWindows() {
  return Table().Select([](const WindowInfo& info) { return IsTopLevel(info); });
}

WindowHandle GetActiveWindow() {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const WindowHandle active = queue->ActiveWindow();
  return IsWindow(active) ? active : 0;
}

WindowHandle SetActiveWindow(WindowHandle window) {
  const auto info = TopLevelInfo(window);
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (!info || info->thread_id != queue->ThreadId()) return 0;
  const WindowHandle previous = GetActiveWindow();
  queue->SetActiveWindow(window);
  return previous;
}

WindowHandle SetFocus(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (!info || info->thread_id != queue->ThreadId()) return 0;
  const WindowHandle previous = GetFocus();
  queue->SetFocusWindow(window);
  return previous;
}

WindowHandle GetFocus() {
  const WindowHandle focus = CurrentQueue()->FocusWindow();
  return IsWindow(focus) ? focus : 0;
}

WindowHandle GetThreadFocus(std::uint32_t thread_id) {
  const std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  const WindowHandle focus = queue ? queue->FocusWindow() : 0;
  return IsWindow(focus) ? focus : 0;
}

WindowHandle GetForegroundWindow() {
  const WindowHandle foreground = Table().Foreground();
  return IsWindow(foreground) ? foreground : 0;
}

bool SetForegroundWindow(WindowHandle window) {
  const auto info = TopLevelInfo(window);
  if (!info) return false;
  Table().SetForeground(window);
  if (const auto queue = Table().QueueOf(window)) queue->SetActiveWindow(window);
  return true;
}

void InjectPowerBroadcast(WParam event) {
  for (const WindowHandle window : TopLevelWindows()) SendMessage(window, kWmPowerBroadcast, event, 0);
}

bool InjectQueryEndSession() {
  bool all_agree = true;
  for (const WindowHandle window : TopLevelWindows()) {
    if (SendMessage(window, kWmQueryEndSession, 0, 0) == 0) all_agree = false;
  }
  return all_agree;
}

}  // namespace torven::platform::ui
