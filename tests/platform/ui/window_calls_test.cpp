// The calls a program uses to look at the desktop's windows: the z-order of
// top-level windows and what moves them in it, walking and finding windows,
// the window under a point, the default text messages, and the process a
// window belongs to.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/last_error.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/processes.h"
#include "platform/ui/window.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace window_calls_test {

// Puts real windows on the desktop from the test's own thread and checks what the ordering,
// walking, finding and text calls then answer. The z-order fixture makes its windows in a fixed
// order, reads the desktop back as a string of their one-letter texts, and compares that string
// after each change. The other window tests build small trees with known positions and probe them
// with handles or points. The process tests read this program's own path, and one starts the
// program again from a longer path, steering it by an environment variable and a test filter.
// Top-level windows share one class name, which the fixture uses to tell its windows from others.
WindowSpec Popup(std::u16string text, Rect rect = {100, 100, 300, 300}, std::uint32_t ex_style = 0) {
  return WindowSpec{u"TorvenCallsTest", std::move(text), kWsPopup | kWsVisible, ex_style, rect, 0, 0, 0};
}

WindowSpec ChildOf(WindowHandle parent, Rect rect = {0, 0, 50, 50}) {
  return WindowSpec{u"TorvenCallsChild", u"", kWsChild | kWsVisible, 0, rect, parent, 0, 0};
}

// Windows A, B, C made in that order and a topmost T; the order is shown
// by the windows' texts, top first.
class ZOrderTest : public ::testing::Test {
 protected:
  // A new window goes on top of its band, so making A, B, C and then the topmost T starts each
  // test at "TCBA", the reverse of the order in windows_.
  ZOrderTest() {
    for (const char16_t* text : {u"A", u"B", u"C"}) windows_.emplace_back(*CreateWindow(Popup(text)));
    windows_.emplace_back(*CreateWindow(Popup(u"T", {}, kWsExTopmost)));
  }

  // Texts must be unique among the windows held, as the first match wins. A text nobody has gives
  // 0. The window information is used unchecked, so each entry in windows_ has to be a live
  // window.
  WindowHandle Named(char16_t text) const {
    for (const OwnedWindow& window : windows_) {
      if (GetWindowInfo(window.Get())->text == std::u16string(1, text)) return window.Get();
    }
    return 0;
  }

  // The fixture keeps the window, so it lives until its entry in windows_ goes; the returned
  // handle is only for passing to calls.
  WindowHandle Add(WindowSpec spec) { return windows_.emplace_back(*CreateWindow(spec)).Get(); }

  // The test's windows in z-order, top first, as one text.
  std::u16string Order() const {
    std::u16string order;
    // The enumeration covers the whole desktop, so windows of another class are left out, as is
    // one whose information can't be had. Returning true keeps the walk going to the bottom.
    EnumWindows([&](WindowHandle window) {
      const auto info = GetWindowInfo(window);
      if (info && info->class_name == u"TorvenCallsTest") order += info->text;
      return true;
    });
    return order;
  }

  bool Topmost(char16_t text) const { return (GetWindowInfo(Named(text))->ex_style & kWsExTopmost) != 0; }

  // Owns the windows, in the order they were made and not in z-order: A is at 0, B at 1, C at 2
  // and T at 3. Erasing an entry destroys its window.
  std::vector<OwnedWindow> windows_;
};

TEST_F(ZOrderTest, ANewWindowGoesOnTopOfItsBand) {
  EXPECT_EQ(Order(), u"TCBA");
  Add(Popup(u"D"));
  EXPECT_EQ(Order(), u"TDCBA");
  Add(Popup(u"U", {}, kWsExTopmost));
  EXPECT_EQ(Order(), u"UTDCBA");
}

