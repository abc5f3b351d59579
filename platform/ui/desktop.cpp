// The desktop window, activation and the machine's broadcasts.
#include "platform/ui/desktop.h"

#include <algorithm>
#include <atomic>

#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// What is kept here lives in three places: the window table (z-order, foreground, input
// attachments), the queue of a thread (active and focus window) and `pointer_position` below. A
// stored handle can outlive its window, so the getters for the active, focus and foreground window
// pass it through IsWindow and answer 0 for a stale one.
WindowTable& Table() { return WindowTable::Get(); }

constexpr int kTaskBarHeight = 40;

bool Contains(const Rect& rect, int x, int y) {
  // The right and bottom edges lie outside: a rect from 0 to 1920 holds x = 1919 but not 1920, so
  // two windows side by side never both claim a pixel.
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The visible window under (x, y) among `windows`, highest first; 0 for none.
WindowHandle VisibleAt(const std::vector<WindowHandle>& windows, int x, int y) {
  for (const WindowHandle window : windows) {
    const auto info = GetWindowInfo(window);
    const auto rect = GetWindowRect(window);
    // State and rectangle come from separate lookups, so both are checked: a window destroyed in
    // between is passed over.
    if (info && rect && info->Visible() && Contains(*rect, x, y)) return window;
  }
  return 0;
}

std::optional<WindowInfo> TopLevelInfo(WindowHandle window) {
  auto info = GetWindowInfo(window);
  // The desktop window is ruled out by its handle, so neither SetActiveWindow nor
  // SetForegroundWindow accepts it.
  if (!info || !IsTopLevel(*info) || window == Table().DesktopWindow()) return std::nullopt;
  return info;
}

// When the foreground moves to another process, the process that loses it
// hears so (kWmActivateApp, kWmActivate), and the one that gains it too.
void TellActivationMoved(WindowHandle previous, WindowHandle window) {
  std::uint32_t previous_process = 0;
  std::uint32_t process = 0;
  const std::uint32_t previous_thread = GetWindowThreadProcessId(previous, &previous_process);
  const std::uint32_t thread = GetWindowThreadProcessId(window, &process);
  // No messages go out when the foreground stays within one process, nor when no process was found
  // for the previous window.
  if (previous_process == 0 || previous_process == process) return;
  (void)SendNotifyMessage(previous, kWmActivateApp, 0, thread);
  (void)SendNotifyMessage(previous, kWmActivate, kWaInactive, static_cast<LParam>(window));
  (void)SendNotifyMessage(window, kWmActivateApp, 1, previous_thread);
  (void)SendNotifyMessage(window, kWmActivate, kWaActive, static_cast<LParam>(previous));
}

}  // namespace

WindowHandle GetDesktopWindow() { return Table().DesktopWindow(); }

Rect GetMonitorWorkArea(WindowHandle) {
  Rect work = GetWindowRect(GetDesktopWindow()).value_or(Rect{});
  // With the 1920 x 1080 desktop this leaves 1920 x 1040.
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
  // Another thread's window is refused before anything changes, so the queue keeps its active
  // window.
  if (!info || info->thread_id != queue->ThreadId()) return 0;
  // Must be read before the queue is overwritten below.
  const WindowHandle previous = GetActiveWindow();
  queue->SetActiveWindow(window);
  NoteActivated(window);
  return previous;
}

WindowHandle SetFocus(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  // Only the owning thread is checked, not the window's level, so a child window can take the
  // focus.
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
  // Taken before SetForeground replaces it, since TellActivationMoved needs the old window to find
  // the process that loses the foreground.
  const WindowHandle previous = Table().Foreground();
  Table().SetForeground(window);
  // Another process's window becomes the active window of its thread when
  // its owner hears kWmActivate (session_desktop.cpp).
  if (const auto queue = Table().QueueOf(window)) queue->SetActiveWindow(window);
  NoteActivated(window);
  TellActivationMoved(previous, window);
  return true;
}

bool EnumWindows(const std::function<bool(WindowHandle)>& visit) {
  for (const ZEntry& entry : Table().ZOrder()) {
    if (!visit(entry.window)) return false;
  }
  return true;
}

namespace {

// The pointer is the person's, one for the process: x in the high half,
// y in the low; kPointerUnmoved until the first move.
constexpr std::uint64_t kPointerUnmoved = ~std::uint64_t{0};
// Both coordinates share one atomic value, so a reader never pairs the x of one move with the y of
// another.
std::atomic<std::uint64_t> pointer_position{kPointerUnmoved};

Rect Screen() { return GetWindowRect(GetDesktopWindow()).value_or(Rect{}); }

}  // namespace

bool GetCursorPos(Point& point) {
  const std::uint64_t at = pointer_position.load();
  const Rect screen = Screen();
  // Before the first move, a 1920 x 1080 screen gives (960, 540).
  point = at == kPointerUnmoved ? Point{screen.Width() / 2, screen.Height() / 2}
                                : Point{static_cast<int>(at >> 32), static_cast<int>(at & 0xFFFFFFFF)};
  return true;
}

bool SetCursorPos(int x, int y) {
  const Rect screen = Screen();
  const auto on_screen = [](int value, int size) {
    // On a 1920 wide screen -5 becomes 0 and 2000 becomes 1919. The inner max keeps the upper
    // bound at 0 for an empty screen, as std::clamp needs bounds in order.
    return static_cast<std::uint32_t>(std::clamp(value, 0, std::max(size - 1, 0)));
  };
  // x is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is undefined.
  pointer_position.store((std::uint64_t{on_screen(x, screen.Width())} << 32) | on_screen(y, screen.Height()));
  return true;
}

WindowHandle WindowFromPoint(int x, int y) {
  std::vector<WindowHandle> top_level;
  for (const ZEntry& entry : Table().ZOrder()) top_level.push_back(entry.window);
  WindowHandle found = VisibleAt(top_level, x, y);
  if (found == 0) return Contains(GetWindowRect(GetDesktopWindow()).value_or(Rect{}), x, y) ? GetDesktopWindow() : 0;
  // A disabled child leaves the point to its parent.
  for (WindowHandle child; (child = VisibleAt(ChildWindows(found), x, y)) != 0;) {
    const auto info = GetWindowInfo(child);
    if (!info || !info->Enabled()) break;
    // The next pass searches the children of this window, so the loop goes one level deeper each
    // time until no visible child holds the point.
    found = child;
  }
  return found;
}

bool AttachThreadInput(std::uint32_t from_thread, std::uint32_t to_thread, bool attach) {
  if (from_thread == to_thread || !QueueOfThread(from_thread) || !QueueOfThread(to_thread)) return false;
  return Table().AttachInput(from_thread, to_thread, attach);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> AttachedThreadInputs() { return Table().InputAttachments(); }

Status DeclareProcessBitness(std::uint32_t bitness) {
  if (bitness != 32 && bitness != 64) return kErrorInvalidParameter;
  Table().SetBitness(bitness);
  return kSuccess;
}

void InjectPowerBroadcast(WParam event) { SendMessage(kHwndBroadcast, kWmPowerBroadcast, event, 0); }

bool InjectQueryEndSession() {
  bool all_agree = true;
  for (const WindowHandle window : TopLevelWindows()) {
    // A refusal does not end the loop, so the windows after it are still asked.
    if (SendMessage(window, kWmQueryEndSession, 0, 0) == 0) all_agree = false;
  }
  return all_agree;
}

}  // namespace torven::platform::ui
