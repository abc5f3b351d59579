// Windows on one thread: their state, the tree of children and owned
// windows, destruction, activation and the machine's broadcasts.
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"

namespace torven::platform::ui {
namespace {

// Records every message its window gets, answering each with `answer`.
struct Spy {
  // Grows with every message, those of creation included, so tests clear it before counting what a
  // later step causes.
  std::vector<Message> seen;
  LResult answer = 0;

  // The procedure keeps a pointer to this spy, so the spy must outlive the window. Tests declare
  // it before the OwnedWindow for that reason: locals go in reverse order, and the window's last
  // messages still find it.
  WindowProcedure Procedure() {
    return [this](WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
      seen.push_back({window, message, wparam, lparam});
      return answer;
    };
  }
  int Count(std::uint32_t message) const {
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Message& m) { return m.message == message; }));
  }
};

// By default a 300 by 300 window at 100, 50. The last three values are parent, owner and id, all 0
// for a window that stands alone; tests set owner afterwards where they need one.
WindowSpec TopLevel(std::u16string text, Rect rect = {100, 50, 400, 350}) {
  return WindowSpec{u"TorvenTestWindow", std::move(text), kWsPopup | kWsCaption | kWsVisible, 0, rect, 0, 0, 0};
}

// The rect counts from the parent's client area, not from the screen.
WindowSpec Child(WindowHandle parent, std::uint32_t id, std::u16string text, Rect rect = {10, 20, 110, 45}) {
  return WindowSpec{std::u16string(kButtonClass), std::move(text), kWsChild | kWsVisible, 0, rect, parent, 0, id};
}

TEST(WindowTest, AWindowKeepsItsStateAndOthersReadItBack) {
  Spy spy;
  auto made = CreateWindow(TopLevel(u"撮影の実行"), spy.Procedure());
  ASSERT_TRUE(made.ok());
  const OwnedWindow window(*made);
  EXPECT_LE(window.Get(), 0xFFFFFFFFu);
  // The creation message is handled before CreateWindow returns, with no message loop run.
  EXPECT_EQ(spy.Count(kWmCreate), 1);

  ASSERT_TRUE(SetProp(window.Get(), u"Session", 0x1234).ok());
  ASSERT_TRUE(SetWindowText(window.Get(), u"登録画像の撮影").ok());
  const auto info = GetWindowInfo(window.Get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->class_name, u"TorvenTestWindow");
  EXPECT_EQ(info->text, u"登録画像の撮影");
  EXPECT_EQ(info->rect, (Rect{100, 50, 400, 350}));
  EXPECT_TRUE(info->Visible());
  EXPECT_NE(info->thread_id, 0u);
  EXPECT_EQ(GetProp(window.Get(), u"Session"), 0x1234u);
  EXPECT_EQ(RemoveProp(window.Get(), u"Session"), 0x1234u);
  // 0 stands for a property that is not there, so a removed one reads like one never set.
  EXPECT_EQ(GetProp(window.Get(), u"Session"), 0u);
  // The client area counts from its own corner. Only the caption is taken off the height, and the
  // width stays whole, so there is no border to allow for.
  EXPECT_EQ(GetClientRect(window.Get()), (Rect{0, 0, 300, 300 - kCaptionHeight}));
}

TEST(WindowTest, ChildrenAreFoundByIdAndTextAndPlacedInTheClientArea) {
  const OwnedWindow dialog(*CreateWindow(TopLevel(u"parent")));
  const WindowHandle ok = *CreateWindow(Child(dialog.Get(), 1, u"OK"));
  const WindowHandle cancel = *CreateWindow(Child(dialog.Get(), 2, u"キャンセル", {120, 20, 220, 45}));
  // Children are listed in the order they were created.
  EXPECT_EQ(ChildWindows(dialog.Get()), (std::vector<WindowHandle>{ok, cancel}));
  EXPECT_EQ(GetDlgItem(dialog.Get(), 2), cancel);
  EXPECT_EQ(GetDlgItem(dialog.Get(), 3), 0u);
  EXPECT_EQ(GetWindowInfo(cancel)->parent, dialog.Get());
  // Screen place is the parent's corner plus its caption plus the child's own offset: 100 + 120 =
  // 220 across, and 50 + caption + 20 down.
  EXPECT_EQ(GetWindowRect(cancel), (Rect{220, 50 + kCaptionHeight + 20, 320, 50 + kCaptionHeight + 45}));
  // Children are not top-level windows.
  EXPECT_EQ(FindWindow(u"", u"OK"), 0u);
  EXPECT_EQ(FindWindow(u"TorvenTestWindow", u"parent"), dialog.Get());
}