TEST_F(ZOrderTest, SetWindowPosMovesTheWindowAsAsked) {
  struct Case {
    char16_t window;
    WindowHandle insert_after;  // a special value, or 0x100 + a text: after that window
    std::uint32_t flags;
    std::u16string order;
    bool topmost;  // the moved window's kWsExTopmost afterwards
  };
  // The windows are made anew for each case, so their handles are not known when the table is
  // written. A text is stored instead: after(u'A') is 0x100 + 0x41 = 0x141, and the loop turns it
  // into a handle later.
  const auto after = [](char16_t text) { return static_cast<WindowHandle>(0x100 + text); };
  // Each row starts from "TCBA". For A after C, taking A out leaves "TCB" and putting it right
  // below C gives "TCAB"; for C after A, "TBA" becomes "TBAC".
  const std::vector<Case> cases{
      {u'A', kHwndTop, 0, u"TACB", false},
      {u'A', kHwndTop, kSwpNoZOrder, u"TCBA", false},
      {u'C', kHwndBottom, 0, u"TBAC", false},
      {u'T', kHwndBottom, 0, u"CBAT", false},  // the bottom is out of the topmost band
      {u'B', kHwndTopmost, 0, u"BTCA", true},
      {u'T', kHwndNoTopmost, 0, u"TCBA", false},  // the normal band's top
      {u'C', kHwndNoTopmost, 0, u"TCBA", false},  // already normal: it stays
      {u'C', after(u'A'), 0, u"TBAC", false},
      {u'A', after(u'C'), 0, u"TCAB", false},
      {u'A', after(u'T'), 0, u"TACB", false},  // below a topmost window: the normal band's top
      {u'T', after(u'A'), 0, u"TCBA", true},   // a topmost window stays in its band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.window)) + " after " + std::to_string(c.insert_after));
    const std::u16string texts[] = {u"A", u"B", u"C"};
    // The windows of the constructor or of the case before go first. Otherwise Named could find an
    // older window with the same text, and a topmost style changed by one case would carry over to
    // the next.
    windows_.clear();
    for (const std::u16string& text : texts) Add(Popup(text));
    Add(Popup(u"T", {}, kWsExTopmost));
    // Values from 0x100 to 0x1FF stand for a text, so 0x141 becomes the handle of A; anything else
    // is passed on as it is. This needs the special values to lie outside that range.
    const WindowHandle insert_after = c.insert_after >= 0x100 && c.insert_after < 0x200
                                          ? Named(static_cast<char16_t>(c.insert_after - 0x100))
                                          : c.insert_after;
    // With no move and no size the four zeros are ignored, and only the z-order can change. The
    // row with kSwpNoZOrder switches that off too, so its order stays "TCBA".
    ASSERT_TRUE(SetWindowPos(Named(c.window), insert_after, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | c.flags).ok());
    EXPECT_EQ(Order(), c.order);
    // The order alone can't show every change: T after kHwndNoTopmost still reads "TCBA", and only
    // its lost style tells that it left the topmost band.
    EXPECT_EQ(Topmost(c.window), c.topmost);
  }
}

TEST_F(ZOrderTest, ActivationBringsTheWindowUpWithItsOwnedWindowsAboveIt) {
  WindowSpec owned = Popup(u"O");
  owned.owner = Named(u'A');
  Add(owned);
  EXPECT_EQ(Order(), u"TOCBA");
  // The call returns the window that was active before; 0 shows that making visible windows has
  // not activated one.
  ASSERT_EQ(SetActiveWindow(Named(u'B')), 0u);
  // B rises to the top of the normal band but stays under T, which is in the topmost band. O
  // belongs to A, so it keeps its place among the rest.
  EXPECT_EQ(Order(), u"TBOCA");
  (void)SetActiveWindow(Named(u'A'));
  // Activating the owner lifts the pair: O and A leave "TBOCA", and go back in above B and C with
  // O still over A.
  EXPECT_EQ(Order(), u"TOABC");
  ASSERT_TRUE(SetForegroundWindow(Named(u'C')));
  EXPECT_EQ(Order(), u"TCOAB");
  ASSERT_TRUE(SetForegroundWindow(Named(u'T')));
  EXPECT_EQ(Order(), u"TCOAB");
}

TEST_F(ZOrderTest, ADestroyedWindowLeavesTheOrderAndGetWindowWalksIt) {
  const WindowHandle b = Named(u'B');
  // Index 1 is B, by the order of making in the constructor. Named(u'B') has to be called before
  // this, as the handle can't be looked up afterwards.
  windows_.erase(windows_.begin() + 1);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(Order(), u"TCA");
  const WindowHandle t = Named(u'T');
  const WindowHandle c = Named(u'C');
  const WindowHandle a = Named(u'A');
  EXPECT_EQ(GetWindow(t, kGwHwndNext), c);
  EXPECT_EQ(GetWindow(c, kGwHwndNext), a);
  EXPECT_EQ(GetWindow(a, kGwHwndPrev), c);
  // Both sides ask for the highest top-level window, once as a sibling of C and once as the
  // desktop's first child, so the check holds even if a window from elsewhere is above T.
  EXPECT_EQ(GetWindow(c, kGwHwndFirst), GetWindow(GetDesktopWindow(), kGwChild));
  EXPECT_EQ(GetWindow(b, kGwHwndNext), 0u);
}

