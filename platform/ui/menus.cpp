// Menus: the process's table of menus, the copies kept in the windows'
// records, and the menu loop.
#include "platform/ui/menus.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include "platform/thread.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/picture.h"
#include "platform/ui/resources.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// Keeps the process's menus in one table under a single mutex and rebuilds the copies in the
// windows' records when a menu changes, so drawing code can read the copy through MenusOf without
// touching the table. An edit takes the lock, finds the item, changes it and calls Changed, which
// reaches each window whose menus share the same root. An open popup is a nested message loop on
// the owner's thread: RunMenuLoop publishes the popup and dispatches messages until EndMenuLoop,
// called from DefaultMenuProcedure, records the outcome in the thread's active loop. The mutex is
// not recursive, so code holding it must not call a function that locks it again, nor send or
// dispatch messages.
struct MenuItem {
  std::uint32_t id = 0;
  std::u16string text;
  // Holds only bits of kItemFlags; lookup bits such as kMfByPosition are masked off before
  // storing.
  std::uint32_t flags = 0;
  // A handle into the table rather than a pointer, so it is looked up again at each use. The menu
  // it names points back through its `parent`.
  MenuHandle popup = 0;
};

// Each menu has at most one parent and AppendLocked refuses cycles, so the menus form trees. Root,
// Entries and Erase rely on that to come to an end.
struct Menu {
  MenuHandle parent = 0;  // the menu holding this one as a popup
  std::vector<MenuItem> items;
};

// The menus a window shows: what its record's copy is made from.
struct WindowRoots {
  // The handle may outlive its menu: DestroyMenu leaves it here, and Entries then gives an empty
  // list for it.
  MenuHandle bar = 0;
  MenuHandle system = 0;
  std::optional<OpenMenu> open;  // its items are filled in when copied
};

// The flags an item keeps of what a caller gives.
constexpr std::uint32_t kItemFlags = kMfGrayed | kMfDisabled | kMfChecked | kMftRadioCheck | kMfSeparator | kMfPopup;

// Every menu of the process. Lock order: this table, then the window table
// (a change copies the menus into the records of the windows showing them).
class MenuTable {
 public:
  static MenuTable& Get() {
    static auto* table = new MenuTable;  // outlives every thread's windows
    return *table;
  }

  // The other methods do not lock; the caller holds this lock across the whole find, change and
  // copy, since the pointers they return are good only that long.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

  MenuHandle Add() {
    // Handles only count up, the first being 0x00A00001, so the handle of a destroyed menu is not
    // given to a later one and a stale handle simply finds nothing.
    const MenuHandle handle = ++last_;
    menus_[handle] = Menu{};
    return handle;
  }

  // 0 is not a key of the table, so looking up "no menu" gives null like any unknown handle. The
  // pointer survives the adding of other menus (a std::map keeps its nodes in place) but not the
  // erasing of this one.
  Menu* Find(MenuHandle menu) {
    const auto found = menus_.find(menu);
    return found == menus_.end() ? nullptr : &found->second;
  }

  // Erases the menu and, by recursion, the popups below it; an unknown handle or 0 does nothing.
  // The item in a parent menu that names this one is left alone, so DestroyMenu removes that
  // first.
  void Erase(MenuHandle menu) {
    const auto found = menus_.find(menu);
    if (found == menus_.end()) return;
    // Moved out first, because erasing the map entry destroys the list the loop below walks.
    const std::vector<MenuItem> items = std::move(found->second.items);
    menus_.erase(found);
    for (const MenuItem& item : items) {
      if (item.popup != 0) Erase(item.popup);
    }
  }

  // Climbs the parent links to the top. A handle that is not in the table comes back unchanged,
  // which lets Changed still match windows holding the handle of a menu just destroyed.
  MenuHandle Root(MenuHandle menu) {
    for (const Menu* found = Find(menu); found != nullptr && found->parent != 0; found = Find(menu)) {
      menu = found->parent;
    }
    return menu;
  }

