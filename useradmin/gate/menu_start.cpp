/*
 * Runs the modal start-up authentication dialog, with or without tabs. On opening it reads the
 * logon mode and the last used mode from the settings; when both verification modes are on,
 * MakeTabs creates the two pages and ShowPage switches between them. The dialog's result tells the
 * caller whether it was cancelled or the emergency password was asked for. tabs_ records whether
 * the pages of the present opening exist, and ShowPage does nothing without it.
 */
#include "useradmin/gate/menu_start.h"

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/gate/dialog_parts.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

constexpr platform::Win32Error kErrorFileNotFound = 2;
constexpr std::uint32_t kVerificationModes = 3;  // LOGON_MODE bits 0 (1:1) and 1 (1:N)
constexpr std::uint32_t kIdentificationPage = 2;  // LAST_MANAGE_MODE
constexpr int kTabHeaderHeight = 22;              // pixels above a tab control's display area
constexpr int kTabBorder = 4;

// TITLE of "TORVEN\MODE\<n>", else string `fallback`.
std::u16string TabCaption(char16_t number, std::uint32_t fallback) {
  std::u16string caption;
  // A TITLE that can be read is used even when it is empty; the fallback serves only a failed
  // read.
  if (ReadSubkeyString(std::u16string(u"TORVEN\\MODE\\") + number, u"TITLE", caption) == platform::kSuccess) {
    return caption;
  }
  return GetMessageText(fallback);
}

// The caption is taken by value because pszText needs a writable pointer; it lives until
// SendMessage returns.
void AddTab(ui::WindowHandle tabs, int index, std::u16string caption) {
  ui::TabItem item;
  item.mask = ui::kTcifText;
  item.pszText = caption.data();
  (void)ui::SendMessage(tabs, ui::kTcmInsertItem, static_cast<ui::WParam>(index), reinterpret_cast<ui::LParam>(&item));
}

}  // namespace

CMenuStart::CMenuStart(const ProgramState& state, ui::WindowHandle parent, ManagerMaker make_manager)
    : state_(state),
      events_(state, kIdsStartupAuthentication, true),
      parent_(parent),
      make_manager_(std::move(make_manager)) {}

ui::LResult CMenuStart::DoModal() {
  return ui::ChainDialogBox(kStartupAuthDialog, parent_, this, &CMenuStart::Procedure);
}

ui::LResult CMenuStart::Procedure(ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam,
                                  ui::LParam lparam) {
  switch (message) {
    case ui::kWmInitDialog:
      window_ = dialog;
      OnInitDialog();
      return 1;
    case ui::kWmCommand:
      return OnCommand(wparam) ? 1 : 0;
    case ui::kWmNotify: {
      const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lparam);
      // Notifications from other controls, or about anything but a changed selection, are left to
      // the default handling.
      if (header == nullptr || header->idFrom != kAuthTabs || header->code != ui::kTcnSelChange) return 0;
      // The notification arrives after the change, so the control already reports the new tab.
      ShowPage(static_cast<int>(ui::SendMessage(header->hwndFrom, ui::kTcmGetCurSel, 0, 0)));
      return 1;
    }
    case ui::kWmDestroy:
      OnDestroy();
      return 0;
    default:
      return 0;
  }
}

void CMenuStart::OnInitDialog() {
  // Page objects of an earlier opening may still exist although their windows are gone, so
  // ShowPage must stay idle until MakeTabs has made new ones.
  tabs_ = false;
  if (const auto table = ui::LoadChainAccelerators(kGateAccelerators)) {
    (void)ui::SetDialogAccelerators(window_, *table);
  }
  ShowAdministrationLogo(window_, logo_);
  const std::uint32_t logon_mode = ReadLogonMode();
  const std::uint32_t last_manage_mode = ReadLastManageMode();
  // Both bits must be set, whatever the others are: 3 and 7 give tabs, while 1 and 2 hide the tab
  // control.
  if ((logon_mode & kVerificationModes) == kVerificationModes) {
    MakeTabs(last_manage_mode);
  } else {
    (void)ui::ShowWindow(ui::GetDlgItem(window_, kAuthTabs), false);
  }
}

std::uint32_t CMenuStart::ReadLogonMode() const {
  std::uint32_t mode = 0;
  // Any failure, a missing value included, is shown and logged. The mode returned then has only
  // bit 1 set, so the dialog opens without tabs.
  if (const platform::Win32Error error = ReadRootDWORD(u"LOGON_MODE", mode); error != platform::kSuccess) {
    ShowErrorBox(error);
    events_.Error(error);
    return kIdentificationPage;
  }
  return mode;
}