TEST(WindowTest, BadParentsOrOwnersAreRefused) {
  // No parent at all is a wrong parameter, while a parent or owner that names no window is a wrong
  // handle.
  EXPECT_EQ(CreateWindow(Child(0, 1, u"orphan")).error(), kErrorInvalidParameter);
  EXPECT_EQ(CreateWindow(Child(0x7FFFFFF0, 1, u"lost")).error(), kErrorInvalidWindowHandle);
  WindowSpec owned = TopLevel(u"owned");
  owned.owner = 0x7FFFFFF0;
  EXPECT_EQ(CreateWindow(owned).error(), kErrorInvalidWindowHandle);
}

TEST(WindowTest, DestroyingAWindowTakesItsChildrenAndOwnedWindowsAndItsHandleIsNeverReused) {
  Spy parent_spy;
  Spy child_spy;
  Spy owned_spy;
  const WindowHandle parent = *CreateWindow(TopLevel(u"parent"), parent_spy.Procedure());
  const WindowHandle child = *CreateWindow(Child(parent, 5, u"child"), child_spy.Procedure());
  WindowSpec owned_spec = TopLevel(u"owned");
  owned_spec.owner = parent;
  const WindowHandle owned = *CreateWindow(owned_spec, owned_spy.Procedure());
  // One call has to reach the child through its parent and the owned window through its owner. A
  // count of exactly 1 for each also rules out a second destruction by the other path.
  ASSERT_TRUE(DestroyWindow(parent).ok());
  EXPECT_EQ(parent_spy.Count(kWmDestroy), 1);
  EXPECT_EQ(child_spy.Count(kWmDestroy), 1);
  EXPECT_EQ(owned_spy.Count(kWmDestroy), 1);
  for (const WindowHandle gone : {parent, child, owned}) {
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SetWindowText(gone, u"x").error(), kErrorInvalidWindowHandle);
  }
  EXPECT_EQ(DestroyWindow(parent).error(), kErrorInvalidWindowHandle);
  const OwnedWindow next(*CreateWindow(TopLevel(u"next")));
  // Handles grow. The owned window was created last of the three, so a new handle above it is
  // above them all.
  EXPECT_GT(next.Get(), owned);
}

TEST(WindowTest, PositionSizeVisibilityAndTopmostChangeAsAsked) {
  const OwnedWindow window(*CreateWindow(TopLevel(u"w")));
  // kSwpNoSize makes the two zeros after the position count for nothing: the window stays 300 by
  // 300 and ends at 310, 320.
  ASSERT_TRUE(SetWindowPos(window.Get(), kHwndTopmost, 10, 20, 0, 0, kSwpNoSize).ok());
  auto info = GetWindowInfo(window.Get());
  EXPECT_EQ(info->rect, (Rect{10, 20, 310, 320}));
  EXPECT_NE(info->ex_style & kWsExTopmost, 0u);
  // Here the position is ignored instead, so the corner stays at 10, 20 and the right edge is 10 +
  // 280 = 290. kSwpNoZOrder keeps the 0 in the second place from taking the topmost bit away.
  ASSERT_TRUE(SetWindowPos(window.Get(), 0, 0, 0, 280, 300, kSwpNoMove | kSwpNoZOrder | kSwpHideWindow).ok());
  info = GetWindowInfo(window.Get());
  EXPECT_EQ(info->rect, (Rect{10, 20, 290, 320}));
  EXPECT_FALSE(info->Visible());
  EXPECT_NE(info->ex_style & kWsExTopmost, 0u);
  ASSERT_TRUE(EnableWindow(window.Get(), false).ok());
  EXPECT_FALSE(GetWindowInfo(window.Get())->Enabled());
}

