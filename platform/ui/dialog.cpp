// Modal dialogs: creation from a template, the dialog's own handling of
// what its procedure leaves, the modal loop and its end.
#include "platform/ui/dialog.h"

#include <optional>
#include <utility>

#include "platform/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/picture.h"
#include "platform/ui/menus.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

WindowTable& Windows() { return WindowTable::Get(); }

// The answer the procedure set for the message it handled, taken.
std::optional<LResult> TakeMessageResult(WindowHandle dialog) {
  std::optional<LResult> result;
  Windows().Change(dialog, [&](WindowRecord& record) {
    if (record.dialog) result = std::exchange(record.dialog->message_result, std::nullopt);
  });
  return result;
}

// The dialog's procedure first, then what a dialog does by itself.
WindowProcedure DialogManager(DialogProcedure procedure) {
  return [procedure = std::move(procedure)](WindowHandle dialog, std::uint32_t message, WParam wparam,
                                            LParam lparam) -> LResult {
    if (procedure) {
      const LResult handled = procedure(dialog, message, wparam, lparam);
      const std::optional<LResult> answer = TakeMessageResult(dialog);
      if (handled != 0) return answer.value_or(handled);
    }
    switch (message) {
      case kWmSysCommand:
        if ((wparam & 0xFFF0) != kScClose || CloseItemState(dialog) != kMfEnabled) return 0;
        [[fallthrough]];
      case kWmClose:
        (void)PostMessage(dialog, kWmCommand, MakeCommandWParam(kIdCancel, kBnClicked), 0);
        return 0;
      case kWmQueryEndSession:
        return 1;
      default:
        return 0;
    }
  };
}

std::shared_ptr<const Bitmap> TemplateImage(const ControlTemplate& control, const ResourceSet& resources) {
  if (control.image == 0) return nullptr;
  if (auto bitmap = resources.LoadBitmap(control.image)) return bitmap;
  return LoadSystemIcon(control.image);
}

Status CreateControls(WindowHandle dialog, const DialogTemplate& dialog_template, const ResourceSet& resources) {
  for (const ControlTemplate& control : dialog_template.controls) {
    WindowSpec spec;
    spec.class_name = control.class_name;
    spec.text = control.text;
    spec.style = control.style | kWsChild;
    spec.rect = control.rect;
    spec.parent = dialog;
    spec.id = control.id;
    const Result<WindowHandle> made = CreateWindow(spec);
    if (!made) return made.error();
    if (auto image = TemplateImage(control, resources)) (void)SetControlImage(*made, std::move(image));
  }
  return kSuccess;
}

// The menu bar the template names, from the same set.
Status SetTemplateMenu(WindowHandle dialog, const DialogTemplate& dialog_template, const ResourceSet& resources) {
  if (dialog_template.menu == 0) return kSuccess;
  const Result<MenuHandle> menu = LoadMenu(resources, dialog_template.menu);
  if (!menu) return menu.error();
  return SetMenu(dialog, *menu);
}

// The dialog's window and its controls, hidden. A child dialog sits at the
// template's place in its parent's client area; a top-level one is placed
// relative to its owner's top-left corner.
Result<WindowHandle> CreateDialogWindow(const DialogTemplate& dialog_template, const ResourceSet& resources,
                                        WindowHandle parent, DialogProcedure procedure) {
  WindowSpec spec;
  spec.class_name = kDialogClass;
  spec.text = dialog_template.caption;
  spec.style = dialog_template.style & ~kWsVisible;
  spec.ex_style = dialog_template.ex_style;
  if ((dialog_template.style & kWsChild) != 0) {
    spec.rect = dialog_template.rect;
    spec.parent = parent;
  } else {
    const Rect origin = GetWindowRect(parent).value_or(Rect{});
    spec.rect = Rect{origin.left + dialog_template.rect.left, origin.top + dialog_template.rect.top,
                     origin.left + dialog_template.rect.right, origin.top + dialog_template.rect.bottom};
    spec.owner = parent == GetDesktopWindow() ? 0 : parent;
  }
  Result<WindowHandle> dialog = CreateWindowOfKind(spec, DialogManager(std::move(procedure)), true);
  if (!dialog) return dialog;
  if (const Status made = SetTemplateMenu(*dialog, dialog_template, resources); !made) {
    (void)DestroyWindow(*dialog);
    return Result<WindowHandle>::Error(made.error());
  }
  if (const Status made = CreateControls(*dialog, dialog_template, resources); !made) {
    (void)DestroyWindow(*dialog);
    return Result<WindowHandle>::Error(made.error());
  }
  return dialog;
}

std::optional<DialogState> StateOf(WindowHandle dialog) {
  std::optional<DialogState> state;
  Windows().Read(dialog, [&](const WindowRecord& record) { state = record.dialog; });
  return state;
}

// The dialog's own loop; a quit request ends it and is left for the loop
// outside.
LResult RunModalLoop(WindowHandle dialog) {
  Message message;
  for (;;) {
    const std::optional<DialogState> state = StateOf(dialog);
    if (!state || state->ended) return state ? state->result : 0;
    if (!GetMessage(message)) {
      PostQuitMessage(static_cast<int>(message.wparam));
      return 0;
    }
    if (TranslateDialogKeys(dialog, message)) continue;
    (void)TranslateMessage(message);
    DispatchMessage(message);
  }
}

// What a dialog being shown hears, in this order: it is activated, shown,
// and its program becomes the active one. Hooks watching the thread see
// these too.
void AnnounceShown(WindowHandle dialog) {
  SendMessage(dialog, kWmActivate, kWaActive, 0);
  SendMessage(dialog, kWmShowWindow, 1, 0);
  SendMessage(dialog, kWmActivateApp, 1, 0);
}

