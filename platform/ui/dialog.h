// Modal dialogs: made from a template, run by their own message loop on the
// calling thread until EndDialog, then destroyed. While one runs, its owner
// (a window other than the desktop) is disabled, as a person cannot use it.
//
// EndDialog may come from any thread: the dialog's loop wakes, the dialog is
// hidden, and the first result given is the one DialogBoxParam returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

inline constexpr std::u16string_view kDialogClass = u"#32770";
inline constexpr std::uint32_t kDsModalFrame = 0x0080;
// What DialogBoxParam returns when the dialog cannot be made.
inline constexpr LResult kDialogFailed = -1;

// A dialog procedure: runs on the dialog's thread for each message; nonzero
// when it handled the message, and that value is the message's answer
// unless the procedure set one with SetDialogMessageResult. kWmInitDialog's
// lParam is the dialog's parameter. What it leaves unhandled gets the
// dialog's own handling: a close (kWmClose, or the system menu's Close item
// while it is enabled) asks for IDCANCEL (kWmCommand), the session may end.
using DialogProcedure = std::function<LResult(WindowHandle dialog, std::uint32_t message, WParam, LParam)>;

// Runs dialog `dialog_id` of `resources` owned by `owner` (0, the desktop
// window or any window) and returns the result given to EndDialog;
// kDialogFailed when the set has no such dialog, the owner is not a window
// or the windows cannot be made.
TORVEN_PLATFORM_API LResult DialogBoxParam(const ResourceSet& resources, std::uint32_t dialog_id,
                                           WindowHandle owner, DialogProcedure procedure, LParam parameter);
// The same from a template of one's own (pictures are loaded from `resources`).
TORVEN_PLATFORM_API LResult DialogBoxIndirectParam(const DialogTemplate& dialog, const ResourceSet& resources,
                                                   WindowHandle owner, DialogProcedure procedure,
                                                   LParam parameter);

// SetWindowLongPtr(dialog, DWLP_MSGRESULT, result): the answer to the
// message the dialog's procedure is handling, for answers such as FALSE that
// a procedure cannot return as "handled". 1400 for a window not a dialog.
TORVEN_PLATFORM_API Status SetDialogMessageResult(WindowHandle dialog, LResult result);

// Asks the modal dialog to end with `result`. 1400 for a window that is not
// a running dialog.
TORVEN_PLATFORM_API Status EndDialog(WindowHandle dialog, LResult result);

}  // namespace torven::platform::ui
