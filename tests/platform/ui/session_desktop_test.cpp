// One desktop for every process of a session: windows of another process
// read at once (its owner busy or not), one handle space and z-order,
// messages to its windows (texts carried, pointers not, a sender freed when
// the owner ends or hangs), broadcasts that stay in the session, the
// process table, and the driver at work on another process's windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/session.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menus.h"
#include "platform/ui/processes.h"
#include "platform/ui/session_desktop.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"
#include "tests/platform/ui/test_menus.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::platform::ui {
namespace session_desktop_test {

using torven::testing::ChildProcess;
using torven::testing::Link;

constexpr std::u16string_view kChildClass = u"TorvenDesktopChild";
constexpr char kBroadcastName[] = "TorvenDesktopTestBroadcast";
constexpr std::uint32_t kEditId = 10;
constexpr std::uint32_t kPasswordId = 11;
constexpr std::uint32_t kButtonId = 12;

// What a child's window does when the parent asks.
constexpr std::uint32_t kBlock = kWmUser + 21;  // changes its text, then blocks until the parent says 'g'
constexpr std::uint32_t kEnd = kWmUser + 22;    // its process ends inside the procedure
constexpr std::uint32_t kHang = kWmUser + 23;   // its clock passes the hung limit, then it blocks

// Each test forks its children before its own process joins the desktop
// (a child may start no thread when forked beside one).
class SessionDesktopTest : public torven::testing::MachineRootTest {
 protected:
  void SetUp() override { LeaveSessionDesktop(); }
};

WindowSpec TopLevel(std::u16string_view text, std::u16string_view class_name = kChildClass) {
  WindowSpec spec;
  spec.class_name = std::u16string(class_name);
  spec.text = std::u16string(text);
  spec.style = kWsPopup | kWsVisible;
  spec.rect = {100, 100, 400, 300};
  return spec;
}

WindowSpec Control(std::u16string_view class_name, WindowHandle parent, std::uint32_t id, std::uint32_t style = 0) {
  WindowSpec spec;
  spec.class_name = std::u16string(class_name);
  spec.style = kWsChild | kWsVisible | style;
  spec.parent = parent;
  spec.id = id;
  spec.rect = {10, 10 + 30 * static_cast<int>(id - kEditId), 200, 35 + 30 * static_cast<int>(id - kEditId)};
  return spec;
}

// A child's window: closes the child's loop on kWmClose, answers the
// parent's asks, and tells the parent 'm' for the broadcast and 'p' for a
// press of its button.
WindowProcedure ChildProcedure(Link& link) {
  return [&link](WindowHandle window, std::uint32_t message, WParam wparam, LParam) -> LResult {
    if (message == kWmClose) {
      PostQuitMessage(0);
      return 1;
    }
    if (message == kBlock) {
      (void)SetWindowText(window, u"busy");
      link.Send('b');
      return link.Receive() == 'g' ? 7 : 0;
    }
    if (message == kEnd) _exit(0);
    if (message == RegisterWindowMessage(kBroadcastName)) link.Send('m');
    if (message == kWmCommand && (wparam & 0xFFFF) == kButtonId) link.Send('p');
    return 0;
  };
}

// A child's life: `make` makes its windows, it tells the parent 'r', and
// pumps messages until one of its windows is closed.
int Pump(Link& link, const std::function<void()>& make) {
  make();
  link.Send('r');
  Message message;
  while (GetMessage(message)) DispatchMessage(message);
  return 0;
}

// The z-order of the windows of the given classes (the test process may
// hold windows of earlier tests).
std::vector<WindowHandle> ZOrder() {
  std::vector<WindowHandle> order;
  EnumWindows([&](WindowHandle window) {
    const auto info = GetWindowInfo(window);
    if (info && (info->class_name == kChildClass || info->class_name == u"TorvenDesktopParent")) {
      order.push_back(window);
    }
    return true;
  });
  return order;
}

TEST_F(SessionDesktopTest, WindowsOfBothProcessesShareHandlesAndZOrderAndAreReadAtOnce) {
  ChildProcess child([](Link& link) {
    return Pump(link, [&] {
      const WindowHandle one = *CreateWindow(TopLevel(u"one"), ChildProcedure(link));
      WindowSpec owned = TopLevel(u"two");
      owned.owner = one;
      (void)SetActiveWindow(*CreateWindow(owned, ChildProcedure(link)));
    });
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const OwnedWindow own(*CreateWindow(TopLevel(u"parent", u"TorvenDesktopParent")));
  const WindowHandle one = FindWindow(kChildClass, u"one");
  const WindowHandle two = FindWindow(kChildClass, u"two");
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  EXPECT_EQ(std::set<WindowHandle>({one, two, own.Get()}).size(), 3u);
  EXPECT_EQ(ZOrder(), (std::vector<WindowHandle>{own.Get(), two, one}));

  std::uint32_t process = 0;
  const std::uint32_t thread = GetWindowThreadProcessId(one, &process);
  EXPECT_EQ(process, static_cast<std::uint32_t>(child.pid()));
  EXPECT_NE(thread, CurrentThreadId());
  const auto info = GetWindowInfo(one);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->class_name, kChildClass);
  EXPECT_EQ(info->rect, (Rect{100, 100, 400, 300}));
  EXPECT_EQ(GetLastActivePopup(one), two);

  // Activation brings the child's window to the top of the session's
  // order, the window it owns straight above it.
  ASSERT_TRUE(SetForegroundWindow(one));
  EXPECT_EQ(GetForegroundWindow(), one);
  EXPECT_EQ(ZOrder(), (std::vector<WindowHandle>{two, one, own.Get()}));

  // The owner blocks inside its procedure; its window is read all the same.
  ASSERT_TRUE(SendNotifyMessage(two, kBlock, 0, 0).ok());
  ASSERT_EQ(child.link().Receive(), 'b');
  EXPECT_EQ(TextOf(two), u"busy");
  EXPECT_EQ(ZOrder().size(), 3u);
  child.link().Send('g');

  ASSERT_TRUE(PostMessage(one, kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
  // It ended without leaving: its windows went with it.
  EXPECT_FALSE(IsWindow(one));
  EXPECT_EQ(ZOrder(), std::vector<WindowHandle>{own.Get()});
}

TEST_F(SessionDesktopTest, AnotherProcessSeesAMinimisedWindowAndRestoresIt) {
  ChildProcess child([](Link& link) {
    return Pump(link, [&] {
      const WindowHandle one = *CreateWindow(TopLevel(u"one"), ChildProcedure(link));
      (void)ShowWindow(one, kSwMinimize);
    });
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle one = FindWindow(kChildClass, u"one");
  ASSERT_NE(one, 0u);
  EXPECT_TRUE(IsIconic(one));
  ASSERT_TRUE(ShowWindow(one, kSwRestore).ok());
  EXPECT_FALSE(IsIconic(one));
  ASSERT_TRUE(ShowWindow(one, kSwMinimize).ok());
  EXPECT_TRUE(IsIconic(one));
  ASSERT_TRUE(PostMessage(one, kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

// A child's list of three rows, "secret" in its column of width 0.
void MakeList(Link& link) {
  const WindowProcedure base = ChildProcedure(link);
  const WindowHandle top = *CreateWindow(TopLevel(u"list"), [base](WindowHandle window, std::uint32_t message, WParam wparam,
                                                                   LParam lparam) -> LResult {
    auto* ask = reinterpret_cast<NotifyListViewDispInfo*>(lparam);
    if (message != kWmNotify || ask->hdr.code != kLvnGetDispInfoW) return base(window, message, wparam, lparam);
    const std::u16string text = ask->item.iSubItem == 1 ? u"secret" : u"row" + std::u16string(1, char16_t(u'0' + ask->item.iItem));
    text.copy(ask->item.pszText, text.size());
    ask->item.pszText[text.size()] = u'\0';
    return 0;
  });
  WindowSpec spec = Control(kListViewClass, top, kEditId, kLvsReport | kLvsOwnerData);
  spec.rect = {0, 0, 200, 150};
  const WindowHandle list = *CreateWindow(spec);
  for (const auto& [title, width] : {std::pair{u"Name", 80}, std::pair{u"Hidden", 0}}) {
    ListViewColumn column;
    column.mask = kLvcfText | kLvcfWidth;
    column.pszText = const_cast<char16_t*>(title);
    column.cx = width;
    SendMessage(list, kLvmInsertColumnW, 9, reinterpret_cast<LParam>(&column));
  }
  SendMessage(list, kLvmSetItemCount, 3, 0);
}

TEST_F(SessionDesktopTest, AListOfAnotherProcessIsReadDrivenAndKeepsItsHiddenCells) {
  ChildProcess child([](Link& link) { return Pump(link, [&] { MakeList(link); }); });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle top = FindWindow(kChildClass, u"list");
  const WindowHandle list = FindControl(top, kEditId);
  ASSERT_NE(list, 0u);
  ASSERT_TRUE(SelectRows(list, {0, 2}).ok());
  ASSERT_TRUE(ClickHeader(list, 0).ok());
  const std::optional<ListViewInfo> read = ListViewOf(list);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->item_count, 3);
  ASSERT_EQ(read->columns.size(), 2u);
  EXPECT_EQ(read->columns[1].text, u"Hidden");
  EXPECT_EQ(read->selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(read->shown, (std::vector<std::vector<std::u16string>>{{u"row0", u""}, {u"row1", u""}, {u"row2", u""}}));
  ASSERT_TRUE(PostMessage(top, kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

// A child on another desktop: the parent's broadcast must not reach it.
// It reports what its queue held once the parent's broadcast has gone out.
int Elsewhere(Link& link) {
  const OwnedWindow window(*CreateWindow(TopLevel(u"elsewhere"), ChildProcedure(link)));
  link.Send('r');
  if (link.Receive() != 'x') return 3;
  while (const auto message = PeekMessage()) DispatchMessage(*message);
  link.Send('n');
  return 0;
}

TEST_F(SessionDesktopTest, BroadcastReachesEveryTopLevelWindowOfTheSessionAndNoneElsewhere) {
  ChildProcess same([](Link& link) {
    return Pump(link, [&] {
      const std::uint32_t number = RegisterWindowMessage(kBroadcastName);
      link.Send(static_cast<char>(number & 0xFF));
      link.Send(static_cast<char>(number >> 8));
      (void)*CreateWindow(TopLevel(u"same"), ChildProcedure(link));
    });
  });
  ChildProcess other_session([](Link& link) {
    const ScopedSession session(2);
    return Elsewhere(link);
  });
  const std::filesystem::path other_root = root() / "other-machine";
  ChildProcess other_root_child([&](Link& link) {
    const torven::testing::ScopedEnvironment environment("TORVEN_ROOT", other_root.string());
    return Elsewhere(link);
  });
  const auto low = static_cast<unsigned char>(same.link().Receive());
  const auto high = static_cast<unsigned char>(same.link().Receive());
  ASSERT_EQ(same.link().Receive(), 'r');
  ASSERT_EQ(other_session.link().Receive(), 'r');
  ASSERT_EQ(other_root_child.link().Receive(), 'r');

  const std::uint32_t number = RegisterWindowMessage(kBroadcastName);
  EXPECT_EQ(number, low | (high << 8));
  int heard = 0;
  const OwnedWindow own(*CreateWindow(TopLevel(u"parent"), [&](WindowHandle, std::uint32_t message, WParam, LParam) {
    if (message == number) ++heard;
    return LResult{0};
  }));
  ASSERT_TRUE(PostMessage(kHwndBroadcast, number, 0, 0).ok());
  EXPECT_EQ(same.link().Receive(), 'm');
  while (const auto message = PeekMessage()) DispatchMessage(*message);
  EXPECT_EQ(heard, 1);

  for (ChildProcess* elsewhere : {&other_session, &other_root_child}) {
    elsewhere->link().Send('x');
    EXPECT_EQ(elsewhere->link().Receive(), 'n');
    EXPECT_EQ(elsewhere->Join(), 0);
  }
  ASSERT_TRUE(PostMessage(FindWindow(kChildClass, u"same"), kWmClose, 0, 0).ok());
  EXPECT_EQ(same.Join(), 0);
}

TEST_F(SessionDesktopTest, ASenderIsAnsweredZeroAtOnceWhenTheOwnerEnds) {
  ChildProcess child([](Link& link) {
    return Pump(link, [&] { (void)*CreateWindow(TopLevel(u"ending"), ChildProcedure(link)); });
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle window = FindWindow(kChildClass, u"ending");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(SendMessage(window, kEnd, 0, 0), 0);
  EXPECT_EQ(child.Join(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageTimeout(window, kWmNull, 0, 0, kSmtoNormal, 1000, nullptr), 0);
  EXPECT_EQ(LastWin32Error(), kErrorInvalidWindowHandle);
}

TEST_F(SessionDesktopTest, SendWithTimeOutGivesUpOnAHungOrSlowOwner) {
  ChildProcess child([](Link& link) {
    FakeClock clock;
    return Pump(link, [&] {
      (void)*CreateWindow(TopLevel(u"hanging"), [&](WindowHandle window, std::uint32_t message, WParam wparam,
                                                     LParam lparam) -> LResult {
        if (message != kHang) return ChildProcedure(link)(window, message, wparam, lparam);
        clock.Advance(kHungAfterMs + 1000);
        link.Send('h');
        (void)link.Receive();
        return 0;
      });
    });
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle window = FindWindow(kChildClass, u"hanging");
  ASSERT_NE(window, 0u);
  LResult result = 5;
  ASSERT_EQ(SendMessageTimeout(window, kWmNull, 0, 0, kSmtoAbortIfHung, 1000, &result), 1);
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(SendNotifyMessage(window, kHang, 0, 0).ok());
  ASSERT_EQ(child.link().Receive(), 'h');

  // Hung by its own clock: given up at once, whatever the time-out.
  EXPECT_EQ(SendMessageTimeout(window, kWmNull, 0, 0, kSmtoAbortIfHung, kInfinite, &result), 0);
  EXPECT_EQ(LastWin32Error(), kErrorTimeout);
  {
    // Without kSmtoAbortIfHung it waits its time-out, on this process's clock.
    FakeClock clock;
    std::atomic<bool> done{false};
    std::thread mover([&] {
      while (!done) {
        clock.Advance(100);
        std::this_thread::yield();
      }
    });
    EXPECT_EQ(SendMessageTimeout(window, kWmNull, 0, 0, kSmtoNormal, 5000, &result), 0);
    EXPECT_EQ(LastWin32Error(), kErrorTimeout);
    done = true;
    mover.join();
  }
  child.link().Send('g');
  ASSERT_TRUE(PostMessage(window, kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(SessionDesktopTest, TextsCrossWithTheirMessagesAndAPasswordStaysWithItsOwner) {
  ChildProcess child([](Link& link) {
    return Pump(link, [&] {
      const WindowHandle dialog = *CreateWindow(TopLevel(u"logon"), ChildProcedure(link));
      (void)*CreateWindow(Control(kEditClass, dialog, kEditId));
      const WindowHandle password = *CreateWindow(Control(kEditClass, dialog, kPasswordId, kEsPassword));
      (void)SetWindowText(password, u"s3cret");
      (void)*CreateWindow(Control(kButtonClass, dialog, kButtonId));
    });
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  const WindowHandle dialog = WaitForTopLevelWindow([](const WindowInfo& info) { return info.text == u"logon"; });
  ASSERT_NE(dialog, 0u);
  const WindowHandle edit = FindControl(dialog, kEditId);
  const WindowHandle password = FindControl(dialog, kPasswordId);

  EXPECT_NE(SendMessage(edit, kWmSetText, 0, reinterpret_cast<LParam>(u"alice")), 0);
  EXPECT_EQ(TextOf(edit), u"alice");
  char16_t buffer[32] = {};
  EXPECT_EQ(SendMessage(edit, kWmGetText, 4, reinterpret_cast<LParam>(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"ali");
  EXPECT_EQ(SendMessage(edit, kWmGetTextLength, 0, 0), 5);
  // Posted, a text would leave its sender's memory behind: refused.
  EXPECT_EQ(PostMessage(edit, kWmSetText, 0, reinterpret_cast<LParam>(u"x")).error(), 1159u);

  EXPECT_EQ(TextOf(password), u"");
  buffer[0] = u'#';
  EXPECT_EQ(SendMessage(password, kWmGetText, 32, reinterpret_cast<LParam>(buffer)), 0);
  EXPECT_EQ(buffer[0], u'\0');

  // The driver types and presses in the other process as a person would.
  ASSERT_TRUE(Type(edit, u"bob").ok());
  EXPECT_EQ(TextOf(edit), u"bob");
  ASSERT_TRUE(Press(FindControl(dialog, kButtonId)).ok());
  EXPECT_EQ(child.link().Receive(), 'p');

  ASSERT_TRUE(PostMessage(dialog, kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(SessionDesktopTest, ProcessTableGivesPathBitnessAndRefusesAnotherUser) {
  ChildProcess child([](Link& link) {
    if (!DeclareProcessBitness(32).ok()) return 2;
    return Pump(link, [&] { (void)*CreateWindow(TopLevel(u"x86"), ChildProcedure(link)); });
  });
  ChildProcess other_user([](Link& link) {
    if (!torven::testing::BecomeNobody()) return 2;
    link.Send('r');
    return link.Receive() == 'x' ? 0 : 3;
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  ASSERT_EQ(other_user.link().Receive(), 'r');

  std::uint32_t process_id = 0;
  (void)GetWindowThreadProcessId(FindWindow(kChildClass, u"x86"), &process_id);
  const auto process = OpenProcess(kProcessQueryLimitedInformation, process_id);
  ASSERT_TRUE(process) << process.error();
  bool wow64 = false;
  ASSERT_TRUE(IsWow64Process(*process, &wow64));
  EXPECT_TRUE(wow64);
  char16_t path[kMaxPath] = {};
  ASSERT_GT(GetModuleFileNameExW(*process, path, kMaxPath), 0u);
  EXPECT_EQ(std::filesystem::path(std::u16string(path)), std::filesystem::read_symlink("/proc/self/exe"));

  EXPECT_EQ(OpenProcess(kProcessQueryLimitedInformation, static_cast<std::uint32_t>(other_user.pid())).error(),
            kErrorAccessDenied);
  other_user.link().Send('x');
  EXPECT_EQ(other_user.Join(), 0);
  ASSERT_TRUE(PostMessage(FindWindow(kChildClass, u"x86"), kWmClose, 0, 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

// The menus and toolbar of another process's window, used as a person
// would: what the driver reads is published, its steps cross to the owner's
// thread, and each returns once the owner has handled it. The child checks
// what its window heard.
TEST_F(SessionDesktopTest, MenusAndToolbarOfAnotherProcessAreReadAndDriven) {
  ChildProcess child([](Link&) {
    menu_fixture::MenuOwner owner;
    if (owner.Show() != kIdCancel) return 1;
    std::vector<std::uint32_t> commands;
    for (const menu_fixture::HeardMessage& heard : owner.Heard()) {
      if (heard.message == kWmCommand) commands.push_back(CommandId(heard.wparam));
    }
    const std::vector<std::uint32_t> expected{menu_fixture::kBeepOff, menu_fixture::kNewItem, kIdCancel};
    if (commands != expected) return 2;
    return owner.Tracked() == menu_fixture::kChangeItem ? 0 : 3;
  });
  const WindowHandle dialog = WaitForTopLevelWindow([](const WindowInfo& info) { return info.text == u"利用者管理"; });
  ASSERT_NE(dialog, 0u);
  ASSERT_EQ(MenusOf(dialog)->bar_items.size(), 3u);
  EXPECT_EQ(MenuItemState(dialog, menu_fixture::kBeepOn), kMfChecked);
  EXPECT_EQ(ChooseMenuItem(dialog, menu_fixture::kDeleteItem).error(), kErrorAccessDenied);
  ASSERT_TRUE(ChooseMenuItem(dialog, menu_fixture::kBeepOff));
  ASSERT_TRUE(OpenMenuBarPopup(dialog, 1));
  ASSERT_TRUE(MenusOf(dialog)->open) << "published while the owner waits in its menu loop";
  ASSERT_TRUE(CloseMenu(dialog));
  EXPECT_FALSE(MenusOf(dialog)->open);

  ASSERT_TRUE(OpenContextMenu(FindControl(dialog, menu_fixture::kMenuList), 1));
  const std::optional<OpenMenu> context = MenusOf(dialog)->open;
  ASSERT_TRUE(context);
  EXPECT_EQ(context->kind, OpenMenuKind::kTracked);
  ASSERT_TRUE(ChooseMenuItem(dialog, menu_fixture::kChangeItem));

  const WindowHandle toolbar = FindToolbar(dialog);
  EXPECT_EQ(PressToolbarButton(toolbar, menu_fixture::kChangeItem).error(), kErrorAccessDenied);
  ASSERT_TRUE(PressToolbarButton(toolbar, menu_fixture::kNewItem));
  EXPECT_EQ(PointAtToolbarButton(toolbar, menu_fixture::kChangeItem).value(), u"変更する");
  ASSERT_TRUE(PostMessage(dialog, kWmCommand, MakeCommandWParam(kIdCancel, 0), 0).ok());
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace session_desktop_test
}  // namespace torven::platform::ui
