/*
 * Makes the authentication pages as child dialogs and reads what was entered on them.
 * AuthPage::Create routes a page's messages to virtual handlers; CVerifyTabCtl overrides them to
 * fill the logon-to list and keep it in step with the typed user name. UserName and LogonTo read
 * the controls afresh at each call, so they must be called while the page's window exists.
 */
#include "useradmin/gate/auth_pages.h"

#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "useradmin/gate/dialog_parts.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/trusted_domains.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

constexpr std::uint32_t kMostUserNameCharacters = 276;

// The range from tab to carriage return takes in line feed, vertical tab and form feed; U+3000 is
// the full-width space of Japanese text.
bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u3000'; }

}  // namespace

// Only the view is narrowed, so no untrimmed copy is made here; text that is all white space gives
// an empty string.
SecureString Trimmed(std::u16string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return SecureString(text);
}

bool AuthPage::Create(const ui::ResourceSet& resources, std::uint32_t template_id, ui::WindowHandle dialog,
                      const ui::Rect& area) {
  // The procedure captures this, so the page object must stay at its address and outlive its
  // window.
  const auto made = ui::CreateDialogParam(
      resources, template_id, dialog,
      [this](ui::WindowHandle page, std::uint32_t message, ui::WParam wparam, ui::LParam) -> ui::LResult {
        if (message == ui::kWmInitDialog) {
          // Set here as well as after creation, because OnInitDialog runs before CreateDialogParam
          // returns and already needs window().
          window_ = page;
          OnInitDialog();
          return 1;
        }
        if (message == ui::kWmCommand) OnCommand(wparam);
        return 0;
      },
      0);
  if (!made) return false;
  window_ = *made;
  (void)ui::SetWindowPos(window_, 0, area.left, area.top, area.Width(), area.Height(), ui::kSwpNoZOrder);
  return true;
}

void AuthPage::Show(bool show) const { (void)ui::ShowWindow(window_, show); }

SecureString CVerifyTabCtl::UserName() const {
  const SecureString typed = ReadSecureText(window(), kUserNameEdit);
  return Trimmed(typed.view());
}

SecureString CVerifyTabCtl::LogonTo() const {
  const ui::WindowHandle list = ui::GetDlgItem(window(), kLogonToListControl);
  const auto chosen = ui::SendMessage(list, ui::kCbGetCurSel, 0, 0);
  // No selection, as when the user name contains "@", gives an empty destination.
  if (chosen == ui::kCbErr) return {};
  const auto length = ui::SendMessage(list, ui::kCbGetLbTextLen, static_cast<ui::WParam>(chosen), 0);
  if (length <= 0) return {};
  // The extra character holds the terminating null that the list writes; the resize below cuts it
  // off again.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  (void)ui::SendMessage(list, ui::kCbGetLbText, static_cast<ui::WParam>(chosen), reinterpret_cast<ui::LParam>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return Trimmed(text);
}

void CVerifyTabCtl::FocusUserName() const { (void)ui::SetFocus(ui::GetDlgItem(window(), kUserNameEdit)); }

void CVerifyTabCtl::OnInitDialog() {
  (void)ui::SendMessage(ui::GetDlgItem(window(), kUserNameEdit), ui::kEmLimitText, kMostUserNameCharacters, 0);
  if (!FillLogonToList(window(), kIdsThisComputerSuffix, kDomainNameNetbios, true)) {
    const auto page = ui::GetWindowInfo(window());
    // The box is owned by the page's parent dialog, not by the child page. After it the page stays
    // usable, with whatever the list holds.
    const ui::WindowHandle owner = page ? page->parent : 0;
    (void)ShowErrorMessage(kIdsErrorOccurred, kIdsLogonToListFailed, ui::kMbOk | ui::kMbIconExclamation, owner);
    events_.Error(kIdsLogonToListFailed);
  }
  SelectLogonDomain();
}

void CVerifyTabCtl::OnCommand(ui::WParam wparam) {
  if (ui::CommandId(wparam) != kUserNameEdit || ui::CommandCode(wparam) != ui::kEnChange) return;
  const ui::WindowHandle list = ui::GetDlgItem(window(), kLogonToListControl);
  const bool names_domain = ReadSecureText(window(), kUserNameEdit).view().find(u'@') != std::u16string_view::npos;
  (void)ui::EnableWindow(list, !names_domain);
  // Typing "user@corp" disables the list and clears its choice, so LogonTo returns empty. Once the
  // "@" is deleted the logon domain is selected again; a choice that still stands is left alone.
  if (names_domain) {
    (void)ui::SendMessage(list, ui::kCbSetCurSel, static_cast<ui::WParam>(-1), 0);
  } else if (ui::SendMessage(list, ui::kCbGetCurSel, 0, 0) == ui::kCbErr) {
    SelectLogonDomain();
  }
}

// The logon domain's entry; for a local account that is this computer's,
// which carries the suffix.
void CVerifyTabCtl::SelectLogonDomain() const {
  const ui::WindowHandle list = ui::GetDlgItem(window(), kLogonToListControl);
  auto select = [&](const std::u16string& text) {
    const auto found = ui::SendMessage(list, ui::kCbFindStringExact, static_cast<ui::WParam>(-1),
                                       reinterpret_cast<ui::LParam>(text.c_str()));
    if (found == ui::kCbErr) return false;
    (void)ui::SendMessage(list, ui::kCbSetCurSel, static_cast<ui::WParam>(found), 0);
    return true;
  };
  // The plain name is tried first, then the name with the suffix. When neither is in the list, the
  // selection stays as it was.
  if (!select(logon_domain_)) (void)select(logon_domain_ + GetMessageText(kIdsThisComputerSuffix));
}

}  // namespace torven::useradmin
