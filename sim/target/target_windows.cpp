/*
 * Builds real windows from a TargetLayout and reports what happens to them on two streams, one for
 * messages and one for logon lines. Create installs the message hook, then makes the windows,
 * parents before their children. After that, Run pumps posted messages into Procedure, which
 * handles commands, timers, closing and destruction. Controls with a delay are parked in pending_,
 * and a timer of their top-level window brings them back through RunPending. The hook, the loop
 * and the window procedures work on the same object, so it has to stay in place while its windows
 * live.
 */
#include "sim/target/target_windows.h"

#include <algorithm>
#include <array>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/timer.h"
#include "sim/target/message_record.h"

namespace torven::sim::target {
namespace {

namespace ui = platform::ui;
using platform::Result;
using platform::Status;

// The classes whose procedure the window system supplies; a control of any
// other class (a child dialog, say) gets trvtarget's own.
constexpr std::array<std::u16string_view, 7> kControlClasses{
    ui::kAnimateClass, ui::kButtonClass,     ui::kComboBoxClass, ui::kEditClass,
    ui::kStaticClass,  ui::kTabControlClass, ui::kSysLinkClass,
};

// Class names compare without regard to ASCII case, so a layout may write "edit" or "EDIT" for the
// same system class.
bool IsControlClass(std::u16string_view class_name) {
  return std::any_of(kControlClasses.begin(), kControlClasses.end(), [&](std::u16string_view control) {
    return platform::text::EqualsIgnoringAsciiCase(control, class_name);
  });
}

bool IsEdit(const ui::WindowInfo& info) {
  return platform::text::EqualsIgnoringAsciiCase(info.class_name, ui::kEditClass);
}

// The windows under `parent`, depth first, oldest first.
void Descendants(ui::WindowHandle parent, std::vector<ui::WindowHandle>& found) {
  // A child is added before its own children: a group box holding edits A and B, followed by a
  // button, gives box, A, B, button. PrintLogon lists the edits in this order.
  for (const ui::WindowHandle child : ui::ChildWindows(parent)) {
    found.push_back(child);
    Descendants(child, found);
  }
}

}  // namespace

Result<std::unique_ptr<TargetWindows>> TargetWindows::Create(const TargetLayout& layout, std::ostream& record,
                                                             std::ostream& out) {
  // The hook goes in before any window exists, so the messages sent while windows are being
  // created are recorded too. If a later step fails, the unique_ptr runs the destructor, which
  // clears up the windows made so far and the hook.
  std::unique_ptr<TargetWindows> windows(new TargetWindows(layout, record, out));
  auto hook = ui::SetWindowsHookEx(
      ui::kWhCallWndProc,
      [target = windows.get()](int code, ui::WParam wparam, ui::LParam lparam) {
        const auto& sent = *reinterpret_cast<const ui::CallWndProcRecord*>(lparam);
        target->Record({sent.hwnd, sent.message, sent.wParam, sent.lParam}, true);
        // hook_ is read when a message arrives, not when the lambda is made, because the handle is
        // known and stored only after SetWindowsHookEx has returned.
        return ui::CallNextHookEx(target->hook_, code, wparam, lparam);
      },
      0);
  if (!hook) return Result<std::unique_ptr<TargetWindows>>::Error(hook.error());
  windows->hook_ = *hook;
  if (const Status made = windows->MakeWindows(); !made) {
    return Result<std::unique_ptr<TargetWindows>>::Error(made.error());
  }
  return windows;
}

TargetWindows::~TargetWindows() {
  // main_ is zeroed first so that destroying the main window here posts no quit message to the
  // thread. The hook goes last, so the messages of the windows' destruction are still recorded.
  main_ = 0;
  windows_.clear();
  if (hook_ != 0) ui::UnhookWindowsHookEx(hook_);
}

Status TargetWindows::MakeWindows() {
  for (const WindowLayout& window : layout_.windows) {
    const ui::WindowSpec spec{window.class_name, window.title, window.style, window.ex_style, window.rect};
    auto made = ui::CreateWindow(spec, [this](ui::WindowHandle handle, std::uint32_t message, ui::WParam wparam,
                                              ui::LParam lparam) { return Procedure(handle, message, wparam, lparam); });
    if (!made) return made.error();
    // The handle gets its owner before the children are made, so a child that fails does not leave
    // the window behind.
    windows_.emplace_back(*made);
    if (main_ == 0) main_ = *made;
    if (const Status children = MakeChildren(window.children, *made, *made); !children) return children;
  }
  return platform::kSuccess;
}

Status TargetWindows::MakeChildren(const std::vector<ControlLayout>& children, ui::WindowHandle parent,
                                   ui::WindowHandle top) {
  for (const ControlLayout& child : children) {
    if (const Status made = MakeControl(child, parent, top); !made) return made;
  }
  return platform::kSuccess;
}

Status TargetWindows::MakeControl(const ControlLayout& control, ui::WindowHandle parent, ui::WindowHandle top,
                                  bool its_time) {
  if (control.create_after_ms != 0 && !its_time) {
    // The entry is pushed first, so the new size is its timer id: the first entry sits at index 0
    // and gets id 1. Entries are not erased after use, because that would shift the ids of timers
    // still running. The pointer stays valid since layout_ is the object's own constant copy.
    pending_.push_back({&control, parent, 0});
    return ui::SetTimer(top, pending_.size(), control.create_after_ms);
  }
  // A control shown late is created now but without the visible bit, whatever its style says;
  // RunPending shows it later.
  const std::uint32_t style = control.show_after_ms != 0 ? control.style & ~ui::kWsVisible : control.style;
  const ui::WindowSpec spec{control.class_name, control.text, style, control.ex_style, control.rect, parent, 0,
                            control.id};
  ui::WindowProcedure procedure;
  // A system class keeps its own procedure, signalled by an empty one here. Other classes get
  // Procedure, which is what lets a child dialog pass its commands upwards.
  if (!IsControlClass(control.class_name)) {
    procedure = [this](ui::WindowHandle handle, std::uint32_t message, ui::WParam wparam, ui::LParam lparam) {
      return Procedure(handle, message, wparam, lparam);
    };
  }
  auto made = ui::CreateWindow(spec, std::move(procedure));
  if (!made) return made.error();
  if (platform::text::EqualsIgnoringAsciiCase(control.class_name, ui::kEditClass)) labels_[*made] = control.label;
  if (control.show_after_ms != 0) {
    pending_.push_back({&control, 0, *made});
    if (const Status timer = ui::SetTimer(top, pending_.size(), control.show_after_ms); !timer) return timer;
  }
  // Children follow their parent at once, so those of a late control are made when its timer
  // fires. Their own timers still belong to `top`.
  return MakeChildren(control.children, *made, top);
}

void TargetWindows::RunPending(ui::WindowHandle top, std::uintptr_t timer) {
  // Valid ids run from 1 to pending_.size(); other timers are ignored.
  if (timer == 0 || timer > pending_.size()) return;
  (void)ui::KillTimer(top, timer);
  // Copied, not referenced, because MakeControl may append to pending_ and so move its entries.
  const Pending pending = pending_[timer - 1];
  if (pending.shown != 0) {
    (void)ui::ShowWindow(pending.shown, true);
    return;
  }
  (void)MakeControl(*pending.control, pending.parent, top, true);
}

ui::LResult TargetWindows::Procedure(ui::WindowHandle window, std::uint32_t message, ui::WParam wparam,
                                     ui::LParam lparam) {
  switch (message) {
    case ui::kWmCommand:
      Command(window, wparam, lparam);
      return 0;
    case ui::kWmTimer:
      RunPending(window, wparam);
      return 0;
    case ui::kWmClose:
      // A close request destroys a top-level window but leaves a child dialog standing.
      if (const auto info = ui::GetWindowInfo(window); info && info->parent == 0) (void)ui::DestroyWindow(window);
      return 0;
    case ui::kWmDestroy:
      // Destroying a secondary window leaves the loop running. The test for 0 covers the
      // destructor, which has cleared main_ by then.
      if (window == main_ && main_ != 0) ui::PostQuitMessage(0);
      return 0;
    default:
      return 0;
  }
}

void TargetWindows::Command(ui::WindowHandle window, ui::WParam wparam, ui::LParam lparam) {
  const auto info = ui::GetWindowInfo(window);
  if (!info) return;
  // A child dialog hands its controls' commands up to its top-level window.
  if (info->parent != 0) {
    // The parent's procedure repeats this until a window without a parent is reached, so nested
    // dialogs work as well. The hook records the command again at each such step.
    ui::SendMessage(info->parent, ui::kWmCommand, wparam, lparam);
    return;
  }
  if (ui::CommandCode(wparam) != ui::kBnClicked) return;
  if (ui::CommandId(wparam) == ui::kIdOk) PrintLogon(window);
  if (ui::CommandId(wparam) == ui::kIdCancel) {
    // Posted rather than sent, so the window is destroyed from the message loop after this command
    // has been handled.
    out_ << "logon cancelled" << std::endl;
    (void)ui::PostMessage(window, ui::kWmClose, 0, 0);
  }
}

void TargetWindows::PrintLogon(ui::WindowHandle top) {
  std::vector<ui::WindowHandle> controls;
  Descendants(top, controls);
  std::string line;
  for (const ui::WindowHandle control : controls) {
    const auto info = ui::GetWindowInfo(control);
    // A control that vanished since the list was made has no info and is skipped like one that is
    // not an edit.
    if (!info || !IsEdit(*info)) continue;
    // The empty line marks the first edit. With a plain edit labelled user and a password edit
    // labelled PIN holding 1234, the result is "logon: user", the quoted text, then ", PIN of 4
    // characters".
    line += line.empty() ? "logon: " : ", ";
    const auto label = labels_.find(control);
    line += label != labels_.end() ? label->second : "edit";
    // As a program checking a logon would: the password itself is never shown.
    line += ui::IsPasswordEdit(*info) ? " of " + std::to_string(info->text.size()) + " characters"
                                                 : " " + QuotedText(info->text);
  }
  out_ << (line.empty() ? "logon: no edits" : line) << std::endl;
}

void TargetWindows::Record(const ui::Message& message, bool sent) {
  // Messages that belong to no window, such as the quit message, leave no record.
  if (message.window == 0) return;
  record_ << RecordLine(message, sent ? Delivery::kSent : Delivery::kPosted) << std::endl;
}

void TargetWindows::Run() {
  ui::Message message;
  for (;;) {
    const bool more = ui::GetMessage(message);
    // Recorded before dispatch, so the line for a posted message stands ahead of the lines for the
    // messages its handling sends.
    Record(message, false);
    if (!more) return;
    ui::DispatchMessage(message);
  }
}

}  // namespace torven::sim::target