  // The item `item` names in `menu`: by position, or by command id in the
  // menu and its popups. The menu holding it and its place, or nothing.
  std::optional<std::pair<Menu*, std::size_t>> FindItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags) {
    Menu* found = Find(menu);
    if (found == nullptr) return std::nullopt;
    // A position counts in this menu alone; popups are searched only for command ids.
    if ((flags & kMfByPosition) != 0) {
      if (item >= found->items.size()) return std::nullopt;
      return std::pair{found, static_cast<std::size_t>(item)};
    }
    // This level is searched in full before any popup, so when an id occurs both here and in a
    // popup, the one here wins.
    for (std::size_t at = 0; at < found->items.size(); ++at) {
      const MenuItem& each = found->items[at];
      // Popups and separators have id 0 and are passed over, or a search for command 0 would stop
      // at one of them.
      if (each.popup == 0 && (each.flags & kMfSeparator) == 0 && each.id == item) return std::pair{found, at};
    }
    for (const MenuItem& each : found->items) {
      if (each.popup == 0) continue;
      // Goes depth first in item order. With a bar of File (holding command 1) and command 2, a
      // search for 1 fails on the bar, enters File and gives File's menu with place 0.
      if (auto inside = FindItem(each.popup, item, flags)) return inside;
    }
    return std::nullopt;
  }

  // Makes a deep copy, popups nested inside their items, so the result can be read without the
  // lock. An unknown menu or 0 gives an empty list.
  std::vector<MenuEntry> Entries(MenuHandle menu) {
    std::vector<MenuEntry> entries;
    const Menu* found = Find(menu);
    if (found == nullptr) return entries;
    for (const MenuItem& item : found->items) {
      MenuEntry entry{item.id, item.text, item.flags, item.popup, {}};
      if (item.popup != 0) entry.items = Entries(item.popup);
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // Creates an empty entry when the window has none. Callers follow up with CopyWindow, which
  // drops the entry again if the window is gone.
  WindowRoots& RootsOf(WindowHandle window) { return windows_[window]; }
  std::optional<WindowRoots> TakeRoots(WindowHandle window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return std::nullopt;
    WindowRoots roots = std::move(found->second);
    windows_.erase(found);
    return roots;
  }

  // Copies the menus of every window showing `menu` (or a menu of its tree)
  // into the window's record; a window that went is forgotten.
  void Changed(MenuHandle menu) {
    // Roots are compared because a change deep in a tree shows wherever the tree does: if bar A
    // holds popup B, a change to B gives root A and matches each window whose bar is A.
    const MenuHandle root = Root(menu);
    for (auto at = windows_.begin(); at != windows_.end();) {
      const WindowRoots& roots = at->second;
      const bool shows = Root(roots.bar) == root || Root(roots.system) == root || (roots.open && Root(roots.open->menu) == root);
      // Copy runs only for windows that show the menu, so a false here means the window itself
      // went.
      if (shows && !Copy(at->first, roots)) {
        at = windows_.erase(at);
      } else {
        ++at;
      }
    }
  }

  // Copies the window's menus into its record; false when it went.
  bool Copy(WindowHandle window, const WindowRoots& roots) {
    // Built completely before Change is called, leaving only a move to do inside the callback.
    WindowMenus copy;
    copy.bar = roots.bar;
    copy.bar_items = Entries(roots.bar);
    copy.system = roots.system;
    copy.system_items = Entries(roots.system);
    // The open popup's items are read anew at each copy, so greying an item while the popup is
    // open reaches the record too.
    if (roots.open) {
      copy.open = *roots.open;
      copy.open->items = Entries(roots.open->menu);
    }
    return WindowTable::Get().Change(window, [&](WindowRecord& record) { record.menus = std::move(copy); });
  }

  void CopyWindow(WindowHandle window) {
    const auto found = windows_.find(window);
    if (found != windows_.end() && !Copy(window, found->second)) windows_.erase(found);
  }

 private:
  MenuTable() = default;

  std::mutex mutex_;
  std::map<MenuHandle, Menu> menus_;
  // A window has an entry from its first RootsOf until ForgetWindowMenus takes it or a copy into
  // its record fails.
  std::map<WindowHandle, WindowRoots> windows_;
  MenuHandle last_ = 0x00A00000;  // no small number passes for a menu
};

MenuTable& Menus() { return MenuTable::Get(); }

// A new empty menu; 0 when memory is short.
MenuHandle NewMenu() {
  try {
    auto lock = Menus().Lock();
    return Menus().Add();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The caller holds the table's lock and brings the windows' copies up to date itself.
bool AppendLocked(MenuHandle menu, std::uint32_t flags, std::uintptr_t id_or_popup, std::u16string_view text) {
  Menu* found = Menus().Find(menu);
  if (found == nullptr) return false;
  MenuItem item;
  item.flags = flags & kItemFlags;
  if ((flags & kMfPopup) != 0) {
    // A popup belongs to one menu, and never to one inside itself.
    Menu* popup = Menus().Find(id_or_popup);
    // A popup without a parent can contain `menu` only by being its root, so one comparison rules
    // out cycles. With B inside A, adding A to B is refused because B's root is A; adding A to
    // itself fails the same way.
    if (popup == nullptr || popup->parent != 0 || Menus().Root(menu) == id_or_popup) return false;
    popup->parent = menu;
    item.popup = id_or_popup;
  } else if ((flags & kMfSeparator) == 0) {
    item.id = static_cast<std::uint32_t>(id_or_popup);
  }
  if ((flags & kMfSeparator) == 0) item.text = text;
  found->items.push_back(std::move(item));
  return true;
}

// Changes the item `item` names; kNoMenuItem for none, else what `change` gives.
std::uint32_t ChangeItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags,
                         const std::function<std::uint32_t(MenuItem&)>& change) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, item, flags);
  if (!found) return kNoMenuItem;
  // `change` runs under the lock, so it must not call the public menu functions. It must not
  // answer kNoMenuItem either, which stands for an item not found.
  const std::uint32_t answer = change(found->first->items[found->second]);
  // The item may lie in a popup of `menu`, but both have the same root, so the same windows are
  // refreshed.
  Menus().Changed(menu);
  return answer;
}