std::uint32_t CMenuStart::ReadLastManageMode() const {
  std::uint32_t mode = 0;
  const platform::Win32Error error = ReadSubkeyDWORD(u"TORVEN", u"LAST_MANAGE_MODE", mode);
  if (error == platform::kSuccess) return mode;
  // A missing value is normal and gives the default without a message; other failures are reported
  // first and then give the same default.
  if (error != kErrorFileNotFound) {
    ShowErrorBox(error);
    events_.Error(error);
  }
  return kIdentificationPage;
}

void CMenuStart::MakeTabs(std::uint32_t last_manage_mode) {
  const ui::WindowHandle tabs = ui::GetDlgItem(window_, kAuthTabs);
  const ui::ResourceSet* resources = ui::FindChainDialogResources(kVerifyPageDialog);
  const auto info = ui::GetWindowInfo(tabs);
  // Left before tabs_ is set or anything is changed, so the prompt for the dialog without tabs
  // stays visible.
  if (resources == nullptr || !info) return;
  tabs_ = true;
  AddTab(tabs, 0, TabCaption(u'0', kIdsIdAndFingerVeinTab));
  AddTab(tabs, 1, TabCaption(u'1', kIdsFingerVeinTab));
  (void)ui::ShowWindow(ui::GetDlgItem(window_, kNoTabsPrompt), false);
  // The display area is the control's rectangle less its header and borders: 10, 20, 310, 220
  // becomes 14, 42, 306, 216.
  const ui::Rect area{info->rect.left + kTabBorder, info->rect.top + kTabHeaderHeight, info->rect.right - kTabBorder,
                      info->rect.bottom - kTabBorder};
  // New objects replace those of an earlier opening. The verify page keeps a reference to events_,
  // which this object owns.
  verify_page_ = std::make_unique<CVerifyTabCtl>(state_.logon_domain, events_);
  identify_page_ = std::make_unique<CIdentifyTabCtl>();
  (void)verify_page_->Create(*resources, kVerifyPageDialog, window_, area);
  (void)identify_page_->Create(*resources, kIdentifyPageDialog, window_, area);
  // Only mode 1 opens the user name page; 2 and any other value open the finger-only page.
  const int tab = last_manage_mode == 1 ? 0 : 1;
  (void)ui::SendMessage(tabs, ui::kTcmSetCurSel, static_cast<ui::WParam>(tab), 0);
  // Selecting a tab by message sends no change notification, so the page has to be shown here.
  ShowPage(tab);
}

void CMenuStart::ShowPage(int tab) {
  if (!tabs_) return;
  verify_page_->Show(tab == 0);
  identify_page_->Show(tab != 0);
  // The focus goes where work starts: to the user name when one is needed, otherwise to the start
  // button.
  if (tab == 0) {
    verify_page_->FocusUserName();
  } else {
    (void)ui::SetFocus(ui::GetDlgItem(window_, kStartButton));
  }
}

bool CMenuStart::OnCommand(ui::WParam wparam) {
  switch (ui::CommandId(wparam)) {
    case kStartButton:
      Authenticate();
      return true;
    case kExitButton:
    case ui::kIdCancel:
      (void)ui::EndDialog(window_, ui::kIdCancel);
      return true;
    // Ends the dialog with a result of its own, so the caller can tell this from a plain cancel.
    case kEmergencyCommand:
      (void)ui::EndDialog(window_, kEmergencyPasswordAsked);
      return true;
    default:
      return false;
  }
}

// The pages' windows go with the dialog; their objects stay until the next
// opening or the end of this object.
void CMenuStart::OnDestroy() { logo_.Release(); }

void CMenuStart::ShowBox(std::uint32_t id, std::optional<std::u16string_view> detail) const {
  (void)ShowMessage(id, detail, ui::kMbOk | ui::kMbIconExclamation, window_);
}

// Puts the code's text into the general error message, whereas ShowBox shows a message of its own
// with optional detail.
void CMenuStart::ShowErrorBox(std::uint32_t code) const {
  (void)ShowErrorMessage(kIdsErrorOccurred, code, ui::kMbOk | ui::kMbIconExclamation, window_);
}

}  // namespace torven::useradmin
