#include "logon/gina/gina_dialog.h"

#include <algorithm>
#include <optional>

#include "platform/last_error.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/global_atoms.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/list_controls.h"
#include "platform/text.h"

namespace torven::GINACOMMON {
namespace {

constexpr std::u16string_view kObjectProperty = u"GinaDialog";

GinaDialog* ObjectOf(ui::WindowHandle dialog) {
  return reinterpret_cast<GinaDialog*>(ui::GetProp(dialog, kObjectProperty));
}

ui::Rect MovedTo(const ui::Rect& rect, int left, int top) {
  return {left, top, left + rect.Width(), top + rect.Height()};
}

// Over a shown owner, else over the work area; either way kept inside the
// work area, its top left corner first.
ui::Rect CentredOverOwner(ui::WindowHandle owner, const ui::Rect& dialog) {
  const ui::Rect area = ui::GetMonitorWorkArea(owner);
  const auto owner_info = ui::GetWindowInfo(owner);
  const auto owner_rect = owner_info && owner_info->Visible() ? ui::GetWindowRect(owner) : std::nullopt;
  const ui::Rect over = owner_rect ? *owner_rect : area;
  int left = over.left + (over.Width() - dialog.Width()) / 2;
  int top = over.top + (over.Height() - dialog.Height()) / 2;
  left = std::max(std::min(left, area.right - dialog.Width()), area.left);
  top = std::max(std::min(top, area.bottom - dialog.Height()), area.top);
  return MovedTo(dialog, left, top);
}

// Without an owner: across at the middle of the screen, down at a third.
ui::Rect PlacedOnScreen(const ui::Rect& dialog) {
  const ui::Rect screen = ui::GetWindowRect(ui::GetDesktopWindow()).value_or(ui::Rect{});
  return MovedTo(dialog, (screen.Width() - dialog.Width()) / 2, (screen.Height() - dialog.Height()) / 3);
}

}  // namespace

GinaDialog::GinaDialog(GinaContext* context, wlx::HINSTANCE instance, std::uint32_t template_id,
                       std::u16string_view name, ui::WindowHandle owner)
    : context_(context),
      instance_(instance),
      template_id_(template_id),
      name_(name),
      owner_(owner),
      setting_(std::u16string(name)) {}

GinaDialog::~GinaDialog() {
  if (hotKeyAtom_ != 0) (void)ui::GlobalDeleteAtom(hotKeyAtom_);
}

std::uint32_t GinaDialog::RegisterDialogHotKey(std::uint32_t virtual_key, std::uint32_t modifiers) {
  if (hotKeyAtom_ == 0) {
    hotKeyAtom_ = ui::GlobalAddAtom(u"HOT_KEY_DIALOG_ATOM");
    if (hotKeyAtom_ == 0) return platform::LastWin32Error();
  }
  return ui::RegisterHotKey(window_, hotKeyAtom_, modifiers, virtual_key).error();
}

wlx::INT_PTR GinaDialog::DialogProc(wlx::HWND dialog, wlx::UINT message, wlx::WPARAM wparam, wlx::LPARAM lparam) {
  if (message == ui::kWmInitDialog) {
    auto* object = reinterpret_cast<GinaDialog*>(lparam);
    if (object == nullptr) return 0;
    (void)ui::SetProp(dialog, kObjectProperty, reinterpret_cast<std::uintptr_t>(object));
    object->window_ = dialog;
    return object->OnInitDialog();
  }
  GinaDialog* object = ObjectOf(dialog);
  if (object == nullptr) return 0;
  switch (message) {
    case ui::kWmDestroy:
      object->OnDestroy();
      return 0;
    case ui::kWmClose:
      object->OnClose();
      return 0;
    case ui::kWmNotify:
      return object->OnNotify(wparam, lparam);
    case ui::kWmCommand:
      return object->OnCommand(wparam, lparam);
    case ui::kWmHotKey:
      return object->OnHotKey(wparam, lparam);
    default:
      return object->OnOtherMessage(message, wparam, lparam);
  }
}

ui::LResult GinaDialog::DoModal() {
  if (context_ == nullptr || context_->winlogonHandle == nullptr || context_->dispatchTable == nullptr ||
      context_->dispatchTable->WlxDialogBoxParam == nullptr) {
    return 0;
  }
  return context_->dispatchTable->WlxDialogBoxParam(context_->winlogonHandle, instance_,
                                                    wlx::MakeIntResource(static_cast<std::uint16_t>(template_id_)),
                                                    owner_, &GinaDialog::DialogProc,
                                                    reinterpret_cast<wlx::LPARAM>(this));
}

ui::LResult GinaDialog::OnInitDialog() {
  ApplyTexts();
  ApplyLogo();
  Centre();
  return 1;
}

ui::LResult GinaDialog::OnCommand(ui::WParam wparam, ui::LParam) {
  switch (ui::CommandId(wparam)) {
    case ui::kIdOk:
      OnOK();
      return 1;
    case ui::kIdCancel:
      OnCancel();
      return 1;
    default:
      return 0;
  }
}

void GinaDialog::OnOK() {
  if (HasControl(ui::kIdOk)) EndDialog(kResultOk);
}

void GinaDialog::OnCancel() {
  if (HasControl(ui::kIdCancel)) EndDialog(kResultCancel);
}

void GinaDialog::ApplyTexts() {
  std::u16string title;
  if (setting_.GetStringValue(u"TITLE", title) == platform::kSuccess) (void)ui::SetWindowText(window_, title);
  std::u16string text;
  if (setting_.ReadText(u"TEXT", text) == platform::kSuccess) SetControlText(kTextControl, text);
}

void GinaDialog::ApplyLogo() {
  std::u16string path;
  if (GinaSetting().GetStringValue(u"LOGO", path) != platform::kSuccess) return;
  (void)logo_.Show(ui::GetDlgItem(window_, kLogoControl), platform::text::Utf16ToUtf8Lossy(path));
}

void GinaDialog::OnDestroy() { logo_.Release(); }

void GinaDialog::Centre() const {
  const auto rect = ui::GetWindowRect(window_);
  const auto info = ui::GetWindowInfo(window_);
  if (!rect || !info) return;
  const ui::Rect placed = info->owner != 0 ? CentredOverOwner(info->owner, *rect) : PlacedOnScreen(*rect);
  (void)ui::SetWindowPos(window_, 0, placed.left, placed.top, 0, 0, ui::kSwpNoSize | ui::kSwpNoZOrder);
}

bool GinaDialog::HasControl(std::uint32_t id) const { return ui::GetDlgItem(window_, id) != 0; }

void GinaDialog::EnableControl(std::uint32_t id, bool enable) const {
  if (const auto control = ui::GetDlgItem(window_, id)) (void)ui::EnableWindow(control, enable);
}

void GinaDialog::ShowControl(std::uint32_t id, bool show) const {
  if (const auto control = ui::GetDlgItem(window_, id)) (void)ui::ShowWindow(control, show);
}

std::u16string GinaDialog::GetControlText(std::uint32_t id) const {
  const auto control = ui::GetDlgItem(window_, id);
  if (control == 0) return {};
  const auto info = ui::GetWindowInfo(control);
  return info ? info->text : std::u16string();
}

bool GinaDialog::SetControlText(std::uint32_t id, std::u16string_view text) const {
  const auto control = ui::GetDlgItem(window_, id);
  return control != 0 && ui::SetWindowText(control, text).ok();
}

void GinaDialog::EndDialog(ui::LResult result) const { (void)ui::EndDialog(window_, result); }

}  // namespace torven::GINACOMMON
