#include "platform/ui/ui_driver.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/desktop.h"
#include "platform/ui/menus.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

DialogThread::DialogThread(std::function<LResult()> show) {
  std::promise<std::uint32_t> started;
  std::future<std::uint32_t> thread_id = started.get_future();
  std::packaged_task<LResult()> task(std::move(show));
  result_ = task.get_future();
  thread_ = std::thread([task = std::move(task), started = std::move(started)]() mutable {
    (void)PeekMessage();  // the queue exists before anyone waits on it
    started.set_value(CurrentThreadId());
    task();
  });
  thread_id_ = thread_id.get();
}

DialogThread::~DialogThread() {
  if (thread_.joinable()) thread_.join();
}

bool DialogThread::Settle() { return WaitForInputIdle(thread_id_, kDriverPatienceMs); }

WindowHandle DialogThread::WaitForWindow() {
  if (!Settle()) return 0;
  WindowHandle newest = 0;
  for (const WindowHandle window : TopLevelWindows()) {
    const auto info = GetWindowInfo(window);
    if (info && info->thread_id == thread_id_ && info->Visible()) newest = window;
  }
  return newest;
}

LResult DialogThread::Result() {
  if (thread_.joinable()) thread_.join();
  return result_.get();
}

namespace {

// The window's thread has handled what reached it: a thread of this process
// sits idle in its loop; another process's has answered a message sent
// after all that came before.
bool Settled(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return false;
  if (WindowTable::Get().QueueOf(window)) return WaitForInputIdle(info->thread_id, kDriverPatienceMs);
  return SendMessageTimeout(window, kWmNull, 0, 0, kSmtoNormal, kDriverPatienceMs, nullptr) != 0;
}

// Settled, after steps posted to the window: another process's thread
// answers what is sent before what is posted, so a mark is posted behind
// the steps and looked for until the owner has taken it (or the window went).
bool SettledAfterPosts(WindowHandle window) {
  if (WindowTable::Get().QueueOf(window)) return Settled(window);
  static std::atomic<std::uint32_t> marks{0};
  const WParam mark = (static_cast<WParam>(::getpid()) << 32) | ++marks;
  if (!PostMessage(window, DriverMarkMessage(), mark, 0)) return !IsWindow(window);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDriverPatienceMs);
  do {
    if (!IsWindow(window) || GetProp(window, kDriverMarkProperty) == mark) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the owner is still at it
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

}  // namespace

WindowHandle WaitForTopLevelWindow(const std::function<bool(const WindowInfo&)>& match) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDriverPatienceMs);
  do {
    WindowHandle newest = 0;
    for (const WindowHandle window : TopLevelWindows()) {
      const auto info = GetWindowInfo(window);
      if (info && info->Visible() && match(*info)) newest = window;
    }
    if (Settled(newest) && IsShown(newest)) return newest;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window is still to come
  } while (std::chrono::steady_clock::now() < give_up);
  return 0;
}

