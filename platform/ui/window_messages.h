// Window messages of the headless window system (see the UI design note):
// message numbers, registered messages, and the per-thread message queues.
//
// Every thread that owns a window has a queue. PostMessage queues a message
// for the window's thread and returns at once. SendMessage runs the window
// procedure: at once on the owner's thread, or, from another thread, by
// handing the message to the owner and waiting until the owner pumps it
// (GetMessage, PeekMessage, or a SendMessage of its own), while answering
// the messages sent to the waiting thread meanwhile, so two threads sending
// to each other do not deadlock. A thread that ends answers what was still
// sent to it with 0 and destroys the windows it owned.
//
// A window of another process of the session gets its messages the same
// way, over the session desktop's link (session_desktop.h): the text
// messages carry their text, and a message whose parameter points into the
// sender's memory does not cross. A process that ends answers 0 at once.
//
// RegisterWindowMessage gives every distinct name (compared without regard
// to ASCII case) its own number in 0xC000..0xFFFF for the whole session;
// the same name always gets the same number.
//
// Handles are 32-bit values, unique in the session and never reused, so a
// stale handle finds no window rather than another one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::ui {

using WindowHandle = std::uintptr_t;  // an HWND; 0 is no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;
inline constexpr Win32Error kErrorInvalidWindowHandle = 1400;
inline constexpr Win32Error kErrorInvalidThreadId = 1444;

// The message numbers our windows exchange (the system's own values).
inline constexpr std::uint32_t kWmNull = 0x0000;
inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmSetText = 0x000C;
inline constexpr std::uint32_t kWmGetText = 0x000D;
inline constexpr std::uint32_t kWmGetTextLength = 0x000E;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQueryEndSession = 0x0011;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmEndSession = 0x0016;
inline constexpr std::uint32_t kWmShowWindow = 0x0018;
inline constexpr std::uint32_t kWmActivateApp = 0x001C;
inline constexpr std::uint32_t kWmNotify = 0x004E;
inline constexpr std::uint32_t kWmGetIcon = 0x007F;
inline constexpr std::uint32_t kWmSetIcon = 0x0080;
inline constexpr std::uint32_t kWmInitDialog = 0x0110;
inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmChar = 0x0102;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmSysChar = 0x0106;
inline constexpr std::uint32_t kWmPowerBroadcast = 0x0218;
inline constexpr std::uint32_t kWmUser = 0x0400;

// wParam of kWmPowerBroadcast.
inline constexpr WParam kPbtQuerySuspend = 0;
inline constexpr WParam kPbtQueryStandby = 1;
inline constexpr WParam kPbtSuspend = 4;
inline constexpr WParam kPbtStandby = 5;
// A window's answer refusing a power query (BROADCAST_QUERY_DENY).
inline constexpr LResult kBroadcastQueryDeny = 0x424D5144;

// kWmActivate's wParam (low word): the window loses or gains activation.
inline constexpr WParam kWaInactive = 0;
inline constexpr WParam kWaActive = 1;

// kWmSysCommand's wParam (its low four bits are the system's own): the
// system menu's Minimize, Close and Restore items; the default procedure
// minimises and restores.
inline constexpr WParam kScMinimize = 0xF020;
inline constexpr WParam kScClose = 0xF060;
inline constexpr WParam kScRestore = 0xF120;

// kWmSize's wParam; its lParam holds the client width (low word) and height.
inline constexpr WParam kSizeRestored = 0;
inline constexpr WParam kSizeMinimized = 1;
constexpr std::uint32_t SizeWidth(LParam lparam) { return static_cast<std::uint32_t>(lparam & 0xFFFF); }
constexpr std::uint32_t SizeHeight(LParam lparam) { return static_cast<std::uint32_t>((lparam >> 16) & 0xFFFF); }

// kWmSetIcon's and kWmGetIcon's wParam. kWmSetIcon: lParam the HICON (0
// takes it away); both answer the icon the window had.
inline constexpr WParam kIconSmall = 0;
inline constexpr WParam kIconBig = 1;

// kWmCommand's wParam: control id in the low word, notification code above.
constexpr WParam MakeCommandWParam(std::uint32_t id, std::uint32_t code) {
  return static_cast<WParam>((id & 0xFFFF) | ((code & 0xFFFF) << 16));
}
constexpr std::uint32_t CommandId(WParam wparam) { return static_cast<std::uint32_t>(wparam & 0xFFFF); }
constexpr std::uint32_t CommandCode(WParam wparam) { return static_cast<std::uint32_t>((wparam >> 16) & 0xFFFF); }

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