bool OwnedByCallingThread(WindowHandle window) {
  return GetWindowThreadProcessId(window, nullptr) == CurrentThreadId() && WindowTable::Get().QueueOf(window) != nullptr;
}

// A popup's loop running on this thread: what ends it is set by the
// person's messages (a chosen id, or 0 for closed).
struct MenuLoop {
  WindowHandle window = 0;
  MenuHandle menu = 0;
  std::uint32_t command_message = 0;  // what a choice posts (kWmCommand, kWmSysCommand); 0: nothing
  // Empty while the loop runs; then the chosen id, or 0 when the popup was closed.
  std::optional<std::uint32_t> end;
};
// The innermost loop of this thread, or null. It points at a local of RunMenuLoop, which puts the
// outer loop back before returning.
thread_local MenuLoop* active_loop = nullptr;

// What the popup's loop ends with: the chosen command, or 0. A choice is
// posted as `command_message` (unless 0) as it is made, ahead of anything
// posted after it.
std::uint32_t RunMenuLoop(WindowHandle window, OpenMenu open, bool notify, std::uint32_t command_message) {
  // Sent before the popup is published and without the lock: the owner's handler can grey or add
  // items through the public functions, and the first copy already shows the result.
  if (notify) {
    (void)SendMessage(window, kWmInitMenuPopup, open.menu,
                      MakeInitMenuPopupLParam(open.index, open.kind == OpenMenuKind::kSystem));
  }
  MenuLoop loop{window, open.menu, command_message, std::nullopt};
  MenuLoop* const outer = std::exchange(active_loop, &loop);
  {
    // The lock is held for this block only. Handlers dispatched by the loop below call menu
    // functions that take it themselves.
    auto lock = Menus().Lock();
    Menus().RootsOf(window).open = std::move(open);
    Menus().CopyWindow(window);
  }
  Message message;
  // A dispatched message may destroy the window, which ends the loop without a choice.
  while (!loop.end && IsWindow(window)) {
    if (!GetMessage(message)) {
      PostQuitMessage(static_cast<int>(message.wparam));  // for the loop that runs this one
      break;
    }
    // Escape leaves `end` empty, so the result is 0, the same as for a close.
    if (loop.end || (message.message == kWmKeyDown && message.wparam == kVkEscape)) break;
    if (message.message == MenuOpenMessage()) continue;  // one popup at a time
    (void)DispatchMessage(message);
  }
  active_loop = outer;
  auto lock = Menus().Lock();
  // If the window went during the loop, its entry was already taken; RootsOf makes an empty one
  // here and CopyWindow removes it when the copy fails.
  Menus().RootsOf(window).open.reset();
  Menus().CopyWindow(window);
  return loop.end.value_or(0);
}