bool WaitForNoTopLevelWindow(const std::function<bool(const WindowInfo&)>& match) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDriverPatienceMs);
  do {
    const std::vector<WindowHandle> windows = TopLevelWindows();
    if (std::none_of(windows.begin(), windows.end(), [&](WindowHandle window) {
          const auto info = GetWindowInfo(window);
          return info && info->Visible() && match(*info);
        })) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window is still to go
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

WindowHandle FindControl(WindowHandle parent, std::uint32_t id) { return GetDlgItem(parent, id); }

WindowHandle FindControlByText(WindowHandle parent, std::u16string_view text) {
  for (const WindowHandle child : ChildWindows(parent)) {
    if (TextOf(child) == text) return child;
  }
  return 0;
}

Status Press(WindowHandle button) {
  const auto info = GetWindowInfo(button);
  if (!info) return kErrorInvalidWindowHandle;
  if (!text::EqualsIgnoringAsciiCase(info->class_name, kButtonClass) || !info->Enabled() || !IsShown(button)) return kErrorAccessDenied;
  SendMessage(button, kBmClick, 0, 0);
  return kSuccess;
}

namespace {

// A control a person can reach: `class_name`, shown and enabled.
Status Reachable(WindowHandle control, std::initializer_list<std::u16string_view> classes) {
  const auto info = GetWindowInfo(control);
  if (!info) return kErrorInvalidWindowHandle;
  const bool known = std::any_of(classes.begin(), classes.end(), [&](std::u16string_view name) {
    return text::EqualsIgnoringAsciiCase(info->class_name, name);
  });
  if (!known || !info->Enabled() || !IsShown(control)) return kErrorAccessDenied;
  return kSuccess;
}

}  // namespace

Status PostPress(WindowHandle button) {
  if (const Status reachable = Reachable(button, {kButtonClass}); !reachable) return reachable;
  return PostMessage(button, kBmClick, 0, 0);
}

Status Type(WindowHandle edit, std::u16string_view text) {
  if (const Status reachable = Reachable(edit, {kEditClass}); !reachable) return reachable;
  SendMessage(edit, kEmSetSel, 0, -1);
  for (const char16_t typed : text) SendMessage(edit, kWmChar, typed, 0);
  return kSuccess;
}

Status PressKeys(std::uint32_t modifiers, std::uint32_t key) {
  const Result<WindowHandle> reached = PressKey(modifiers, key);
  if (!reached) return reached.error();
  // The calling thread handles its own keys when it next takes messages.
  if (GetWindowThreadProcessId(*reached, nullptr) != CurrentThreadId()) (void)Settled(*reached);
  return kSuccess;
}

Status PressKeysIn(WindowHandle window, std::uint32_t modifiers, std::uint32_t key) {
  auto top = GetWindowInfo(window);
  if (!top) return kErrorInvalidWindowHandle;
  while (!IsTopLevel(*top) && (top = GetWindowInfo(top->parent))) {
  }
  if (!top || !SetForegroundWindow(top->handle)) return kErrorInvalidWindowHandle;
  if (const auto queue = WindowTable::Get().QueueOf(window)) queue->SetFocusWindow(window);
  return PressKeys(modifiers, key);
}

Status Pick(WindowHandle list, int index) {
  if (const Status reachable = Reachable(list, {kComboBoxClass, kTabControlClass}); !reachable) return reachable;
  const LResult picked = SendMessage(list, PersonPicksMessage(), static_cast<WParam>(index), 0);
  return picked != 0 ? kSuccess : kErrorAccessDenied;
}

namespace {

// Sends a person's step to a list view that a person can reach.
Status StepOnList(WindowHandle list, std::uint32_t message, int index, LParam detail) {
  if (const Status reachable = Reachable(list, {kListViewClass}); !reachable) return reachable;
  const LResult done = SendMessage(list, message, static_cast<WParam>(static_cast<std::intptr_t>(index)), detail);
  return done != 0 ? kSuccess : kErrorAccessDenied;
}

}  // namespace

Status SelectRows(WindowHandle list, const std::vector<int>& rows) {
  if (!IsWindow(list)) return kErrorInvalidWindowHandle;
  if (rows.empty()) return kErrorInvalidParameter;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const LParam flags = at == 0 ? 0 : kRowClickControl;
    if (const Status clicked = StepOnList(list, ListViewRowClickMessage(), rows[at], flags); !clicked) return clicked;
  }
  return kSuccess;
}

Status RightClickRow(WindowHandle list, int row) {
  return StepOnList(list, ListViewRowClickMessage(), row, kRowClickRight);
}

Status ClickHeader(WindowHandle list, int column) {
  return StepOnList(list, ListViewHeaderClickMessage(), column, 0);
}

Status DragDivider(WindowHandle list, int column, int width) {
  return StepOnList(list, ListViewDividerDragMessage(), column, width);
}

Status DoubleClickDivider(WindowHandle list, int column) {
  return StepOnList(list, ListViewDividerDoubleClickMessage(), column, 0);
}

Status ChooseCloseItem(WindowHandle window) {
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  if (CloseItemState(window) != kMfEnabled) return kErrorAccessDenied;
  SendMessage(window, kWmSysCommand, kScClose, 0);
  return kSuccess;
}