TEST(WindowTest, ANewSizeAndMinimisingAndRestoringTellTheWindow) {
  Spy spy;
  const OwnedWindow window(*CreateWindow(TopLevel(u"w"), spy.Procedure()));
  // Returns the size messages heard since the last call and clears the record, so each expectation
  // covers only the steps just before it.
  const auto sizes = [&] {
    std::vector<std::pair<WParam, LParam>> told;
    for (const Message& m : spy.seen) {
      if (m.message == kWmSize) told.emplace_back(m.wparam, m.lparam);
    }
    spy.seen.clear();
    return told;
  };
  // A size message carries the client width in the low 16 bits of lparam and the height above
  // them: 200 by 100 is 200 + 100 * 65536 = 6553800.
  const auto client = [](int width, int height) { return static_cast<LParam>(width | (height << 16)); };
  // A move alone must send no size message, so only the next call shows in the record.
  ASSERT_TRUE(SetWindowPos(window.Get(), 0, 5, 5, 0, 0, kSwpNoSize | kSwpNoZOrder).ok());
  // The 124 counts on a caption of 24, which leaves a client height of 100. A change of
  // kCaptionHeight has to be followed here.
  ASSERT_TRUE(SetWindowPos(window.Get(), 0, 0, 0, 200, 124, kSwpNoMove | kSwpNoZOrder).ok());
  EXPECT_EQ(sizes(), (std::vector<std::pair<WParam, LParam>>{{kSizeRestored, client(200, 100)}}));  // the caption is not client
  ASSERT_TRUE(ShowWindow(window.Get(), kSwMinimize).ok());
  EXPECT_TRUE(IsIconic(window.Get()));
  ASSERT_TRUE(ShowWindow(window.Get(), kSwMinimize).ok());  // no change, no word
  ASSERT_TRUE(ShowWindow(window.Get(), kSwRestore).ok());
  EXPECT_FALSE(IsIconic(window.Get()));
  // Three calls but two messages. Minimising reports a size of 0, and restoring reports the size
  // from before.
  EXPECT_EQ(sizes(), (std::vector<std::pair<WParam, LParam>>{{kSizeMinimized, 0}, {kSizeRestored, client(200, 100)}}));
  // The system menu's items minimise and restore through the default procedure.
  SendMessage(window.Get(), kWmSysCommand, kScMinimize, 0);
  EXPECT_TRUE(IsIconic(window.Get()));
  // The system keeps the low four bits of this wparam for itself, so the command must still be
  // recognised with one of them set.
  SendMessage(window.Get(), kWmSysCommand, kScRestore | 2, 0);
  EXPECT_FALSE(IsIconic(window.Get()));
  // A hidden window restored is shown; kSwHide keeps it minimised.
  ASSERT_TRUE(ShowWindow(window.Get(), kSwMinimize).ok());
  ASSERT_TRUE(ShowWindow(window.Get(), kSwHide).ok());
  EXPECT_TRUE(IsIconic(window.Get()));
  ASSERT_TRUE(ShowWindow(window.Get(), kSwRestore).ok());
  EXPECT_TRUE(GetWindowInfo(window.Get())->Visible());
  EXPECT_EQ(ShowWindow(window.Get(), 3).error(), kErrorInvalidParameter);
  EXPECT_EQ(ShowWindow(0x7FFFFFF0, kSwRestore).error(), kErrorInvalidWindowHandle);
  // The answer is a plain bool, so a handle without a window counts as not minimised.
  EXPECT_FALSE(IsIconic(0x7FFFFFF0));
}

TEST(WindowTest, AWindowKeepsItsSmallAndBigIcons) {
  const OwnedWindow window(*CreateWindow(TopLevel(u"w")));
  // Setting an icon answers with the one it replaces, 0 if there was none. The two sizes are kept
  // apart: setting the small one neither returns nor changes the big one. The values are only
  // stored and returned here, never used as icons.
  EXPECT_EQ(SendMessage(window.Get(), kWmSetIcon, kIconBig, 0xA1), 0);
  EXPECT_EQ(SendMessage(window.Get(), kWmSetIcon, kIconSmall, 0xB2), 0);
  EXPECT_EQ(SendMessage(window.Get(), kWmSetIcon, kIconBig, 0xC3), 0xA1);
  EXPECT_EQ(SendMessage(window.Get(), kWmGetIcon, kIconBig, 0), 0xC3);
  EXPECT_EQ(SendMessage(window.Get(), kWmGetIcon, kIconSmall, 0), 0xB2);
  EXPECT_EQ(SendMessage(window.Get(), kWmSetIcon, 7, 0xD4), 0);  // no such icon
}