// The person chooses `id` (or, with nothing, closes the popup) in the loop
// running for `window`; 1 when that ends the loop, 0 for no loop or an item
// that cannot be chosen (a greyed one leaves the popup open).
LResult EndMenuLoop(WindowHandle window, std::optional<std::uint32_t> id) {
  // Only the innermost loop of the calling thread can be ended, and only through its own window.
  if (active_loop == nullptr || active_loop->window != window) return 0;
  if (id) {
    // Looks the id up at the moment of choice, so an item greyed since the popup opened is
    // refused. The search covers nested popups as well.
    const std::uint32_t state = GetMenuState(active_loop->menu, *id, kMfByCommand);
    if (state == kNoMenuItem || (state & (kMfGrayed | kMfDisabled | kMfPopup)) != 0) return 0;
  }
  // Set before anything is posted, since the loop tests it on waking.
  active_loop->end = id.value_or(0);
  (void)PostMessage(window, kWmNull, 0, 0);  // wakes the loop
  // Posted after kWmNull: once `end` is set the loop takes at most one more message, so the
  // command stays queued for the loop outside. With kTpmReturnCmd `command_message` is 0 and the
  // id is only returned.
  if (id && active_loop->command_message != 0) {
    const bool system = active_loop->command_message == kWmSysCommand;
    (void)PostMessage(window, active_loop->command_message, system ? *id : MakeCommandWParam(*id, 0), 0);
  }
  return 1;
}

// Where the bar's popup `index` opens: under its title.
Point BarPopupPoint(WindowHandle window, const std::vector<MenuEntry>& bar, int index) {
  const auto info = GetWindowInfo(window);
  if (!info) return {};
  // kWsCaption is made of two style bits, and either can be set without a caption, hence the
  // comparison with the full value.
  const int caption = (info->style & kWsCaption) == kWsCaption ? kCaptionHeight : 0;
  // With the window's left edge at 100 and bar items 40 and 50 wide, popup 1 opens at x = 140.
  return Point{info->rect.left + MenuBarItemLeft(bar, static_cast<std::size_t>(index)),
               info->rect.top + caption + kMenuBarHeight};
}

}  // namespace

int MenuBarItemWidth(const MenuEntry& item) {
  std::u16string shown;
  for (std::size_t at = 0; at < item.text.size(); ++at) {
    // Skips an "&" and keeps the character after it: "&File" is measured as "File" and "A&&B" as
    // "A&B". An "&" at the very end has nothing to mark and is kept.
    if (item.text[at] == u'&' && at + 1 < item.text.size()) ++at;
    shown.push_back(item.text[at]);
  }
  return MeasureTextLine(shown).width + 2 * kMenuBarItemPadding;
}

// Adds up the widths before `index`: items 40 and 50 wide give 0, 40 and 90 for indexes 0, 1 and
// 2. An index past the end gives the whole bar's width.
int MenuBarItemLeft(const std::vector<MenuEntry>& bar, std::size_t index) {
  int left = 0;
  for (std::size_t at = 0; at < index && at < bar.size(); ++at) left += MenuBarItemWidth(bar[at]);
  return left;
}

// Reads the window's record rather than the menu table, so it does not take the table's lock. The
// result stays empty unless Read runs the callback.
std::optional<WindowMenus> MenusOf(WindowHandle window) {
  std::optional<WindowMenus> menus;
  WindowTable::Get().Read(window, [&](const WindowRecord& record) { menus = record.menus; });
  return menus;
}

// Both functions make the same kind of menu; whether it serves as a bar or a popup depends on
// where it is attached later.
MenuHandle CreateMenu() { return NewMenu(); }
MenuHandle CreatePopupMenu() { return NewMenu(); }

bool DestroyMenu(MenuHandle menu) {
  auto lock = Menus().Lock();
  Menu* found = Menus().Find(menu);
  if (found == nullptr) return false;
  // A top menu has parent 0, which finds nothing, so this step is skipped for it.
  if (Menu* parent = Menus().Find(found->parent)) {
    std::erase_if(parent->items, [&](const MenuItem& item) { return item.popup == menu; });
  }
  // Taken before the erase, which removes the parent link; afterwards a popup's handle would count
  // as its own root and the windows showing its former parent would be missed.
  const MenuHandle root = Menus().Root(menu);
  Menus().Erase(menu);
  // For a destroyed top menu, windows still holding its handle match here and have their copied
  // items emptied.
  Menus().Changed(root);
  return true;
}

