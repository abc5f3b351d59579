/*
 * Finds windows, waits for them and operates them by sending the messages a person's click or key
 * would cause, with refusals reported as status codes. A step on a control first checks that it
 * has the right class, is enabled and is shown with all its parents. It then sends a message,
 * which returns after the owner has handled it, or posts one when the press may open a modal box.
 * DialogThread keeps a modal call on its own thread while the caller finds and drives the dialog.
 * The dialog must be ended before Result or the destructor can finish, as both join that thread.
 */
#include "platform/ui/ui_driver.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/desktop.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

DialogThread::DialogThread(std::function<LResult()> show) {
  // Two futures leave the thread at different times: its id before `show` runs, and the result
  // after `show` returns.
  std::promise<std::uint32_t> started;
  std::future<std::uint32_t> thread_id = started.get_future();
  std::packaged_task<LResult()> task(std::move(show));
  result_ = task.get_future();
  thread_ = std::thread([task = std::move(task), started = std::move(started)]() mutable {
    (void)PeekMessage();  // the queue exists before anyone waits on it
    // The id must go out before the task runs, because `show` blocks while its dialog is open and
    // the constructor is waiting for the id.
    started.set_value(CurrentThreadId());
    // An exception thrown by `show` is kept in the task's future and comes out of Result, not out
    // of the thread.
    task();
  });
  thread_id_ = thread_id.get();
}

DialogThread::~DialogThread() {
  // Result may have joined already, and joining a thread twice is an error.
  if (thread_.joinable()) thread_.join();
}

bool DialogThread::Settle() { return WaitForInputIdle(thread_id_, kDriverPatienceMs); }

WindowHandle DialogThread::WaitForWindow() {
  if (!Settle()) return 0;
  WindowHandle newest = 0;
  // The last match in the list wins. A window can go between the listing and the read, so each
  // one's info is checked.
  for (const WindowHandle window : TopLevelWindows()) {
    const auto info = GetWindowInfo(window);
    if (info && info->thread_id == thread_id_ && info->Visible()) newest = window;
  }
  return newest;
}

LResult DialogThread::Result() {
  if (thread_.joinable()) thread_.join();
  // Taking the value empties the future, so Result can be called only once.
  return result_.get();
}

namespace {

// The window's thread has handled what reached it: a thread of this process
// sits idle in its loop; another process's has answered a message sent
// after all that came before.
bool Settled(WindowHandle window) {
  // A handle that names no window is never settled, so WaitForTopLevelWindow can pass 0 when
  // nothing matched.
  const auto info = GetWindowInfo(window);
  if (!info) return false;
  if (WindowTable::Get().QueueOf(window)) return WaitForInputIdle(info->thread_id, kDriverPatienceMs);
  // kWmNull asks for nothing; its answer alone shows that the thread is taking messages, and a
  // timeout gives 0.
  return SendMessageTimeout(window, kWmNull, 0, 0, kSmtoNormal, kDriverPatienceMs, nullptr) != 0;
}

}  // namespace

WindowHandle WaitForTopLevelWindow(const std::function<bool(const WindowInfo&)>& match) {
  // The limit uses the steady clock, so it still runs out in a test whose FakeClock stands still.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDriverPatienceMs);
  do {
    WindowHandle newest = 0;
    for (const WindowHandle window : TopLevelWindows()) {
      const auto info = GetWindowInfo(window);
      if (info && info->Visible() && match(*info)) newest = window;
    }
    // Visibility is checked again after settling, because the thread may have hidden or destroyed
    // the window meanwhile. In that case the search starts over.
    if (Settled(newest) && IsShown(newest)) return newest;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window is still to come
  } while (std::chrono::steady_clock::now() < give_up);
  return 0;
}