TEST(WindowTreeTest, GetWindowGivesSiblingsInTheirOrderTheOwnerAndTheFirstChild) {
  const OwnedWindow owner(*CreateWindow(Popup(u"owner")));
  WindowSpec owned_spec = Popup(u"owned");
  owned_spec.owner = owner.Get();
  const OwnedWindow owned(*CreateWindow(owned_spec));
  // Children line up in the order they were made, first to last, unlike top-level windows, where
  // the newest comes first.
  const WindowHandle first = *CreateWindow(ChildOf(owner.Get()));
  const WindowHandle second = *CreateWindow(ChildOf(owner.Get()));
  const WindowHandle third = *CreateWindow(ChildOf(owner.Get()));
  struct Case {
    WindowHandle window;
    std::uint32_t command;
    WindowHandle expected;
  };
  // The 0 rows cover the ends of the sibling list, a child asked for its owner, a window without
  // children, an unknown handle and an unknown command. The owned window does not count as a child
  // of its owner, whose first child is still `first`.
  const Case cases[] = {
      {owner.Get(), kGwChild, first},  {second, kGwHwndFirst, first}, {second, kGwHwndLast, third},
      {second, kGwHwndNext, third},    {second, kGwHwndPrev, first},  {first, kGwHwndPrev, 0},
      {third, kGwHwndNext, 0},         {owned.Get(), kGwOwner, owner.Get()}, {first, kGwOwner, 0},
      {first, kGwChild, 0},            {0x7FFFFFF0, kGwHwndNext, 0},  {second, 99, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetWindow(c.window, c.command), c.expected) << c.window << " command " << c.command;
  }
}