namespace {

// Posts a person's step to the window and waits until its thread has handled it.
Status PostStep(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (const Status posted = PostMessage(window, message, wparam, lparam); !posted) return posted;
  return SettledAfterPosts(window) ? kSuccess : Status(kErrorTimeout);
}

// A window whose menus a person can reach: shown and enabled.
Status MenusReachable(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return kErrorInvalidWindowHandle;
  return info->Enabled() && IsShown(window) ? kSuccess : Status(kErrorAccessDenied);
}

const MenuEntry* FindEntry(const std::vector<MenuEntry>& items, std::uint32_t id) {
  for (const MenuEntry& item : items) {
    if ((item.flags & (kMfPopup | kMfSeparator)) == 0 && item.id == id) return &item;
    if (const MenuEntry* inside = FindEntry(item.items, id)) return inside;
  }
  return nullptr;
}

// The text without its "&" marks, as a person reads it.
std::u16string ShownMenuText(std::u16string_view text) {
  std::u16string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == u'&' && at + 1 < text.size()) ++at;
    shown.push_back(text[at]);
  }
  return shown;
}

// Opens what `open` sends (a bar popup or the system menu) and checks that
// it is open.
Status OpenPopup(WindowHandle window, WParam index, LParam system) {
  if (const Status reachable = MenusReachable(window); !reachable) return reachable;
  const std::optional<WindowMenus> before = MenusOf(window);
  if (!before || before->open) return kErrorAccessDenied;  // one popup at a time
  if (const Status opened = PostStep(window, MenuOpenMessage(), index, system); !opened) return opened;
  const std::optional<WindowMenus> after = MenusOf(window);
  return after && after->open ? kSuccess : Status(kErrorNotFound);
}

}  // namespace

Status OpenMenuBarPopup(WindowHandle window, int index) {
  const std::optional<WindowMenus> menus = MenusOf(window);
  if (!menus) return kErrorInvalidWindowHandle;
  if (index < 0 || static_cast<std::size_t>(index) >= menus->bar_items.size() ||
      menus->bar_items[static_cast<std::size_t>(index)].popup == 0) {
    return kErrorNotFound;
  }
  // A greyed title does not open.
  if ((menus->bar_items[static_cast<std::size_t>(index)].flags & (kMfGrayed | kMfDisabled)) != 0) return kErrorAccessDenied;
  return OpenPopup(window, static_cast<WParam>(index), 0);
}

Status OpenMenuBarPopup(WindowHandle window, std::u16string_view text) {
  const std::optional<WindowMenus> menus = MenusOf(window);
  if (!menus) return kErrorInvalidWindowHandle;
  const auto found = std::ranges::find_if(menus->bar_items, [&](const MenuEntry& item) {
    return ShownMenuText(item.text) == ShownMenuText(text);
  });
  if (found == menus->bar_items.end()) return kErrorNotFound;
  return OpenMenuBarPopup(window, static_cast<int>(found - menus->bar_items.begin()));
}

Status OpenSystemMenu(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return kErrorInvalidWindowHandle;
  if ((info->style & kWsSysMenu) == 0) return kErrorNotFound;
  return OpenPopup(window, 0, 1);
}

Status ChooseMenuItem(WindowHandle window, std::uint32_t id) {
  std::optional<WindowMenus> menus = MenusOf(window);
  if (!menus) return kErrorInvalidWindowHandle;
  if (!menus->open) {
    // A person opens the popup that holds the item first.
    const auto holds = std::ranges::find_if(menus->bar_items, [&](const MenuEntry& popup) {
      return popup.popup != 0 && FindEntry(popup.items, id) != nullptr;
    });
    const bool in_system = menus->system != 0 ? FindEntry(menus->system_items, id) != nullptr : id == kScClose;
    Status opened = kErrorNotFound;
    if (holds != menus->bar_items.end()) {
      opened = OpenMenuBarPopup(window, static_cast<int>(holds - menus->bar_items.begin()));
    } else if (in_system) {
      opened = OpenSystemMenu(window);
    }
    if (!opened) return opened;
    menus = MenusOf(window);
    if (!menus || !menus->open) return kErrorInvalidWindowHandle;
  }
  const MenuEntry* item = FindEntry(menus->open->items, id);
  if (item == nullptr || !item->Choosable()) {
    (void)CloseMenu(window);  // as a person gives up on it
    return item == nullptr ? kErrorNotFound : kErrorAccessDenied;
  }
  if (SendMessage(window, MenuChooseMessage(), id, 0) == 0) return kErrorAccessDenied;
  return SettledAfterPosts(window) ? kSuccess : Status(kErrorTimeout);
}

