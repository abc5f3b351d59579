// A small resource set for the menu and toolbar tests: dialog 910 with a
// menu bar (47), a list and room for a toolbar; menu 48 whose first popup is
// the list's context menu; bitmap 51, a strip of three 16 x 16 images.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui::menu_fixture {

inline constexpr std::uint32_t kMenuDialog = 910;
inline constexpr std::uint32_t kBarMenu = 47;
inline constexpr std::uint32_t kContextMenu = 48;
inline constexpr std::uint32_t kToolStrip = 51;
inline constexpr std::uint32_t kMenuList = 1066;

// Menu 47's commands.
inline constexpr std::uint32_t kExitItem = 101;
inline constexpr std::uint32_t kDeleteItem = 102;  // greyed in the template
inline constexpr std::uint32_t kBeepOn = 103;      // checked in the template
inline constexpr std::uint32_t kBeepOff = 104;
inline constexpr std::uint32_t kAboutItem = 105;
// Menu 48's.
inline constexpr std::uint32_t kNewItem = 201;
inline constexpr std::uint32_t kChangeItem = 202;

// The set is built on the first call and lives as long as the process, so Prepare may hand its
// address to the toolbar and Notified may load from it at any later time.
inline const ResourceSet& MenuResources() {
  static const ResourceSet resources([] {
    ResourceSet::Contents contents;
    // The last value ties menu 47 to the dialog; Procedure depends on it when it asks
    // GetMenu(dialog) for the popup to grey.
    DialogTemplate dialog{kMenuDialog, u"利用者管理", kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame, 0,
                          {0, 0, 480, 320}, {}, kBarMenu};
    // With kLvsOwnerData the list keeps a row count but no text. Prepare sets the count, and
    // Notified leaves requests for cells unanswered.
    dialog.controls.push_back({std::u16string(kListViewClass), u"", kMenuList,
                               kWsVisible | kLvsReport | kLvsOwnerData, {10, 50, 470, 250}, 0});
    contents.dialogs.push_back(std::move(dialog));
    // Popups and the separator have id 0, so they can be reached only by position. The separator
    // takes a position too: the delete item is at 2 in the first popup, not at 1.
    contents.menus.push_back(MenuTemplate{
        kBarMenu,
        {{0, u"ファイル(&F)", kMfPopup, {{kExitItem, u"終了(&X)", 0, {}}, {0, u"", kMfSeparator, {}},
                                          {kDeleteItem, u"削除(&D)", kMfGrayed, {}}}},
         {0, u"ビープ音(&B)", kMfPopup, {{kBeepOn, u"オン", kMfChecked, {}}, {kBeepOff, u"オフ", 0, {}}}},
         {0, u"ヘルプ(&H)", kMfPopup, {{kAboutItem, u"バージョン情報(&A)", 0, {}}}}}});
    // The outer level only holds the popup, since TrackPopupMenu shows a popup and not a menu bar.
    // Notified therefore takes submenu 0.
    contents.menus.push_back(MenuTemplate{
        kContextMenu, {{0, u"", kMfPopup, {{kNewItem, u"新規登録", 0, {}}, {kChangeItem, u"変更", 0, {}}}}}});
    contents.bitmaps[kToolStrip] = [] {
      Bitmap strip(48, 16, 0);
      strip.palette = {0xFF0000, 0x00FF00, 0x0000FF};
      for (int x = 0; x < 48; ++x) {
        // Pixels lie row by row, 48 to a row, and x / 16 is both the image's number and its
        // palette index. The pixel at x = 20, y = 2 is number 116 and gets index 1, so each image
        // has one colour a test can recognise.
        for (int y = 0; y < 16; ++y) strip.pixels[std::size_t(y) * 48 + x] = static_cast<std::uint8_t>(x / 16);
      }
      return strip;
    };
    return contents;
  }());
  return resources;
}

// Ids in the system menu must leave the low four bits clear, because the system uses them in
// kWmSysCommand. 16 is 0x10 and keeps its value under the mask 0xFFF0.
inline constexpr std::uint32_t kAboutSystemItem = 16;
inline constexpr std::uint32_t kToolbarId = 59392;

// What the owner heard of its menus and toolbar, in order.
struct HeardMessage {
  std::uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
  bool operator==(const HeardMessage&) const = default;
};

// Dialog 910's procedure, as a program's main window: the system menu gets
// a separator and an About item (16); a toolbar of buttons 201 (enabled)
// and 202 (indeterminate) over images 0 and 1 of the strip, with tips; the
// list three rows whose right click tracks menu 48's first popup at the
// cursor for its id. It greys kExitItem as its popup opens while
// `grey_exit` is set. IDCANCEL ends it.
class MenuOwner {
 public:
  // Blocks the calling thread until the dialog ends. The procedure holds `this`, so the owner must
  // outlive the call; other threads may use the public methods below meanwhile.
  LResult Show() {
    return DialogBoxParam(MenuResources(), kMenuDialog, 0,
                          [this](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam lparam) {
                            return Procedure(dialog, message, wparam, lparam);
                          },
                          0);
  }

