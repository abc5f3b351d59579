// The main window's menus and toolbar: the system menu's About item, the
// toolbar with its tips, the greying and check marks of a popup about to
// open, and the list's context menu.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/desktop.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/system_menu.h"
#include "useradmin/TrvUserAdmin/command_ids.h"
#include "useradmin/TrvUserAdmin/main_window.h"
#include "useradmin/TrvUserAdmin/program_resources.h"
#include "useradmin/resources/main_window_menus.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

constexpr std::uint32_t kToolbarId = 59392;  // AFX_IDW_TOOLBAR
constexpr int kButtonSize = kToolbarImageSize + 7;

// Buttons left to right, taking the images in turn; 0 is a separator.
constexpr std::uint32_t kToolbarLayout[] = {kButtonNewUser, kButtonAddFinger, kButtonChangeFinger, 0,
                                            kButtonDeleteFinger, 0, kButtonEmergencyPassword};

// True for commands that are to stay grey whatever is selected.
bool Pending(std::uint32_t id) {
  return std::find(kPendingCommands.begin(), kPendingCommands.end(), id) != kPendingCommands.end();
}

// The enabled bit is set in either case; the grey look comes from the indeterminate bit alone.
std::uint8_t ButtonStateOf(std::uint32_t id, bool indeterminate) {
  return ui::kTbStateEnabled | (indeterminate || Pending(id) ? ui::kTbStateIndeterminate : 0);
}

}  // namespace

// Its text is the program file's own string, not the resource module's.
void CTrvUserAdminDlg::AddAboutItem() const {
  // With false, the window gets its own copy of the system menu, which can be changed without
  // touching other windows; true would put the standard menu back.
  const ui::MenuHandle system = ui::GetSystemMenu(window_, false);
  const auto text = TrvUserAdminProgramResources().LoadString(kAboutMenuText);
  // Both are checked before anything is added, so a missing text does not leave a separator on its
  // own.
  if (system == 0 || !text) return;
  (void)ui::AppendMenu(system, ui::kMfSeparator, 0, u"");
  (void)ui::AppendMenu(system, ui::kMfString, kSysCmdAbout, *text);
}

// The strip is the resource module's, beside the window's own dialog.
void CTrvUserAdminDlg::CreateToolbar() {
  ui::WindowSpec spec;
  spec.class_name = std::u16string(ui::kToolbarClass);
  spec.style = ui::kWsChild | ui::kWsVisible | ui::kTbStyleToolTips;
  spec.parent = window_;
  spec.id = kToolbarId;
  const auto toolbar = ui::CreateWindow(spec);
  // Without a toolbar the window still works: toolbar_ stays 0, and OnNotify tests for that.
  if (!toolbar) return;
  // The structure size goes first, because the control needs it to read the buttons added later;
  // the image and button sizes are set before the strip is added.
  toolbar_ = *toolbar;
  (void)ui::SendMessage(toolbar_, ui::kTbButtonStructSize, sizeof(ui::ToolbarButton), 0);
  (void)ui::SendMessage(toolbar_, ui::kTbSetBitmapSize, 0, ui::MakeSizeLParam(kToolbarImageSize, kToolbarImageSize));
  (void)ui::SendMessage(toolbar_, ui::kTbSetButtonSize, 0, ui::MakeSizeLParam(kButtonSize, kButtonSize));
  ui::ToolbarAddBitmap strip{ui::FindChainDialogResources(kMainWindowDialog), kToolbarBitmap};
  (void)ui::SendMessage(toolbar_, ui::kTbAddBitmap, kToolbarImageCount, reinterpret_cast<ui::LParam>(&strip));
  std::vector<ui::ToolbarButton> buttons;
  // Advances only for real buttons, so separators use up no image: the layout takes images 0, 1,
  // 2, a separator, 3, a separator and 4.
  int image = 0;
  for (const std::uint32_t id : kToolbarLayout) {
    if (id == 0) {
      buttons.push_back({0, 0, 0, ui::kTbStyleSep, 0, 0});
      continue;
    }
    buttons.push_back({image++, static_cast<int>(id), ButtonStateOf(id, false), ui::kTbStyleButton, 0, 0});
  }
  (void)ui::SendMessage(toolbar_, ui::kTbAddButtonsW, buttons.size(), reinterpret_cast<ui::LParam>(buttons.data()));
  (void)ui::SendMessage(toolbar_, ui::kTbAutoSize, 0, 0);
  // The buttons were made without regard to the selection; this sets the row buttons for it.
  UpdateToolbarState();
}

void CTrvUserAdminDlg::UpdateToolbarState() const {
  // Only the number of selected rows decides the states, and a pending command stays grey even
  // when its count would allow it.
  for (const ButtonEnabling& button : ToolbarButtonStates(static_cast<int>(SelectedRows().size()))) {
    const std::uint8_t state = ButtonStateOf(button.id, button.state == ButtonState::kIndeterminate);
    (void)ui::SendMessage(toolbar_, ui::kTbSetState, button.id, state);
  }
}

void CTrvUserAdminDlg::OnInitMenuPopup(ui::MenuHandle popup, ui::LParam where) const {
  if ((static_cast<std::uint32_t>(where) >> 16) != 0) return;  // the system menu
  // Works by command id, and an id the popup does not contain has no effect, so the same lists can
  // be applied to whichever popup opens.
  const auto by_command = [popup](std::uint32_t id, bool enabled) {
    (void)ui::EnableMenuItem(popup, id, ui::kMfByCommand | (enabled ? ui::kMfEnabled : ui::kMfGrayed));
  };
  for (const ItemEnabling& item : SelectionItemStates(static_cast<int>(SelectedRows().size()))) {
    by_command(item.id, item.enabled);
  }
  // Comes after the selection's states, so that an item in both lists ends up grey.
  for (const std::uint32_t id : kPendingCommands) by_command(id, false);
  (void)ui::CheckMenuItem(popup, beep_marks_.checked, ui::kMfByCommand | ui::kMfChecked);
  (void)ui::CheckMenuItem(popup, beep_marks_.cleared, ui::kMfByCommand | ui::kMfUnchecked);
}

void CTrvUserAdminDlg::TrackContextMenu() const {
  const auto menu = ui::LoadChainMenu(kListContextMenu);
  if (!menu) return;
  // Holds the loaded menu until tracking has returned, because the popup shown is only a submenu
  // of it.
  const ui::OwnedMenu owned(*menu);
  ui::Point cursor;
  (void)ui::GetCursorPos(cursor);
  (void)ui::TrackPopupMenu(ui::GetSubMenu(owned.Get(), 0), ui::kTpmRightButton, cursor.x, cursor.y, window_);
}

void CTrvUserAdminDlg::FillToolTip(ui::NotifyToolTipDispInfo& tip) const {
  // The notice's idFrom is the button's command id, and the tip's string is stored under the same
  // number.
  const std::u16string text = LoadStringText(static_cast<std::uint32_t>(tip.hdr.idFrom));
  // A longer text is cut to leave room for the terminator. The tip is pointed at its own buffer,
  // so nothing depends on `text` after the return.
  const std::size_t copied = text.copy(tip.szText, std::size(tip.szText) - 1);
  tip.szText[copied] = u'\0';
  tip.lpszText = tip.szText;
}

}  // namespace torven::useradmin
