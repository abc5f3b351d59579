// Driving windows as a person would: a dialog shown on a thread of its own
// (as the program showing it would), windows found by id or text, buttons
// pressed, texts and states read back. Every wait here is for the window
// system to catch up, never for time to pass: tests move time with a
// FakeClock.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

// How long (on the injectable clock) the driver lets a thread take to
// settle before it gives up.
inline constexpr std::uint32_t kDriverPatienceMs = 30000;

// Runs `show` (code that shows a modal dialog and returns its result) on a
// new thread. The object joins the thread when it goes.
class TORVEN_PLATFORM_API DialogThread {
 public:
  explicit DialogThread(std::function<LResult()> show);
  ~DialogThread();
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;

  std::uint32_t ThreadId() const { return thread_id_; }

  // Waits until the thread sits idle in a message loop and returns its
  // newest visible top-level window; 0 when the thread ended first or never
  // settled.
  WindowHandle WaitForWindow();
  // Waits until the thread has handled all that reached it; false when it
  // has ended or never settled.
  bool Settle();
  // Waits for `show` to return and gives its result.
  LResult Result();

 private:
  std::future<LResult> result_;
  std::thread thread_;
  std::uint32_t thread_id_ = 0;
};

// Waits until a visible top-level window that `match`es is there and its
// thread has handled all that reached it (a box shown from a thread the
// test did not start, such as a dialog's worker), and returns the newest
// such window; 0 when none came within kDriverPatienceMs of real time.
TORVEN_PLATFORM_API WindowHandle WaitForTopLevelWindow(const std::function<bool(const WindowInfo&)>& match);

// Waits until no visible top-level window `match`es (a dialog the program
// has ended): true, or false when one still did after kDriverPatienceMs of
// real time.
TORVEN_PLATFORM_API bool WaitForNoTopLevelWindow(const std::function<bool(const WindowInfo&)>& match);

// The child of `parent` with that id / with exactly that text; 0 if none.
TORVEN_PLATFORM_API WindowHandle FindControl(WindowHandle parent, std::uint32_t id);
TORVEN_PLATFORM_API WindowHandle FindControlByText(WindowHandle parent, std::u16string_view text);

// Presses a button as a person would: only a visible, enabled button can
// be pressed (5 otherwise, 1400 for no window); returns once the button's
// owner has handled the press.
TORVEN_PLATFORM_API Status Press(WindowHandle button);

// Press, without waiting for the owner to handle it: for a press that
// opens a modal box, which waits for the person in turn.
TORVEN_PLATFORM_API Status PostPress(WindowHandle button);

// Types `text` into an edit as a person would: selects what it holds and
// types over it, character by character (its limit applies). 5 for an edit
// that is hidden or disabled or a window that is no edit, 1400 for no
// window.
TORVEN_PLATFORM_API Status Type(WindowHandle edit, std::u16string_view text);

// A person presses virtual key `key` with `modifiers` held (keyboard.h's
// PressKey: a hot key first, else the foreground window's thread) and the
// call returns once the thread that got it has handled it (at once when
// that is the calling thread). PressKeysIn
// first brings `window`'s top-level window to the front and puts the
// keyboard focus on `window`, as a person clicking it would (a window of
// another process keeps the focus its owner gave). 87 for a key
// or modifiers out of range, 1400 for no window (or, for PressKeys, no
// hot key and nothing in front).
TORVEN_PLATFORM_API Status PressKeys(std::uint32_t modifiers, std::uint32_t key);
TORVEN_PLATFORM_API Status PressKeysIn(WindowHandle window, std::uint32_t modifiers, std::uint32_t key);

// Picks item `index` of a drop-down list or a tab control as a person
// would: the control's parent hears of it as from a click. 5 for a control
// hidden or disabled, no list control, an item outside the list or a pick
// the parent refused; 1400 for no window.
TORVEN_PLATFORM_API Status Pick(WindowHandle list, int index);

// A list view ("SysListView32") as a person uses it. SelectRows clicks the
// first row and Ctrl-clicks the rest (so a row given twice ends unselected;
// a single-selection list keeps the last); RightClickRow clicks with the
// right button. ClickHeader clicks a column's header, DragDivider drags
// the column's right divider to `width`, DoubleClickDivider double-clicks
// it. Each returns once the list and its owner have handled the step. 5 for
// a list hidden or disabled, no list view, a row or column outside it or a
// step the list refused; 87 for no rows; 1400 for no window.
TORVEN_PLATFORM_API Status SelectRows(WindowHandle list, const std::vector<int>& rows);
TORVEN_PLATFORM_API Status RightClickRow(WindowHandle list, int row);
TORVEN_PLATFORM_API Status ClickHeader(WindowHandle list, int column);
TORVEN_PLATFORM_API Status DragDivider(WindowHandle list, int column, int width);
TORVEN_PLATFORM_API Status DoubleClickDivider(WindowHandle list, int column);
// Chooses the Close item of the window's system menu as a person would:
// only an enabled item can be chosen (5 otherwise, 1400 for no window);
// returns once the window has handled it.
TORVEN_PLATFORM_API Status ChooseCloseItem(WindowHandle window);

// The window's text; empty for no window.
TORVEN_PLATFORM_API std::u16string TextOf(WindowHandle window);
// True when the window and all its parents are visible.
TORVEN_PLATFORM_API bool IsShown(WindowHandle window);

}  // namespace torven::platform::ui
