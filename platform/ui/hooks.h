// Window hooks: procedures a thread installs to see the messages sent to
// its windows before their window procedures do (WH_CALLWNDPROC). They run
// on the owning thread, newest hook first; each hook passes the message on
// with CallNextHookEx. A hook sees a copy of the message: what it writes
// into the record does not reach the window procedure.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

using HookHandle = std::uintptr_t;  // an HHOOK; 0 is none

inline constexpr int kWhCallWndProc = 4;
inline constexpr int kHcAction = 0;

// The record a call-window-procedure hook receives through lParam.
struct CallWndProcRecord {
  LParam lParam = 0;
  WParam wParam = 0;
  std::uint32_t message = 0;
  WindowHandle hwnd = 0;
};

// A hook procedure: `code` kHcAction; `wparam` non-zero when the calling
// thread sent the message; `lparam` the address of a CallWndProcRecord.
using HookProcedure = std::function<LResult(int code, WParam wparam, LParam lparam)>;

// SetWindowsHookEx for the thread `thread_id` (0: the calling thread). The
// caller removes the hook with UnhookWindowsHookEx. 87 for a kind other
// than kWhCallWndProc or an empty procedure, 1444 for a thread without a
// message queue.
[[nodiscard]] TORVEN_PLATFORM_API Result<HookHandle> SetWindowsHookEx(int kind, HookProcedure procedure,
                                                                      std::uint32_t thread_id);
// False for a hook that is not installed.
TORVEN_PLATFORM_API bool UnhookWindowsHookEx(HookHandle hook);
// Hands the message to the hook after `hook` in its thread's chain; 0 at
// the chain's end.
TORVEN_PLATFORM_API LResult CallNextHookEx(HookHandle hook, int code, WParam wparam, LParam lparam);

// Delivers a sent message on the window's own thread: the thread's hooks,
// then the window procedure. `sent_by_this_thread` as the hook's wParam.
LResult DeliverSentMessage(const Message& message, bool sent_by_this_thread);

}  // namespace torven::platform::ui