  // Returns a copy made under the lock, so the caller can look through it while the dialog's
  // thread adds more.
  std::vector<HeardMessage> Heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    heard_.clear();
  }
  // Stays 0 until a context menu has closed, then gives what the latest TrackPopupMenu returned.
  std::uint32_t Tracked() {
    std::lock_guard lock(mutex_);
    return tracked_;
  }
  // Shows the next time the first popup opens, since only kWmInitMenuPopup reads the flag.
  void GreyExit(bool grey) {
    std::lock_guard lock(mutex_);
    grey_exit_ = grey;
  }

 private:
  LResult Procedure(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam lparam) {
    switch (message) {
      case kWmInitDialog:
        Prepare(dialog);
        return 1;
      case kWmInitMenuPopup: {
        // Note locks mutex_ itself and the mutex is not recursive, so it has to run before the
        // lock below is taken.
        Note(message, wparam, lparam);
        std::lock_guard lock(mutex_);
        // The popup that is opening comes in wparam. The exit item is set both ways, so clearing
        // the flag enables it again at the next opening.
        if (static_cast<MenuHandle>(wparam) == GetSubMenu(GetMenu(dialog), 0)) {
          (void)EnableMenuItem(wparam, kExitItem, kMfByCommand | (grey_exit_ ? kMfGrayed : kMfEnabled));
        }
        return 1;
      }
      case kWmSysCommand:
        // The mask drops the low bits, so 0xF063 still counts as 0xF060, the close command.
        // Returning 0 leaves closing to the default handling; other system commands are noted and
        // go no further.
        if ((wparam & 0xFFF0) == kScClose) return 0;
        Note(message, wparam, lparam);
        return 1;
      case kWmCommand:
        Note(message, wparam, lparam);
        if (CommandId(wparam) == kIdCancel) (void)EndDialog(dialog, kIdCancel);
        return 1;
      case kWmNotify:
        return Notified(dialog, *reinterpret_cast<NotifyHeader*>(lparam));
      default:
        return 0;
    }
  }

  void Prepare(WindowHandle dialog) {
    // With false this is the window's own copy of the system menu, open to changes; true would
    // restore the standard one.
    const MenuHandle system = GetSystemMenu(dialog, false);
    (void)AppendMenu(system, kMfSeparator, 0, u"");
    (void)AppendMenu(system, kMfString, kAboutSystemItem, u"バージョン情報(&A)...");
    WindowSpec spec;
    spec.class_name = std::u16string(kToolbarClass);
    spec.style = kWsChild | kWsVisible | kTbStyleToolTips;
    spec.parent = dialog;
    spec.id = kToolbarId;
    const WindowHandle toolbar = *CreateWindow(spec);
    (void)SendMessage(toolbar, kTbSetBitmapSize, 0, MakeSizeLParam(16, 16));
    (void)SendMessage(toolbar, kTbSetButtonSize, 0, MakeSizeLParam(24, 22));
    // `strip` and `buttons` are locals passed by address. That works because SendMessage returns
    // only after the toolbar has handled them. The image size must be set before this bitmap is
    // added, so that 48 pixels divide into the 3 images announced.
    ToolbarAddBitmap strip{&MenuResources(), kToolStrip};
    (void)SendMessage(toolbar, kTbAddBitmap, 3, reinterpret_cast<LParam>(&strip));
    // Each entry starts with its image and its command. The separator counts as one of the 3
    // entries added, and the commands are those of menu 48, so a button and a menu item share an
    // id.
    ToolbarButton buttons[] = {{0, static_cast<int>(kNewItem), kTbStateEnabled, kTbStyleButton, 0, 0},
                               {0, 0, 0, kTbStyleSep, 0, 0},
                               {1, static_cast<int>(kChangeItem), kTbStateEnabled | kTbStateIndeterminate,
                                kTbStyleButton, 0, 0}};
    (void)SendMessage(toolbar, kTbAddButtonsW, 3, reinterpret_cast<LParam>(buttons));
    (void)SendMessage(toolbar, kTbAutoSize, 0, 0);
    (void)SendMessage(GetDlgItem(dialog, kMenuList), kLvmSetItemCount, 3, 0);
  }

  LResult Notified(WindowHandle dialog, NotifyHeader& header) {
    if (header.code == kNmRClick) {
      const Result<MenuHandle> menu = LoadMenu(MenuResources(), kContextMenu);
      const OwnedMenu owned(*menu);
      Point cursor;
      (void)GetCursorPos(cursor);
      // This returns only when the menu has closed, and kTpmReturnCmd gives the choice as the
      // result instead of a kWmCommand, so it lands in tracked_ and not in heard_. The lock is
      // taken afterwards because opening the popup calls Procedure, which locks too.
      const std::uint32_t chosen =
          TrackPopupMenu(GetSubMenu(owned.Get(), 0), kTpmRightButton | kTpmReturnCmd, cursor.x, cursor.y, dialog);
      std::lock_guard lock(mutex_);
      tracked_ = chosen;
      return 1;
    }
    if (header.code == kTtnGetDispInfoW) {
      auto& tip = reinterpret_cast<NotifyToolTipDispInfo&>(header);
      if (header.idFrom == kNewItem) {
        // `text` is gone after this block, so its characters are copied into the notification. For
        // id 201 the digit is 1.
        const std::u16string text = u"新規 " + std::u16string(1, u'0' + static_cast<char16_t>(header.idFrom % 10));
        text.copy(tip.szText, text.size());
      } else {
        // Here the notification keeps only a pointer, read after this method returns, so the
        // string must be static.
        static const char16_t kOwnText[] = u"変更する";
        tip.lpszText = const_cast<char16_t*>(kOwnText);
      }
      return 1;
    }
    return 0;
  }

  void Note(std::uint32_t message, WParam wparam, LParam lparam) {
    std::lock_guard lock(mutex_);
    heard_.push_back({message, wparam, lparam});
  }

  // Guards the three members below, which the dialog's thread and the test's thread share.
  std::mutex mutex_;
  std::vector<HeardMessage> heard_;
  std::uint32_t tracked_ = 0;
  bool grey_exit_ = false;
};

}  // namespace torven::platform::ui::menu_fixture