// The number of the message named `name`; 0 for an empty name, or once all
// 16,384 numbers are taken.
TORVEN_PLATFORM_API std::uint32_t RegisterWindowMessage(std::string_view name);

// Queues `message` for `window`. 1400 when there is no such window.
TORVEN_PLATFORM_API Status PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

// Queues a message without a window for the thread `thread_id` (it must
// have a queue: 1444 otherwise).
TORVEN_PLATFORM_API Status PostThreadMessage(std::uint32_t thread_id, std::uint32_t message, WParam wparam,
                                             LParam lparam);

// Runs `window`'s procedure with the message and returns its answer (see
// the top of this file); 0 when there is no such window or its owner ended
// before answering.
TORVEN_PLATFORM_API LResult SendMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

// The window that stands for every top-level window of the desktop
// (message-only windows not included) in PostMessage, SendMessage (which then
// answers 0), SendNotifyMessage and SendMessageTimeout.
inline constexpr WindowHandle kHwndBroadcast = 0xFFFF;

// SendMessage without waiting for the answer: at once on the window's own
// thread, else queued as sent for its thread. 1400 when there is no such
// window.
TORVEN_PLATFORM_API Status SendNotifyMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

// SendMessageTimeout's flags. kSmtoBlock: the caller answers nothing sent
// to it while it waits. kSmtoAbortIfHung: a window whose thread is hung
// (kHungAfterMs without asking for a message, and not waiting for one now)
// fails at once.
inline constexpr std::uint32_t kSmtoNormal = 0x0000;
inline constexpr std::uint32_t kSmtoBlock = 0x0001;
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;
inline constexpr std::uint32_t kHungAfterMs = 5000;

// SendMessage that gives up after `timeout_ms` on the injectable clock.
// Nonzero when the window answered (its answer in `*result`, when given);
// 0 otherwise, with LastWin32Error() 1460 for a time-out or a hung thread,
// 1400 for no window. A late answer is dropped.
TORVEN_PLATFORM_API LResult SendMessageTimeout(WindowHandle window, std::uint32_t message, WParam wparam,
                                               LParam lparam, std::uint32_t flags, std::uint32_t timeout_ms,
                                               LResult* result);

// The calling thread's loop. GetMessage waits for the next message (sent
// messages are answered meanwhile; timers that are due come as kWmTimer when
// nothing else is queued); false once it takes kWmQuit. PeekMessage takes
// the next message without waiting, or nothing.
TORVEN_PLATFORM_API bool GetMessage(Message& message);
TORVEN_PLATFORM_API std::optional<Message> PeekMessage();
// Hands a message taken from the queue to its window's procedure.
TORVEN_PLATFORM_API LResult DispatchMessage(const Message& message);
// Makes the calling thread's GetMessage return false (with `exit_code` as
// the kWmQuit wParam) once its queue is empty.
TORVEN_PLATFORM_API void PostQuitMessage(int exit_code);

// Waits until the thread `thread_id` sits in GetMessage with nothing to
// handle: no message queued or sent and no timer due on the current clock.
// True when it does within `timeout_ms` (on the injectable clock), false
// when it never had a queue or the time passed first. Tests use it to let a
// dialog's thread catch up with what they did.
TORVEN_PLATFORM_API bool WaitForInputIdle(std::uint32_t thread_id, std::uint32_t timeout_ms);

class ThreadQueue;

// A message-only window (a child of HWND_MESSAGE): no procedure, only a
// queue of its own that any thread may read. Destroying the object destroys
// the window; messages still queued go with it.
class TORVEN_PLATFORM_API MessageWindow final {
 public:
  // The caller owns the window. Fails with 8 when memory is short.
  static Result<std::unique_ptr<MessageWindow>> Create();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle Handle() const { return handle_; }

  // PeekMessage with PM_REMOVE: takes the oldest queued message; nothing
  // when the queue is empty.
  std::optional<Message> PeekMessage();
  // GetMessage: takes the oldest queued message, waiting without time-out
  // until one is posted.
  Message GetMessage();

 private:
  MessageWindow(WindowHandle handle, std::shared_ptr<ThreadQueue> queue);

  const WindowHandle handle_;
  const std::shared_ptr<ThreadQueue> queue_;
};

}  // namespace torven::platform::ui