OwnedMenu::~OwnedMenu() {
  if (menu_ != 0) (void)DestroyMenu(menu_);
}

// The source is left with 0, so just one object destroys the menu.
OwnedMenu::OwnedMenu(OwnedMenu&& other) noexcept : menu_(std::exchange(other.menu_, 0)) {}

OwnedMenu& OwnedMenu::operator=(OwnedMenu&& other) noexcept {
  // Without this test, moving an object onto itself would destroy its menu and keep the dead
  // handle.
  if (this != &other) {
    if (menu_ != 0) (void)DestroyMenu(menu_);
    menu_ = std::exchange(other.menu_, 0);
  }
  return *this;
}

MenuHandle MenuFromTemplate(const std::vector<MenuTemplateItem>& items) {
  const MenuHandle menu = NewMenu();
  if (menu == 0) return 0;
  for (const MenuTemplateItem& item : items) {
    std::uintptr_t id_or_popup = item.id;
    // The popup is built in full before it is attached. If that fails, destroying `menu` also
    // removes the popups attached so far.
    if ((item.flags & kMfPopup) != 0 && (id_or_popup = MenuFromTemplate(item.items)) == 0) {
      (void)DestroyMenu(menu);
      return 0;
    }
    // Locked per item, because the recursive call, NewMenu and DestroyMenu take the lock
    // themselves. No window shows the new menu yet, so no copies need refreshing.
    auto lock = Menus().Lock();
    (void)AppendLocked(menu, item.flags, id_or_popup, item.text);
  }
  return menu;
}

Result<MenuHandle> LoadMenu(const ResourceSet& resources, std::uint32_t id) {
  const MenuTemplate* found = resources.FindMenu(id);
  if (found == nullptr) return Result<MenuHandle>::Error(kErrorResourceNotFound);
  const MenuHandle menu = MenuFromTemplate(found->items);
  if (menu == 0) return Result<MenuHandle>::Error(kErrorNotEnoughMemory);
  return menu;
}

bool AppendMenu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id_or_popup, std::u16string_view text) {
  auto lock = Menus().Lock();
  if (!AppendLocked(menu, flags, id_or_popup, text)) return false;
  Menus().Changed(menu);
  return true;
}

bool ModifyMenu(MenuHandle menu, std::uint32_t item, std::uint32_t flags, std::uint32_t new_id,
                std::u16string_view text) {
  return ChangeItem(menu, item, flags, [&](MenuItem& changed) {
           // Whether an item is a popup cannot be changed here: the bit comes from the item, not
           // from `flags`.
           const std::uint32_t kept_popup = changed.flags & kMfPopup;
           // For a popup item and `flags` of kMfByPosition | kMfGrayed (0x0401), the mask leaves
           // 0x0001 and the kept bit makes it 0x0011.
           changed.flags = (flags & kItemFlags & ~kMfPopup) | kept_popup;
           if (kept_popup == 0) changed.id = (flags & kMfSeparator) != 0 ? 0 : new_id;
           changed.text = (flags & kMfSeparator) != 0 ? std::u16string() : std::u16string(text);
           // Any answer other than kNoMenuItem reports success to the comparison below.
           return 0U;
         }) != kNoMenuItem;
}

std::optional<std::u16string> GetMenuString(MenuHandle menu, std::uint32_t item, std::uint32_t flags) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, item, flags);
  if (!found) return std::nullopt;
  return found->first->items[found->second].text;
}

std::uint32_t EnableMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags_and_state) {
  return ChangeItem(menu, item, flags_and_state, [&](MenuItem& changed) {
    const std::uint32_t had = changed.flags & (kMfGrayed | kMfDisabled);
    // Both bits are replaced together, so kMfEnabled (0) clears either one. Enabling an item with
    // flags 0x0009 leaves 0x0008 and answers 0x0001.
    changed.flags = (changed.flags & ~(kMfGrayed | kMfDisabled)) | (flags_and_state & (kMfGrayed | kMfDisabled));
    return had;
  });
}