bool WaitForNoTopLevelWindow(const std::function<bool(const WindowInfo&)>& match) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDriverPatienceMs);
  do {
    const std::vector<WindowHandle> windows = TopLevelWindows();
    // A window destroyed between the listing and the read counts as gone, and an empty list
    // succeeds at once.
    if (std::none_of(windows.begin(), windows.end(), [&](WindowHandle window) {
          const auto info = GetWindowInfo(window);
          return info && info->Visible() && match(*info);
        })) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window is still to go
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

WindowHandle FindControl(WindowHandle parent, std::uint32_t id) { return GetDlgItem(parent, id); }

WindowHandle FindControlByText(WindowHandle parent, std::u16string_view text) {
  // Only direct children are searched, and the first with the text wins.
  for (const WindowHandle child : ChildWindows(parent)) {
    if (TextOf(child) == text) return child;
  }
  return 0;
}

Status Press(WindowHandle button) {
  const auto info = GetWindowInfo(button);
  if (!info) return kErrorInvalidWindowHandle;
  if (!text::EqualsIgnoringAsciiCase(info->class_name, kButtonClass) || !info->Enabled() || !IsShown(button)) return kErrorAccessDenied;
  // This returns when the handler does, so a button that opens a modal box would hold the caller
  // until the box ends; PostPress is for those.
  SendMessage(button, kBmClick, 0, 0);
  return kSuccess;
}

namespace {

// A control a person can reach: `class_name`, shown and enabled.
Status Reachable(WindowHandle control, std::initializer_list<std::u16string_view> classes) {
  const auto info = GetWindowInfo(control);
  if (!info) return kErrorInvalidWindowHandle;
  const bool known = std::any_of(classes.begin(), classes.end(), [&](std::u16string_view name) {
    return text::EqualsIgnoringAsciiCase(info->class_name, name);
  });
  if (!known || !info->Enabled() || !IsShown(control)) return kErrorAccessDenied;
  return kSuccess;
}

}  // namespace

Status PostPress(WindowHandle button) {
  if (const Status reachable = Reachable(button, {kButtonClass}); !reachable) return reachable;
  // Success means the press was queued, not that the button has acted on it.
  return PostMessage(button, kBmClick, 0, 0);
}

Status Type(WindowHandle edit, std::u16string_view text) {
  if (const Status reachable = Reachable(edit, {kEditClass}); !reachable) return reachable;
  // The range 0 to -1 selects the whole text, so the first character typed replaces it.
  SendMessage(edit, kEmSetSel, 0, -1);
  // Each UTF-16 unit is its own message, so a character outside the basic plane arrives as two.
  for (const char16_t typed : text) SendMessage(edit, kWmChar, typed, 0);
  return kSuccess;
}

Status PressKeys(std::uint32_t modifiers, std::uint32_t key) {
  const Result<WindowHandle> reached = PressKey(modifiers, key);
  if (!reached) return reached.error();
  // The calling thread handles its own keys when it next takes messages.
  if (GetWindowThreadProcessId(*reached, nullptr) != CurrentThreadId()) (void)Settled(*reached);
  return kSuccess;
}

Status PressKeysIn(WindowHandle window, std::uint32_t modifiers, std::uint32_t key) {
  auto top = GetWindowInfo(window);
  if (!top) return kErrorInvalidWindowHandle;
  // Climbs to the top-level window; `top` ends up empty if a parent on the way no longer exists.
  while (!IsTopLevel(*top) && (top = GetWindowInfo(top->parent))) {
  }
  if (!top || !SetForegroundWindow(top->handle)) return kErrorInvalidWindowHandle;
  // Focus is set before the key is pressed, and only where the window's queue belongs to this
  // process.
  if (const auto queue = WindowTable::Get().QueueOf(window)) queue->SetFocusWindow(window);
  return PressKeys(modifiers, key);
}

Status Pick(WindowHandle list, int index) {
  if (const Status reachable = Reachable(list, {kComboBoxClass, kTabControlClass}); !reachable) return reachable;
  const LResult picked = SendMessage(list, PersonPicksMessage(), static_cast<WParam>(index), 0);
  return picked != 0 ? kSuccess : kErrorAccessDenied;
}

namespace {

// Sends a person's step to a list view that a person can reach.
Status StepOnList(WindowHandle list, std::uint32_t message, int index, LParam detail) {
  if (const Status reachable = Reachable(list, {kListViewClass}); !reachable) return reachable;
  const LResult done = SendMessage(list, message, static_cast<WParam>(static_cast<std::intptr_t>(index)), detail);
  return done != 0 ? kSuccess : kErrorAccessDenied;
}

}  // namespace

Status SelectRows(WindowHandle list, const std::vector<int>& rows) {
  if (!IsWindow(list)) return kErrorInvalidWindowHandle;
  if (rows.empty()) return kErrorInvalidParameter;
  // The plain first click starts a new selection and each Ctrl-click toggles a row: rows 2, 5, 2
  // leave only 5 selected. A refused click ends the loop, with the earlier clicks still in effect.
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const LParam flags = at == 0 ? 0 : kRowClickControl;
    if (const Status clicked = StepOnList(list, ListViewRowClickMessage(), rows[at], flags); !clicked) return clicked;
  }
  return kSuccess;
}

Status RightClickRow(WindowHandle list, int row) {
  return StepOnList(list, ListViewRowClickMessage(), row, kRowClickRight);
}

Status ClickHeader(WindowHandle list, int column) {
  return StepOnList(list, ListViewHeaderClickMessage(), column, 0);
}

Status DragDivider(WindowHandle list, int column, int width) {
  return StepOnList(list, ListViewDividerDragMessage(), column, width);
}

Status DoubleClickDivider(WindowHandle list, int column) {
  return StepOnList(list, ListViewDividerDoubleClickMessage(), column, 0);
}

Status ChooseCloseItem(WindowHandle window) {
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  if (CloseItemState(window) != kMfEnabled) return kErrorAccessDenied;
  SendMessage(window, kWmSysCommand, kScClose, 0);
  return kSuccess;
}

std::u16string TextOf(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  return info ? info->text : std::u16string();
}

bool IsShown(WindowHandle window) {
  // The climb stops at the first window without kWsChild, so an owner's visibility does not count.
  // A visible button in a hidden panel is not shown, nor is a child whose parent is gone.
  for (auto info = GetWindowInfo(window); info; info = GetWindowInfo(info->parent)) {
    if (!info->Visible()) return false;
    if ((info->style & kWsChild) == 0) return true;
  }
  return false;
}

}  // namespace torven::platform::ui
