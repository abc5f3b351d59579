// Modal dialogs: made from a template, run by their own message loop on the
// calling thread until EndDialog, then destroyed. While one runs, its owner
// (a window other than the desktop) is disabled, as a person cannot use it.
//
// EndDialog may come from any thread: the dialog's loop wakes, the dialog is
// hidden, and the first result given is the one DialogBoxParam returns.
//
// The loop takes a person's keys (keyboard.h) aimed at the dialog or any
// window inside it before they go on: first the accelerators of the
// dialogs on the way from that window up to the modal dialog, nearest
// first (SetDialogAccelerators), then the dialog keys (IsDialogMessage);
// what neither takes is translated into characters and dispatched. A child
// dialog (CreateDialogParam: a page on a tab control) has no loop and no
// dialog keys of its own, so it passes its keys on to the dialog it is in.
// A modal dialog shown while its thread has the foreground window takes
// the foreground, so the keys reach it, and gives it back when it ends.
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

// A dialog without a loop of its own, made from template `dialog_id`: with
// kWsChild in the template's style a child of `parent` at the template's
// place in its client area (a page); otherwise a top-level window owned by
// `parent` (0: none). kWmInitDialog (lParam `parameter`) reaches the
// procedure before it returns; it is shown then when the template says
// kWsVisible. It goes with its parent, or by DestroyWindow. 1814 for a set
// without the template, 1400 for a parent that is not a window, 87 for a
// child without a parent.
[[nodiscard]] TORVEN_PLATFORM_API Result<WindowHandle> CreateDialogParam(const ResourceSet& resources,
                                                                         std::uint32_t dialog_id, WindowHandle parent,
                                                                         DialogProcedure procedure, LParam parameter);
[[nodiscard]] TORVEN_PLATFORM_API Result<WindowHandle> CreateDialogIndirectParam(const DialogTemplate& dialog,
                                                                                 const ResourceSet& resources,
                                                                                 WindowHandle parent,
                                                                                 DialogProcedure procedure,
                                                                                 LParam parameter);

// The accelerator table the loop of the modal dialog `dialog` runs in
// translates for keys aimed at `dialog` or inside it, the command going to
// `dialog` (as a dialog loads its table when it is prepared); an empty
// table stops it. The table is copied. 1400 for a window not a dialog.
TORVEN_PLATFORM_API Status SetDialogAccelerators(WindowHandle dialog, const AcceleratorTable& table);

// The dialog keys, for a key going down aimed at `dialog` or a window inside
// it: Escape gives kWmCommand IDCANCEL (lParam the cancel button, if any)
// to the dialog, Enter presses its default button (kBsDefPushButton) or,
// without one, gives it IDOK the same way; nothing happens while the button
// concerned shows disabled. True when the message was one of these keys (it
// goes no further); false for anything else, which the caller translates
// and dispatches.
TORVEN_PLATFORM_API bool IsDialogMessage(WindowHandle dialog, const Message& message);

// What the modal loop of `dialog` does with a key before dispatching (see
// the top of this file); true when the key went no further.
bool TranslateDialogKeys(WindowHandle dialog, const Message& message);

// SetWindowLongPtr(dialog, DWLP_MSGRESULT, result): the answer to the
// message the dialog's procedure is handling, for answers such as FALSE that
// a procedure cannot return as "handled". 1400 for a window not a dialog.
TORVEN_PLATFORM_API Status SetDialogMessageResult(WindowHandle dialog, LResult result);

// Asks the modal dialog to end with `result`. 1400 for a window that is not
// a running dialog.
TORVEN_PLATFORM_API Status EndDialog(WindowHandle dialog, LResult result);

}  // namespace torven::platform::ui
