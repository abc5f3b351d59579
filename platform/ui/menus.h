// Menus: a window's menu bar, its system menu (system_menu.h) and popups
// tracked at a point (a context menu). A menu is a list of items, each a
// command (id, text, grey and check marks), a separator or a popup with
// items of its own; a menu handle names it in the process that made it.
//
// What a person sees of a window's menus (its bar, its system menu, the
// popup open on it) is kept as a copy in the window's record of the
// desktop's table and published with it, so any thread or process of the
// session reads and draws it without a message to the owner (MenusOf). The
// copy follows every change to the menus.
//
// Opening a popup is modal on the owner's thread, as the system's menu loop
// is: the owner hears kWmInitMenuPopup before the popup opens (wParam the
// popup, lParam its index in the low word and, in the high word, 1 for the
// system menu), then its thread waits in the loop (answering what is sent to
// it and dispatching what is posted) until the person chooses an item or
// closes the popup (Escape, a click elsewhere). A chosen command comes to
// the owner as kWmCommand (wParam the id, notification 0, lParam 0), a
// system-menu item as kWmSysCommand (wParam the id); both posted, so they
// arrive once the loop has ended. A greyed or disabled item cannot be
// chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

class ResourceSet;
struct MenuTemplateItem;

using MenuHandle = std::uintptr_t;  // an HMENU; 0 is no menu

inline constexpr Win32Error kErrorNotFound = 1168;  // ERROR_NOT_FOUND: no such item

inline constexpr std::uint32_t kWmInitMenuPopup = 0x0117;
constexpr LParam MakeInitMenuPopupLParam(int index, bool system_menu) {
  return static_cast<LParam>((static_cast<std::uint32_t>(index) & 0xFFFF) | (system_menu ? 0x10000U : 0U));
}

// Item flags (MF_*, the system's values). An item is found by command id
// (kMfByCommand, searching the popups too) or by its position.
inline constexpr std::uint32_t kMfByCommand = 0x0000;
inline constexpr std::uint32_t kMfByPosition = 0x0400;
inline constexpr std::uint32_t kMfEnabled = 0x0000;
inline constexpr std::uint32_t kMfGrayed = 0x0001;
inline constexpr std::uint32_t kMfDisabled = 0x0002;
inline constexpr std::uint32_t kMfUnchecked = 0x0000;
inline constexpr std::uint32_t kMfChecked = 0x0008;
inline constexpr std::uint32_t kMfString = 0x0000;
inline constexpr std::uint32_t kMfPopup = 0x0010;
inline constexpr std::uint32_t kMftRadioCheck = 0x0200;  // the check shows as a dot
inline constexpr std::uint32_t kMfSeparator = 0x0800;
// What GetMenuState, EnableMenuItem and CheckMenuItem give for no item.
inline constexpr std::uint32_t kNoMenuItem = 0xFFFFFFFF;

// One item as a person sees it: the copy MenusOf gives.
struct MenuEntry {
  std::uint32_t id = 0;       // a command's id; 0 for a separator or a popup
  std::u16string text;        // "&x" marks the key of the item
  std::uint32_t flags = 0;    // kMfGrayed, kMfDisabled, kMfChecked, kMftRadioCheck, kMfSeparator, kMfPopup
  MenuHandle popup = 0;       // with kMfPopup
  std::vector<MenuEntry> items;  // a popup's items

  bool Choosable() const { return (flags & (kMfGrayed | kMfDisabled | kMfSeparator | kMfPopup)) == 0; }
  bool operator==(const MenuEntry&) const = default;
};

// A popup open on a window: the menu bar's (`index` its place on the bar),
// the system menu's, or one tracked at a point (TrackPopupMenu).
enum class OpenMenuKind : std::uint8_t { kBar = 0, kSystem = 1, kTracked = 2 };
struct OpenMenu {
  MenuHandle menu = 0;
  OpenMenuKind kind = OpenMenuKind::kBar;
  int index = 0;
  Point at;  // its top-left corner on the screen
  std::vector<MenuEntry> items;
  bool operator==(const OpenMenu&) const = default;
};

struct WindowMenus {
  MenuHandle bar = 0;
  std::vector<MenuEntry> bar_items;
  MenuHandle system = 0;  // 0 until GetSystemMenu made it: then only Close, enabled
  std::vector<MenuEntry> system_items;
  std::optional<OpenMenu> open;
  bool operator==(const WindowMenus&) const = default;
};

// The menus of a window now; nothing for no window.
TORVEN_PLATFORM_API std::optional<WindowMenus> MenusOf(WindowHandle window);

// The height of a menu bar, under the caption and above the client area,
// and of one popup item (a separator is kMenuSeparatorHeight).
inline constexpr int kMenuBarHeight = 20;
inline constexpr int kMenuItemHeight = 20;
inline constexpr int kMenuSeparatorHeight = 8;

// CreateMenu (for a bar) and CreatePopupMenu: an empty menu; 0 when memory
// is short.
TORVEN_PLATFORM_API MenuHandle CreateMenu();
TORVEN_PLATFORM_API MenuHandle CreatePopupMenu();
// Destroys the menu and its popups; false for no menu. A window's bar and
// system menu go with the window.
TORVEN_PLATFORM_API bool DestroyMenu(MenuHandle menu);

// A menu destroyed when the object goes (a loaded context menu).
class TORVEN_PLATFORM_API OwnedMenu {
 public:
  OwnedMenu() = default;
  explicit OwnedMenu(MenuHandle menu) : menu_(menu) {}
  ~OwnedMenu();
  OwnedMenu(OwnedMenu&& other) noexcept;
  OwnedMenu& operator=(OwnedMenu&& other) noexcept;
  MenuHandle Get() const { return menu_; }