// A subclass hears each message first and passes on what it leaves to the
// procedure it replaced; it may put that one back while it runs. Only the
// owning thread may subclass.
TEST(WindowTest, ASubclassComesBeforeTheProcedureItReplaced) {
  Spy spy;
  spy.answer = 7;
  const OwnedWindow window(*CreateWindow(TopLevel(u"w"), spy.Procedure()));
  // These locals go before the window does, and the subclass below uses them by reference. It must
  // therefore be off the window before the test ends, which the kWmUser + 2 message sees to.
  std::vector<std::uint32_t> heard;
  WindowProcedure replaced;
  auto subclass = SubclassWindow(
      window.Get(), [&](WindowHandle target, std::uint32_t message, WParam wparam, LParam lparam) -> LResult {
        heard.push_back(message);
        if (message == kWmUser) return 1;  // kept from the procedure below
        // Replaces the very procedure that is running. It still reads its captures on the next
        // line, so it has to stay alive until this call returns.
        if (message == kWmUser + 2) (void)SubclassWindow(target, replaced);
        return replaced(target, message, wparam, lparam);
      });
  ASSERT_TRUE(subclass.ok());
  // Empty until now, so the window must get no message between being subclassed and this line.
  replaced = *subclass;
  spy.seen.clear();
  EXPECT_EQ(SendMessage(window.Get(), kWmUser, 0, 0), 1);
  EXPECT_EQ(SendMessage(window.Get(), kWmUser + 1, 0, 0), 7);
  EXPECT_EQ(SendMessage(window.Get(), kWmUser + 2, 0, 0), 7);  // unsubclassed while running
  EXPECT_EQ(SendMessage(window.Get(), kWmUser + 3, 0, 0), 7);
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{kWmUser, kWmUser + 1, kWmUser + 2}));
  EXPECT_EQ(spy.Count(kWmUser), 0);
  // The spy hears three of the four: kWmUser stopped at the subclass, + 1 and + 2 were passed on,
  // and + 3 came to it directly once the subclass was gone.
  EXPECT_EQ(spy.seen.size(), 3u);

  EXPECT_EQ(SubclassWindow(window.Get(), {}).error(), kErrorInvalidParameter);
  EXPECT_EQ(SubclassWindow(0x7FFFFFF0, spy.Procedure()).error(), kErrorInvalidWindowHandle);
  // The window is alive and the procedure valid, so the refusal can come only from the calling
  // thread. The join keeps both in place while it runs.
  std::thread([&] { EXPECT_EQ(SubclassWindow(window.Get(), spy.Procedure()).error(), kErrorAccessDenied); }).join();
}

TEST(DesktopTest, TheDesktopWindowIsAlwaysThereAndActivationFollowsTheWindows) {
  const WindowHandle desktop = GetDesktopWindow();
  ASSERT_TRUE(IsWindow(desktop));
  EXPECT_EQ(GetWindowRect(desktop), (Rect{0, 0, 1920, 1080}));
  // The desktop cannot be destroyed, and the error is the one for a handle that names no window.
  EXPECT_EQ(DestroyWindow(desktop).error(), kErrorInvalidWindowHandle);

  EXPECT_EQ(GetActiveWindow(), 0u);
  const WindowHandle owner = *CreateWindow(TopLevel(u"owner"));
  WindowSpec popup_spec = TopLevel(u"popup");
  popup_spec.owner = owner;
  const WindowHandle popup = *CreateWindow(popup_spec);
  // Answers with the window active before. The 0 shows that creating the two visible windows
  // activated neither.
  EXPECT_EQ(SetActiveWindow(owner), 0u);
  EXPECT_EQ(SetActiveWindow(popup), owner);
  EXPECT_TRUE(SetForegroundWindow(popup));
  EXPECT_EQ(GetForegroundWindow(), popup);
  // The desktop is a window but cannot be brought to the foreground.
  EXPECT_FALSE(SetForegroundWindow(desktop));
  // The owner takes activation back; the foreground is left empty.
  ASSERT_TRUE(DestroyWindow(popup).ok());
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetForegroundWindow(), 0u);
  ASSERT_TRUE(DestroyWindow(owner).ok());
  EXPECT_EQ(GetActiveWindow(), 0u);
}

TEST(DesktopTest, PowerAndSessionEndReachEveryTopLevelWindow) {
  Spy first;
  Spy second;
  second.answer = 1;
  const OwnedWindow a(*CreateWindow(TopLevel(u"a"), first.Procedure()));
  const OwnedWindow b(*CreateWindow(TopLevel(u"b"), second.Procedure()));
  const OwnedWindow child(*CreateWindow(Child(a.Get(), 1, u"child")));
  InjectPowerBroadcast(kPbtSuspend);
  // No message loop runs in between: the broadcast has been handled by the time the call returns.
  ASSERT_EQ(first.Count(kWmPowerBroadcast), 1);
  EXPECT_EQ(first.seen.back().wparam, kPbtSuspend);
  EXPECT_EQ(second.Count(kWmPowerBroadcast), 1);
  // The first window answers 0: it refuses the end of the session.
  EXPECT_FALSE(InjectQueryEndSession());
  // The procedure reads answer from the spy at each message, so this changes the window's vote
  // without a new window. Now both agree and the session may end.
  first.answer = 1;
  EXPECT_TRUE(InjectQueryEndSession());
}

}  // namespace
}  // namespace torven::platform::ui