// Disables a real owner for the dialog's life and gives it back activation,
// also when the owner is another thread's (a box shown from a worker).
class DisabledOwner {
 public:
  explicit DisabledOwner(WindowHandle owner) {
    const auto info = GetWindowInfo(owner);
    if (owner == GetDesktopWindow() || !info || !info->Enabled()) return;
    owner_ = owner;
    (void)EnableWindow(owner_, false);
  }
  ~DisabledOwner() {
    if (owner_ == 0) return;
    (void)EnableWindow(owner_, true);
    const auto info = GetWindowInfo(owner_);
    const auto queue = Windows().QueueOf(owner_);
    if (!info || !queue || !IsTopLevel(*info)) return;
    queue->SetActiveWindow(owner_);
    // An owner of this thread hears that it is active again.
    if (info->thread_id == CurrentThreadId()) SendMessage(owner_, kWmActivate, kWaActive, 0);
  }
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  WindowHandle owner_ = 0;
};

// A dialog shown while its thread has the foreground takes it, so the
// person's keys reach it, and hands it back when it ends.
class ForegroundTaken {
 public:
  explicit ForegroundTaken(WindowHandle dialog) : dialog_(dialog), previous_(GetForegroundWindow()) {
    if (previous_ == 0 || GetWindowThreadProcessId(previous_, nullptr) != CurrentThreadId()) return;
    taken_ = SetForegroundWindow(dialog_);
  }
  ~ForegroundTaken() {
    if (taken_ && GetForegroundWindow() == dialog_ && IsWindow(previous_)) (void)SetForegroundWindow(previous_);
  }
  ForegroundTaken(const ForegroundTaken&) = delete;
  ForegroundTaken& operator=(const ForegroundTaken&) = delete;

 private:
  const WindowHandle dialog_;
  const WindowHandle previous_;
  bool taken_ = false;
};

}  // namespace

LResult DialogBoxParam(const ResourceSet& resources, std::uint32_t dialog_id, WindowHandle owner,
                       DialogProcedure procedure, LParam parameter) {
  const DialogTemplate* dialog_template = resources.FindDialog(dialog_id);
  if (dialog_template == nullptr) return kDialogFailed;
  return DialogBoxIndirectParam(*dialog_template, resources, owner, std::move(procedure), parameter);
}

LResult DialogBoxIndirectParam(const DialogTemplate& dialog_template, const ResourceSet& resources,
                               WindowHandle owner, DialogProcedure procedure, LParam parameter) {
  if (owner != 0 && !IsWindow(owner)) return kDialogFailed;
  const Result<WindowHandle> dialog = CreateDialogWindow(dialog_template, resources, owner, std::move(procedure));
  if (!dialog) return kDialogFailed;
  const OwnedWindow destroyed_at_end(*dialog);
  const DisabledOwner disabled(owner);
  SendMessage(*dialog, kWmInitDialog, 0, parameter);
  std::optional<ForegroundTaken> foreground;
  if (!StateOf(*dialog)->ended) {
    (void)ShowWindow(*dialog, true);
    SetActiveWindow(*dialog);
    foreground.emplace(*dialog);
    AnnounceShown(*dialog);
  }
  const LResult result = RunModalLoop(*dialog);
  // Closing, it loses activation before it goes.
  SendMessage(*dialog, kWmActivate, kWaInactive, 0);
  return result;
}

Result<WindowHandle> CreateDialogParam(const ResourceSet& resources, std::uint32_t dialog_id, WindowHandle parent,
                                       DialogProcedure procedure, LParam parameter) {
  const DialogTemplate* dialog_template = resources.FindDialog(dialog_id);
  if (dialog_template == nullptr) return Result<WindowHandle>::Error(kErrorResourceNotFound);
  return CreateDialogIndirectParam(*dialog_template, resources, parent, std::move(procedure), parameter);
}

Result<WindowHandle> CreateDialogIndirectParam(const DialogTemplate& dialog_template, const ResourceSet& resources,
                                               WindowHandle parent, DialogProcedure procedure, LParam parameter) {
  Result<WindowHandle> dialog = CreateDialogWindow(dialog_template, resources, parent, std::move(procedure));
  if (!dialog) return dialog;
  SendMessage(*dialog, kWmInitDialog, 0, parameter);
  if ((dialog_template.style & kWsVisible) != 0 && IsWindow(*dialog)) (void)ShowWindow(*dialog, true);
  return dialog;
}

Status SetDialogMessageResult(WindowHandle dialog, LResult result) {
  bool is_dialog = false;
  Windows().Change(dialog, [&](WindowRecord& record) {
    if (!record.dialog) return;
    is_dialog = true;
    record.dialog->message_result = result;
  });
  return is_dialog ? kSuccess : kErrorInvalidWindowHandle;
}

Status EndDialog(WindowHandle dialog, LResult result) {
  bool running = false;
  Windows().Change(dialog, [&](WindowRecord& record) {
    if (!record.dialog) return;
    running = true;
    if (record.dialog->ended) return;
    record.dialog->ended = true;
    record.dialog->result = result;
    record.info.style &= ~kWsVisible;
  });
  if (!running) return kErrorInvalidWindowHandle;
  // Wakes the dialog's loop, which may be waiting, or answering a message
  // sent from another thread inside its wait.
  (void)PostMessage(dialog, kWmNull, 0, 0);
  return kSuccess;
}

}  // namespace torven::platform::ui