TEST(WindowTreeTest, EnumChildWindowsGoesDepthFirstInSiblingOrderAndStopsWhenAsked) {
  const OwnedWindow parent(*CreateWindow(Popup(u"parent")));
  const WindowHandle c1 = *CreateWindow(ChildOf(parent.Get()));
  const WindowHandle g1 = *CreateWindow(ChildOf(c1));
  const WindowHandle g2 = *CreateWindow(ChildOf(c1));
  const WindowHandle c2 = *CreateWindow(ChildOf(parent.Get()));
  const WindowHandle g3 = *CreateWindow(ChildOf(c2));
  std::vector<WindowHandle> seen;
  EXPECT_TRUE(EnumChildWindows(parent.Get(), [&](WindowHandle window) {
    seen.push_back(window);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<WindowHandle>{c1, g1, g2, c2, g3}));
  seen.clear();
  // The callback records the window before it answers, so g1 is in the list although it ends the
  // walk. Stopping early also makes the call itself return false.
  EXPECT_FALSE(EnumChildWindows(parent.Get(), [&](WindowHandle window) {
    seen.push_back(window);
    return window != g1;
  }));
  EXPECT_EQ(seen, (std::vector<WindowHandle>{c1, g1}));
}

TEST(WindowTreeTest, FindWindowExWalksTopLevelChildAndMessageOnlyWindows) {
  // The first two windows share class and text, so only the z-order decides which is found: the
  // newer, then the older when the search starts after the newer, then none.
  const OwnedWindow older(*CreateWindow(Popup(u"same")));
  const OwnedWindow newer(*CreateWindow(Popup(u"same")));
  const OwnedWindow other(*CreateWindow(Popup(u"other")));
  const WindowHandle child = *CreateWindow(ChildOf(older.Get()));
  const WindowHandle sibling = *CreateWindow(ChildOf(older.Get()));
  // Top-level windows in z-order; the class without regard to ASCII case.
  EXPECT_EQ(FindWindowEx(0, 0, u"torvencallstest", u"same"), newer.Get());
  EXPECT_EQ(FindWindowEx(0, newer.Get(), u"TorvenCallsTest", u"same"), older.Get());
  EXPECT_EQ(FindWindowEx(0, older.Get(), u"TorvenCallsTest", u"same"), 0u);
  // Naming the desktop as the parent searches the top-level windows, as a parent of 0 does.
  EXPECT_EQ(FindWindowEx(GetDesktopWindow(), 0, u"", u"other"), other.Get());
  EXPECT_EQ(FindWindow(u"TorvenCallsTest", u"same"), newer.Get());
  EXPECT_EQ(FindWindow(u"TorvenCallsChild", u""), 0u);
  // Children of one parent, and a start that is not among them.
  EXPECT_EQ(FindWindowEx(older.Get(), 0, u"TorvenCallsChild", u""), child);
  EXPECT_EQ(FindWindowEx(older.Get(), child, u"", u""), sibling);
  EXPECT_EQ(FindWindowEx(older.Get(), sibling, u"", u""), 0u);
  // `other` is a top-level window and not a child of `older`, so the search has no place to start
  // from and finds nothing.
  EXPECT_EQ(FindWindowEx(older.Get(), other.Get(), u"", u""), 0u);
  // Message-only windows are found only under kHwndMessage.
  const auto message_only = MessageWindow::Create();
  ASSERT_TRUE(message_only.ok());
  EXPECT_EQ(FindWindowEx(kHwndMessage, 0, u"Message", u""), (*message_only)->Handle());
  EXPECT_EQ(FindWindowEx(0, 0, u"Message", u""), 0u);
}

TEST(WindowTreeTest, WindowFromPointFindsTheHighestVisibleWindowAndItsEnabledChild) {
  // `low` lies under `high` where they overlap; `low` has a child in its
  // client area (a caption strip above it) and a disabled one.
  WindowSpec low_spec = Popup(u"low", {1000, 500, 1300, 800});
  low_spec.style |= kWsCaption;
  const OwnedWindow low(*CreateWindow(low_spec));
  const OwnedWindow high(*CreateWindow(Popup(u"high", {1200, 700, 1400, 900})));
  const WindowHandle child = *CreateWindow(ChildOf(low.Get(), {10, 10, 110, 60}));
  const WindowHandle grandchild = *CreateWindow(ChildOf(child, {0, 0, 20, 20}));
  const WindowHandle disabled = *CreateWindow(ChildOf(low.Get(), {150, 10, 250, 60}));
  ASSERT_TRUE(EnableWindow(disabled, false).ok());
  // Child rectangles count from the client area, which starts below the caption. On screen the
  // child spans x 1010 to 1110 and y client_top + 10 to client_top + 60, and the grandchild the
  // first 20 by 20 of that.
  const int client_top = 500 + kCaptionHeight;
  // The point lies in both windows; `high` was made later and so is on top. Once it is hidden
  // below, the same point gives `low`.
  EXPECT_EQ(WindowFromPoint(1250, 750), high.Get());
  EXPECT_EQ(WindowFromPoint(1050, client_top + 50), child);
  EXPECT_EQ(WindowFromPoint(1015, client_top + 15), grandchild);
  EXPECT_EQ(WindowFromPoint(1200, client_top + 20), low.Get());  // the disabled child's place
  EXPECT_EQ(WindowFromPoint(1050, 505), low.Get());               // the caption
  ASSERT_TRUE(ShowWindow(high.Get(), false).ok());
  EXPECT_EQ(WindowFromPoint(1250, 750), low.Get());
  // A point on the screen with no window over it belongs to the desktop, while one off the screen
  // gives 0.
  EXPECT_EQ(WindowFromPoint(5, 1070), GetDesktopWindow());
  EXPECT_EQ(WindowFromPoint(-1, 5), 0u);

  Point point{1015, client_top + 15};
  // Both conversions rewrite the point in place. The child's client area starts at (1010,
  // client_top + 10), which leaves (5, 5); the next call starts from that and adds the origin of
  // `low`, (1000, client_top).
  ASSERT_TRUE(ScreenToClient(child, point));
  EXPECT_EQ(point, (Point{5, 5}));
  ASSERT_TRUE(ClientToScreen(low.Get(), point));
  EXPECT_EQ(point, (Point{1005, client_top + 5}));
  EXPECT_FALSE(ScreenToClient(0x7FFFFFF0, point));
}

TEST(WindowTextTest, SetWindowTextIsHeardAndTheDefaultAnswersTheTextMessages) {
  std::vector<std::uint32_t> heard;
  bool refuse = false;
  const OwnedWindow window(*CreateWindow(Popup(u"old"), [&](WindowHandle, std::uint32_t message, WParam, LParam) {
    heard.push_back(message);
    // Returning 0 hands the message on to the default handling, which stores or copies the text.
    // With `refuse` set, kWmSetText stops here and the old text stays, though SetWindowText still
    // reports success.
    return static_cast<LResult>(message == kWmSetText && refuse ? 1 : 0);  // answered: the default does not run
  }));
  ASSERT_TRUE(SetWindowText(window.Get(), u"登録画像の撮影").ok());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), kWmSetText), 1);
  refuse = true;
  ASSERT_TRUE(SetWindowText(window.Get(), u"ignored").ok());
  EXPECT_EQ(GetWindowInfo(window.Get())->text, u"登録画像の撮影");

  struct Case {
    WParam size;
    LResult copied;
    std::u16string text;
  };
  // The size counts the terminator: 8 holds the seven characters and the null, 4 holds three and
  // the null, and 1 only the null. The returned count leaves the null out.
  for (const Case& c : {Case{8, 7, u"登録画像の撮影"}, Case{4, 3, u"登録画"}, Case{1, 0, u""}}) {
    // The filler makes a missing terminator visible, as reading the buffer as a C string would
    // then run on into '#'.
    std::u16string buffer(8, u'#');
    EXPECT_EQ(SendMessage(window.Get(), kWmGetText, c.size, reinterpret_cast<LParam>(buffer.data())), c.copied);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.size;
  }
  EXPECT_EQ(SendMessage(window.Get(), kWmGetText, 0, 0), 0);
  EXPECT_EQ(SendMessage(window.Get(), kWmGetTextLength, 0, 0), 7);

  // A window without a procedure, and a password edit for its own process.
  const OwnedWindow plain(*CreateWindow(Popup(u"plain")));
  EXPECT_EQ(SendMessage(plain.Get(), kWmSetText, 0, reinterpret_cast<LParam>(u"new")), 1);
  EXPECT_EQ(SendMessage(plain.Get(), kWmGetTextLength, 0, 0), 3);
  WindowSpec edit_spec{std::u16string(kEditClass), u"", kWsChild | kWsVisible | kEsPassword, 0, {}, plain.Get(), 0, 7};
  const WindowHandle edit = *CreateWindow(edit_spec);
  ASSERT_TRUE(SetWindowText(edit, u"secret").ok());
  char16_t buffer[16] = {};
  EXPECT_EQ(SendMessage(edit, kWmGetText, 16, reinterpret_cast<LParam>(buffer)), 6);
  EXPECT_EQ(std::u16string(buffer), u"secret");
}