std::uint32_t CheckMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags_and_check) {
  return ChangeItem(menu, item, flags_and_check, [&](MenuItem& changed) {
    const std::uint32_t had = changed.flags & kMfChecked;
    // Only the check bit changes and the radio style stays: unchecking 0x0208 leaves 0x0200 and
    // answers 0x0008.
    changed.flags = (changed.flags & ~kMfChecked) | (flags_and_check & kMfChecked);
    return had;
  });
}

bool CheckMenuRadioItem(MenuHandle menu, std::uint32_t first, std::uint32_t last, std::uint32_t check,
                        std::uint32_t flags) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, check, flags);
  if (!found) return false;
  // The group lies within the one menu that directly holds `check`; its popups are not entered.
  std::vector<MenuItem>& items = found->first->items;
  const auto in_range = [&](std::size_t at) {
    // `first` and `last` are positions or command ids, as `check` is. With ids 10, 11, 12, 20, a
    // range of 10 to 12 and `check` 11, items 10 and 12 are cleared, 11 gets the dot and 20 is
    // untouched.
    const std::uint32_t key = (flags & kMfByPosition) != 0 ? static_cast<std::uint32_t>(at) : items[at].id;
    return key >= first && key <= last && items[at].popup == 0 && (items[at].flags & kMfSeparator) == 0;
  };
  // Tested before the first change, so a refused call leaves the marks as they were.
  if (!in_range(found->second)) return false;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (!in_range(at)) continue;
    items[at].flags &= ~(kMfChecked | kMftRadioCheck);
    if (at == found->second) items[at].flags |= kMfChecked | kMftRadioCheck;
  }
  Menus().Changed(menu);
  return true;
}

std::uint32_t GetMenuState(MenuHandle menu, std::uint32_t item, std::uint32_t flags) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, item, flags);
  if (!found) return kNoMenuItem;
  const MenuItem& got = found->first->items[found->second];
  if (got.popup == 0) return got.flags;
  const Menu* popup = Menus().Find(got.popup);
  const std::uint32_t count = popup != nullptr ? static_cast<std::uint32_t>(popup->items.size()) : 0;
  // A popup with 3 items and flags 0x0011 gives 0x0311. The count keeps only its low 8 bits, and
  // flags above the low byte, such as kMftRadioCheck, make way for it.
  return ((count & 0xFF) << 8) | (got.flags & 0xFF);
}

int GetMenuItemCount(MenuHandle menu) {
  auto lock = Menus().Lock();
  const Menu* found = Menus().Find(menu);
  return found != nullptr ? static_cast<int>(found->items.size()) : -1;
}

std::uint32_t GetMenuItemID(MenuHandle menu, int position) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, static_cast<std::uint32_t>(position), kMfByPosition);
  // A negative position becomes a huge unsigned one in the cast and is refused here in any case.
  if (!found || position < 0) return kNoMenuItem;
  const MenuItem& item = found->first->items[found->second];
  // A separator gives its id, 0, whereas a popup gives kNoMenuItem.
  return item.popup != 0 ? kNoMenuItem : item.id;
}

MenuHandle GetSubMenu(MenuHandle menu, int position) {
  auto lock = Menus().Lock();
  const auto found = Menus().FindItem(menu, static_cast<std::uint32_t>(position), kMfByPosition);
  // A command or separator has popup 0, so it gives the same answer as a position with no item.
  return found && position >= 0 ? found->first->items[found->second].popup : 0;
}

Status SetMenu(WindowHandle window, MenuHandle menu) {
  // The empty callback makes this purely a test that the window exists in this process.
  if (!WindowTable::Get().ReadLocal(window, [](const WindowRecord&) {})) return kErrorInvalidWindowHandle;
  auto lock = Menus().Lock();
  if (menu != 0 && Menus().Find(menu) == nullptr) return kErrorInvalidParameter;
  // Only the bar set at the time goes with the window; one replaced here stays in the table until
  // its owner destroys it.
  Menus().RootsOf(window).bar = menu;
  Menus().CopyWindow(window);
  return kSuccess;
}

