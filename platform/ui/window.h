// Windows: what every window of the desktop has (class, text, styles,
// rectangle, parent or owner, control id, properties, owning thread) and
// the calls that make, change, find and destroy them.
//
// A window's state lives in the desktop's table, not with its owner: any
// thread reads it without a message to the owner, so a reader never waits
// on a busy owner. Its procedure runs on the owning thread only (see
// window_messages.h).
//
// Coordinates: a top-level window's rectangle is on the screen; a child's is
// in its parent's client area. A window with a caption keeps a caption strip
// of kCaptionHeight pixels above its client area; other windows are all
// client area.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The parent of message-only windows (HWND_MESSAGE): they are not top-level.
inline constexpr WindowHandle kHwndMessage = static_cast<WindowHandle>(-3);

// Window styles (the system's values).
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;  // a frame the person may resize
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;

inline constexpr int kCaptionHeight = 24;

// A window procedure: runs on the owning thread for each message delivered.
// A message it answers with 0 goes on to what every window does by default:
// answering the text messages kWmSetText (lParam a terminated text, or 0
// for none: becomes the window's text; answers 1), kWmGetText (wParam the
// buffer's size in characters with the terminator, lParam the buffer:
// copies what fits, terminated; answers the characters copied) and
// kWmGetTextLength.
using WindowProcedure = std::function<LResult(WindowHandle window, std::uint32_t message, WParam, LParam)>;

// What a new window is made of.
struct WindowSpec {
  std::u16string class_name;
  std::u16string text;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;
  WindowHandle parent = 0;  // for kWsChild windows
  WindowHandle owner = 0;   // for top-level windows
  std::uint32_t id = 0;     // a child's control id
};

// A consistent snapshot of a window's state.
struct WindowInfo {
  WindowHandle handle = 0;
  std::u16string class_name;
  std::u16string text;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;
  WindowHandle parent = 0;
  WindowHandle owner = 0;
  std::uint32_t id = 0;
  std::uint32_t thread_id = 0;
  std::map<std::u16string, std::uintptr_t> properties;

  bool Visible() const { return (style & kWsVisible) != 0; }
  bool Enabled() const { return (style & kWsDisabled) == 0; }
};

// Makes a window owned by the calling thread; kWmCreate reaches `procedure`
// before the call returns. Without a procedure the window takes its class's
// own (the controls' classes, see controls.h) or answers everything with 0.
// Fails with 1400 for a parent or owner that is not a window, 87 for a
// child without a parent, 8 when memory is short.
TORVEN_PLATFORM_API Result<WindowHandle> CreateWindow(const WindowSpec& spec, WindowProcedure procedure = {});

// SetWindowLongPtr(GWLP_WNDPROC), as a subclass takes over a window made
// by others (a dialog's control): the window's procedure becomes
// `procedure`, and the one it had is returned for the new one to pass on
// what it leaves. Its owning thread only (5 otherwise); 1400 for no window
// of this process, 87 for an empty procedure.
TORVEN_PLATFORM_API Result<WindowProcedure> SubclassWindow(WindowHandle window, WindowProcedure procedure);

// Destroys the window and its children (kWmDestroy reaches each, and their
// timers go); only the owning thread may (5 otherwise). 1400 for no window.
TORVEN_PLATFORM_API Status DestroyWindow(WindowHandle window);

// A window the calling thread owns, destroyed when the object goes.
class TORVEN_PLATFORM_API OwnedWindow {
 public:
  OwnedWindow() = default;
  explicit OwnedWindow(WindowHandle handle) : handle_(handle) {}
  ~OwnedWindow();
  OwnedWindow(OwnedWindow&& other) noexcept;
  OwnedWindow& operator=(OwnedWindow&& other) noexcept;

  WindowHandle Get() const { return handle_; }

 private:
  WindowHandle handle_ = 0;
};

TORVEN_PLATFORM_API bool IsWindow(WindowHandle window);
// The window's state now; nothing for no window.
TORVEN_PLATFORM_API std::optional<WindowInfo> GetWindowInfo(WindowHandle window);
// The window's rectangle on the screen; its client area from (0, 0).
TORVEN_PLATFORM_API std::optional<Rect> GetWindowRect(WindowHandle window);
TORVEN_PLATFORM_API std::optional<Rect> GetClientRect(WindowHandle window);

// Converts a point between the screen and the window's client area; false
// for no window.
TORVEN_PLATFORM_API bool ScreenToClient(WindowHandle window, Point& point);
TORVEN_PLATFORM_API bool ClientToScreen(WindowHandle window, Point& point);

// The window's owning thread id, and its process id in `*process_id` when
// given; 0 (and 0) for no window.
TORVEN_PLATFORM_API std::uint32_t GetWindowThreadProcessId(WindowHandle window, std::uint32_t* process_id);