TEST(WindowOwnersTest, AWindowNamesItsThreadAndProcessAndItsOwnerItsLastActivePopup) {
  const OwnedWindow owner(*CreateWindow(Popup(u"owner")));
  std::uint32_t process_id = 0;
  EXPECT_EQ(GetWindowThreadProcessId(owner.Get(), &process_id), GetWindowInfo(owner.Get())->thread_id);
  EXPECT_EQ(process_id, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(GetWindowThreadProcessId(0x7FFFFFF0, &process_id), 0u);
  // A failed call sets the process id to 0 and does not leave the earlier one standing.
  EXPECT_EQ(process_id, 0u);

  EXPECT_EQ(GetLastActivePopup(owner.Get()), owner.Get());
  WindowSpec popup_spec = Popup(u"popup");
  popup_spec.owner = owner.Get();
  OwnedWindow popup(*CreateWindow(popup_spec));
  EXPECT_EQ(GetLastActivePopup(owner.Get()), owner.Get());  // never active yet
  (void)SetActiveWindow(popup.Get());
  EXPECT_EQ(GetLastActivePopup(owner.Get()), popup.Get());
  ASSERT_TRUE(ShowWindow(popup.Get(), false).ok());
  // Having been active last is not enough: a hidden popup is passed over and the owner is named
  // again.
  EXPECT_EQ(GetLastActivePopup(owner.Get()), owner.Get());
  popup = OwnedWindow();
  EXPECT_EQ(GetLastActivePopup(owner.Get()), owner.Get());
  EXPECT_EQ(GetLastActivePopup(0x7FFFFFF0), 0u);
}

TEST(ProcessesTest, OwnProcessOpensWithItsPathCutAtTheBufferAndItsBitness) {
  EXPECT_EQ(OpenProcess(kProcessQueryLimitedInformation, 0x7FFFFFF0).error(), kErrorInvalidParameter);
  const auto process = OpenProcess(kProcessQueryLimitedInformation, static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(process.ok());
  const std::u16string path = std::filesystem::read_symlink("/proc/self/exe").u16string();
  // The checks on the full path only hold if it fits with its terminator; a build folder with a
  // longer path stops the test here.
  ASSERT_LT(path.size(), kMaxPath);

  char16_t buffer[kMaxPath + 8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetModuleFileNameExW(*process, buffer, kMaxPath + 8), path.size());
  EXPECT_EQ(std::u16string(buffer), path);
  // A buffer of 5 takes four characters and the null. The path is cut without failing, so only the
  // count hints at it.
  EXPECT_EQ(GetModuleFileNameExW(*process, buffer, 5), 4u);
  EXPECT_EQ(std::u16string(buffer), path.substr(0, 4));
  EXPECT_EQ(GetModuleFileNameExW(*process, buffer, 0), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);

  bool wow64 = true;
  ASSERT_TRUE(IsWow64Process(*process, &wow64));
  EXPECT_FALSE(wow64);
  ASSERT_TRUE(DeclareProcessBitness(32).ok());
  // The process is opened again after the declaration, and the 32-bit answer is checked on this
  // new handle.
  const auto declared = OpenProcess(kProcessQueryLimitedInformation, static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(IsWow64Process(*declared, &wow64));
  EXPECT_TRUE(wow64);
  EXPECT_EQ(DeclareProcessBitness(16).error(), kErrorInvalidParameter);
  // The declaration is for the whole test process, so it is set back to 64 before later tests run
  // in it.
  ASSERT_TRUE(DeclareProcessBitness(64).ok());
  EXPECT_FALSE(IsWow64Process(*process, nullptr));
}

// The second process of the test below: this program again, started from
// a path longer than kMaxPath.
constexpr char kLongPathVariable[] = "TORVEN_LONG_PATH_PROCESS";

TEST(ProcessesSecondProcess, APathLongerThanMaxPathIsCutThere) {
  // In a normal run the variable is missing and the test skips. A skipped test also ends with exit
  // code 0, so the parent has to pass the variable on or its check would pass with nothing tested.
  if (std::getenv(kLongPathVariable) == nullptr) GTEST_SKIP() << "started by AProgramAtALongPath...";
  const std::u16string path = std::filesystem::read_symlink("/proc/self/exe").u16string();
  ASSERT_GT(path.size(), kMaxPath);
  const auto process = OpenProcess(kProcessQueryLimitedInformation, static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(process.ok());
  std::vector<char16_t> buffer(2 * kMaxPath, u'#');
  // The buffer has room for twice kMaxPath, so the cut comes from the call's own limit: kMaxPath -
  // 1 characters and the null.
  EXPECT_EQ(GetModuleFileNameExW(*process, buffer.data(), 2 * kMaxPath), kMaxPath - 1);
  EXPECT_EQ(std::u16string(buffer.data()), path.substr(0, kMaxPath - 1));
}

TEST(ProcessesTest, AProgramAtALongPathGetsItsPathCutAtMaxPath) {
  const ::torven::testing::ScopedMachineRoot folder;
  // The two folder names alone add more than 300 characters. They are split because Linux file
  // systems commonly allow at most 255 bytes in one name.
  const std::filesystem::path long_folder = folder.path() / std::string(200, 'p') / std::string(100, 'q');
  std::filesystem::create_directories(long_folder);
  const std::filesystem::path program = long_folder / "platform_ui_tests";
  std::error_code linked;
  // The link is resolved first, as a hard link to /proc/self/exe itself would not reach the
  // program. Hard links can't cross file systems, so a failure is caught in `linked` and a copy is
  // made. A symbolic link would not do: the child would see the short path behind it.
  std::filesystem::create_hard_link(std::filesystem::read_symlink("/proc/self/exe"), program, linked);
  if (linked) std::filesystem::copy_file("/proc/self/exe", program);

  std::vector<std::string> environment = {std::string(kLongPathVariable) + "=1"};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  // envp points into the strings of `environment`, so that list has to be complete first; growing
  // it afterwards could move the strings. The null at the end marks where the list stops.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  // The filter keeps the child to the one test meant for it, so it does not run this test again
  // and start further processes.
  std::string filter = "--gtest_filter=ProcessesSecondProcess.*";
  char* argv[] = {path.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to read, so this is checked first. The code is 0
  // only if the child's own checks held.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace window_calls_test
}  // namespace torven::platform::ui