// Answers from the window's record, and gives 0 for an unknown window as well as for one without a
// bar.
MenuHandle GetMenu(WindowHandle window) {
  const std::optional<WindowMenus> menus = MenusOf(window);
  return menus ? menus->bar : 0;
}

MenuHandle GetSystemMenu(WindowHandle window, bool revert) {
  const auto info = GetWindowInfo(window);
  if (!info || (info->style & kWsSysMenu) == 0 || !WindowTable::Get().QueueOf(window)) return 0;
  auto lock = Menus().Lock();
  WindowRoots& roots = Menus().RootsOf(window);
  if (revert && roots.system != 0) {
    Menus().Erase(roots.system);
    roots.system = 0;
  }
  // Reached on the first call and after a revert, so reverting leaves a fresh menu holding only
  // the close command, under a new handle.
  if (roots.system == 0) {
    roots.system = Menus().Add();
    (void)AppendLocked(roots.system, kMfString, kScClose, u"閉じる(&C)");
    Menus().CopyWindow(window);
  }
  return revert ? 0 : roots.system;
}

std::uint32_t TrackPopupMenu(MenuHandle menu, std::uint32_t flags, int x, int y, WindowHandle owner) {
  // GetMenuItemCount serves as the test that the menu exists; an empty menu counts 0 and still
  // opens.
  if (!OwnedByCallingThread(owner) || GetMenuItemCount(menu) < 0) return 0;
  OpenMenu open;
  open.menu = menu;
  open.kind = OpenMenuKind::kTracked;
  open.at = Point{x, y};
  const bool return_id = (flags & kTpmReturnCmd) != 0;
  const std::uint32_t chosen =
      RunMenuLoop(owner, std::move(open), (flags & kTpmNoNotify) == 0, return_id ? 0 : kWmCommand);
  // If command 42 is chosen, kTpmReturnCmd gives 42 with nothing posted; otherwise kWmCommand has
  // been posted and the answer is 1. A closed popup gives 0 either way.
  return return_id || chosen == 0 ? chosen : 1;
}

std::uint32_t MenuOpenMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonOpensMenu");
  return message;
}

std::uint32_t MenuChooseMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonChoosesMenuItem");
  return message;
}

std::uint32_t MenuCloseMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonClosesMenu");
  return message;
}

// Opening does not return until the popup has closed, as the loop runs inside this call, and it
// then gives 1 whether or not an item was chosen.
LResult DefaultMenuProcedure(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (message == MenuChooseMessage()) return EndMenuLoop(window, static_cast<std::uint32_t>(wparam));
  if (message == MenuCloseMessage()) return EndMenuLoop(window, std::nullopt);
  if (message != MenuOpenMessage() || !OwnedByCallingThread(window)) return 0;
  OpenMenu open;
  const bool system = lparam == 1;
  if (system) {
    open.kind = OpenMenuKind::kSystem;
    // Makes the system menu if the window has none yet; a window without kWsSysMenu gives 0 and is
    // turned away below.
    open.menu = GetSystemMenu(window, false);
    if (const auto info = GetWindowInfo(window)) {
      open.at = Point{info->rect.left, info->rect.top + ((info->style & kWsCaption) == kWsCaption ? kCaptionHeight : 0)};
    }
  } else {
    const std::optional<WindowMenus> menus = MenusOf(window);
    open.index = static_cast<int>(wparam);
    // The popup comes from the live table, while its position is worked out from the copied bar
    // items.
    open.menu = GetSubMenu(GetMenu(window), open.index);
    if (menus) open.at = BarPopupPoint(window, menus->bar_items, open.index);
  }
  // Also ends here when the bar's item is a plain command, the index is out of range or the window
  // has no bar.
  if (open.menu == 0) return 0;
  (void)RunMenuLoop(window, std::move(open), true, system ? kWmSysCommand : kWmCommand);
  return 1;
}

void ForgetWindowMenus(WindowHandle window) {
  auto lock = Menus().Lock();
  // Taking the entry out first means later changes to menus no longer try to copy into this
  // window.
  const std::optional<WindowRoots> roots = Menus().TakeRoots(window);
  if (!roots) return;
  // Erase passes over 0, so a window with no bar or no system menu needs no test.
  Menus().Erase(roots->bar);
  Menus().Erase(roots->system);
}

}  // namespace torven::platform::ui