// Changers; each fails with 1400 for no window. SetWindowText sends the
// window kWmSetText, so its procedure hears of it.
TORVEN_PLATFORM_API Status SetWindowText(WindowHandle window, std::u16string_view text);
TORVEN_PLATFORM_API Status SetWindowStyle(WindowHandle window, std::uint32_t style);
// Shows (true) or hides the window: kWsVisible.
TORVEN_PLATFORM_API Status ShowWindow(WindowHandle window, bool show);
// ShowWindow with the system's commands. kSwMinimize shows the window
// minimised (kWsMinimize); kSwRestore and kSwShowNormal show it at its
// size again; each change of size state sends kWmSize. A window of another
// process is minimised or restored by its owner (kWmSysCommand), the call
// returning once the owner has. 87 for another command, 1400 for no window.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwRestore = 9;
TORVEN_PLATFORM_API Status ShowWindow(WindowHandle window, int command);
// True for a minimised window.
TORVEN_PLATFORM_API bool IsIconic(WindowHandle window);
// Enables (true) or disables the window: kWsDisabled.
TORVEN_PLATFORM_API Status EnableWindow(WindowHandle window, bool enable);

// SetWindowPos: unless kSwpNoZOrder, a top-level window moves in the
// desktop's z-order (desktop.h): kHwndTop to the top of its band (its owned
// windows above it), kHwndBottom to the very bottom (leaving the topmost
// band), kHwndTopmost / kHwndNoTopmost into the topmost / normal band's top
// (setting or clearing kWsExTopmost), or below the window given (see
// z_order.h). Children keep their order. The flags pick what changes; a
// new size reaches the window as kWmSize.
inline constexpr WindowHandle kHwndTop = 0;
inline constexpr WindowHandle kHwndBottom = 1;
inline constexpr WindowHandle kHwndTopmost = static_cast<WindowHandle>(-1);
inline constexpr WindowHandle kHwndNoTopmost = static_cast<WindowHandle>(-2);
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;
TORVEN_PLATFORM_API Status SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int width,
                                        int height, std::uint32_t flags);

// Properties: named values kept with the window.
TORVEN_PLATFORM_API Status SetProp(WindowHandle window, std::u16string_view name, std::uintptr_t value);
// 0 when the window has no such property.
TORVEN_PLATFORM_API std::uintptr_t GetProp(WindowHandle window, std::u16string_view name);
// The value removed, or 0.
TORVEN_PLATFORM_API std::uintptr_t RemoveProp(WindowHandle window, std::u16string_view name);

// The direct children of `parent`, oldest first.
TORVEN_PLATFORM_API std::vector<WindowHandle> ChildWindows(WindowHandle parent);
// IsChild: true when `window` is a child of `parent` or of one of its
// children, at any depth.
TORVEN_PLATFORM_API bool IsChild(WindowHandle parent, WindowHandle window);
// The child of `dialog` with control id `id`; 0 when there is none.
TORVEN_PLATFORM_API WindowHandle GetDlgItem(WindowHandle dialog, std::uint32_t id);
// Calls `visit` for each child of `parent`, depth-first (a child, then its
// children), children in their sibling order; false from `visit` stops it.
// False when stopped.
TORVEN_PLATFORM_API bool EnumChildWindows(WindowHandle parent, const std::function<bool(WindowHandle)>& visit);

// The window after `child_after` (0: the first) among `parent`'s children
// whose class (ASCII case ignored) and text match (an empty view matches
// any). `parent` 0 or the desktop window: the top-level windows in z-order;
// kHwndMessage: the message-only windows. 0 when there is none.
TORVEN_PLATFORM_API WindowHandle FindWindowEx(WindowHandle parent, WindowHandle child_after,
                                              std::u16string_view class_name, std::u16string_view text);
// FindWindowEx(0, 0, class_name, text): the highest in z-order.
TORVEN_PLATFORM_API WindowHandle FindWindow(std::u16string_view class_name, std::u16string_view text);

// GetWindow: a window's relations. Siblings are the top-level windows in
// z-order, the children of one parent in their order, or the message-only
// windows. kGwChild gives the first child (of the desktop window: the
// top-level window on top). 0 when there is none or no window.
inline constexpr std::uint32_t kGwHwndFirst = 0;
inline constexpr std::uint32_t kGwHwndLast = 1;
inline constexpr std::uint32_t kGwHwndNext = 2;
inline constexpr std::uint32_t kGwHwndPrev = 3;
inline constexpr std::uint32_t kGwOwner = 4;
inline constexpr std::uint32_t kGwChild = 5;
TORVEN_PLATFORM_API WindowHandle GetWindow(WindowHandle window, std::uint32_t command);

// The window owned by `window` that was activated last, when it is still
// there and visible; `window` itself otherwise; 0 for no window.
TORVEN_PLATFORM_API WindowHandle GetLastActivePopup(WindowHandle window);

}  // namespace torven::platform::ui