Status CloseMenu(WindowHandle window) {
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  if (SendMessage(window, MenuCloseMessage(), 0, 0) == 0) return kErrorNotFound;
  return SettledAfterPosts(window) ? kSuccess : Status(kErrorTimeout);
}

Status OpenContextMenu(WindowHandle list, int row) {
  if (const Status reachable = Reachable(list, {kListViewClass}); !reachable) return reachable;
  const std::optional<ListViewInfo> state = ListViewOf(list);
  if (!state || row < 0 || row >= state->item_count) return kErrorAccessDenied;
  // Posted: the owner's menu loop runs inside its handling of the click.
  return PostStep(list, ListViewRowClickMessage(), static_cast<WParam>(row), kRowClickRight);
}

std::uint32_t MenuItemState(WindowHandle window, std::uint32_t id) {
  const std::optional<WindowMenus> menus = MenusOf(window);
  if (!menus) return kNoMenuItem;
  for (const std::vector<MenuEntry>* items :
       {menus->open ? &menus->open->items : nullptr, &menus->bar_items, &menus->system_items}) {
    if (items == nullptr) continue;
    if (const MenuEntry* item = FindEntry(*items, id)) return item->flags;
  }
  return kNoMenuItem;
}

WindowHandle FindToolbar(WindowHandle window) {
  for (const WindowHandle child : ChildWindows(window)) {
    const auto info = GetWindowInfo(child);
    if (info && text::EqualsIgnoringAsciiCase(info->class_name, kToolbarClass)) return child;
  }
  return 0;
}

std::optional<std::uint8_t> ToolbarButtonState(WindowHandle toolbar, int command) {
  const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
  if (!state) return std::nullopt;
  for (const ToolbarButtonInfo& button : state->buttons) {
    if ((button.style & kTbStyleSep) == 0 && button.command == command) return button.state;
  }
  return std::nullopt;
}

Status PressToolbarButton(WindowHandle toolbar, int command) {
  if (const Status reachable = Reachable(toolbar, {kToolbarClass}); !reachable) return reachable;
  const std::optional<std::uint8_t> state = ToolbarButtonState(toolbar, command);
  if (!state) return kErrorNotFound;
  if (!ToolbarButtonClickable(*state)) return kErrorAccessDenied;
  // Posted: the command may open a modal box, which waits for the person.
  return PostStep(toolbar, ToolbarClickMessage(), static_cast<WParam>(command), 0);
}

Result<std::u16string> PointAtToolbarButton(WindowHandle toolbar, int command) {
  if (const Status reachable = Reachable(toolbar, {kToolbarClass}); !reachable) {
    return Result<std::u16string>::Error(reachable.error());
  }
  if (!ToolbarButtonState(toolbar, command)) return Result<std::u16string>::Error(kErrorNotFound);
  if (SendMessage(toolbar, ToolbarPointMessage(), static_cast<WParam>(command), 0) == 0) {
    return Result<std::u16string>::Error(kErrorAccessDenied);
  }
  const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
  if (!state || state->tip_command != command) return Result<std::u16string>::Error(kErrorInvalidWindowHandle);
  return state->tip;
}

std::u16string TextOf(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  return info ? info->text : std::u16string();
}

bool IsShown(WindowHandle window) {
  for (auto info = GetWindowInfo(window); info; info = GetWindowInfo(info->parent)) {
    if (!info->Visible()) return false;
    if ((info->style & kWsChild) == 0) return true;
  }
  return false;
}

}  // namespace torven::platform::ui