 private:
  MenuHandle menu_ = 0;
};

// LoadMenu: menu `id` of `resources` made into a new menu. 1814 when the
// set has no such menu.
TORVEN_PLATFORM_API Result<MenuHandle> LoadMenu(const ResourceSet& resources, std::uint32_t id);

// AppendMenu: an item at the end. `flags` kMfString (with kMfGrayed,
// kMfDisabled, kMfChecked, kMftRadioCheck), kMfSeparator or kMfPopup
// (`id_or_popup` the popup's handle, which then belongs to `menu`).
// False for no menu, or a popup that is none, already belongs to a menu or
// holds `menu` itself.
TORVEN_PLATFORM_API bool AppendMenu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id_or_popup,
                                    std::u16string_view text);
// ModifyMenu: the item found by `item` (kMfByCommand or kMfByPosition in
// `flags`) becomes what the other flags, `new_id` and `text` say (its popup,
// if any, stays). False for no such item.
TORVEN_PLATFORM_API bool ModifyMenu(MenuHandle menu, std::uint32_t item, std::uint32_t flags, std::uint32_t new_id,
                                    std::u16string_view text);
// The item's text (GetMenuString); nothing for no such item.
TORVEN_PLATFORM_API std::optional<std::u16string> GetMenuString(MenuHandle menu, std::uint32_t item,
                                                                std::uint32_t flags);

// EnableMenuItem: `state` kMfEnabled, kMfGrayed or kMfDisabled; gives the
// state the item had, kNoMenuItem for no such item.
TORVEN_PLATFORM_API std::uint32_t EnableMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags_and_state);
// CheckMenuItem: kMfChecked or kMfUnchecked; gives the check the item had,
// kNoMenuItem for no such item.
TORVEN_PLATFORM_API std::uint32_t CheckMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags_and_check);
// CheckMenuRadioItem: checks `check` with a dot and clears the other items
// from `first` to `last`; false when `check` is not among them.
TORVEN_PLATFORM_API bool CheckMenuRadioItem(MenuHandle menu, std::uint32_t first, std::uint32_t last,
                                            std::uint32_t check, std::uint32_t flags);
// GetMenuState: the item's flags (a popup: its item count in the high
// byte, with kMfPopup); kNoMenuItem for no such item.
TORVEN_PLATFORM_API std::uint32_t GetMenuState(MenuHandle menu, std::uint32_t item, std::uint32_t flags);

// -1 for no menu.
TORVEN_PLATFORM_API int GetMenuItemCount(MenuHandle menu);
// The command id at `position`; -1 (as 0xFFFFFFFF) for a popup or nothing there.
TORVEN_PLATFORM_API std::uint32_t GetMenuItemID(MenuHandle menu, int position);
// The popup at `position`; 0 for none.
TORVEN_PLATFORM_API MenuHandle GetSubMenu(MenuHandle menu, int position);

// SetMenu: `menu` (0: none) becomes the window's bar, the one it had is
// left to the caller. 1400 for no window of this process, 87 for no menu.
TORVEN_PLATFORM_API Status SetMenu(WindowHandle window, MenuHandle menu);
// 0 for none.
TORVEN_PLATFORM_API MenuHandle GetMenu(WindowHandle window);

// TrackPopupMenu flags.
inline constexpr std::uint32_t kTpmLeftAlign = 0x0000;
inline constexpr std::uint32_t kTpmRightButton = 0x0002;
inline constexpr std::uint32_t kTpmNoNotify = 0x0080;  // no kWmInitMenuPopup
inline constexpr std::uint32_t kTpmReturnCmd = 0x0100;  // the chosen id is returned, not posted
// Opens `menu` at the screen point (x, y) for `owner`, a window of the
// calling thread, and waits until the person chooses or closes it (see the
// top). Without kTpmReturnCmd gives 1 when an item was chosen (its command
// posted to the owner), else 0; with it, the chosen id or 0. 0 also for no
// menu or an owner that is not the calling thread's window.
TORVEN_PLATFORM_API std::uint32_t TrackPopupMenu(MenuHandle menu, std::uint32_t flags, int x, int y,
                                                 WindowHandle owner);

// What a person does to a window's menus, as messages the default window
// procedure answers. Open (posted, so the driver never waits inside the
// loop it runs): wParam the bar's popup index, lParam 1 for the system
// menu. Choose (sent; wParam the command id) and Close (sent) end the loop
// running for the window: 1 when they did, 0 for no loop or an item that
// cannot be chosen.
std::uint32_t MenuOpenMessage();
TORVEN_PLATFORM_API std::uint32_t MenuChooseMessage();
std::uint32_t MenuCloseMessage();
// The default window procedure's part: opens the bar's or the system
// menu's popup and runs the loop.
LResult DefaultMenuProcedure(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);
// The window's menus go with it.
void ForgetWindowMenus(WindowHandle window);

// A new menu made from template items (resources.h); 0 when memory is short.
MenuHandle MenuFromTemplate(const std::vector<MenuTemplateItem>& items);

// Where the bar's items lie: each its text (without "&" marks) and
// kMenuBarItemPadding either side; `index` from the bar's left edge.
inline constexpr int kMenuBarItemPadding = 8;
TORVEN_PLATFORM_API int MenuBarItemWidth(const MenuEntry& item);
TORVEN_PLATFORM_API int MenuBarItemLeft(const std::vector<MenuEntry>& bar, std::size_t index);

}  // namespace torven::platform::ui
