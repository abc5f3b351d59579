// trvtarget's pieces in one process: its INI layout read (a fault told by
// line and key), and its windows driven as a person at the desktop would,
// their messages recorded without ever a password in the clear.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/ui_driver.h"
#include "sim/target/target_layout.h"
#include "sim/target/target_windows.h"

namespace torven::sim::target {
namespace {

namespace ui = platform::ui;

// A logon dialog whose edits sit in a group box and whose buttons sit in a
// child dialog, with a text made late and one shown late.
constexpr std::string_view kLayout = R"([Target]
windows=Main
bits=32

[Main]
class=TestLogon
title=Sign in
rect=10,10,410,310
controls=Group,Pane,Late,Shown

[Group]
class=Button
id=10
style=visible|0x7
rect=0,0,300,100
controls=User,Password

[User]
class=Edit
id=1001
label=user
rect=10,10,200,30

[Password]
class=Edit
id=1002
label=password
style=visible|password
rect=10,40,200,60

[Pane]
class=TestPane
id=20
rect=0,120,300,200
controls=Ok,Cancel

[Ok]
class=Button
id=1
text=OK
rect=0,0,80,30

[Cancel]
class=Button
id=2
text=Cancel
rect=100,0,180,30

[Late]
class=Static
id=50
text=Late
rect=0,210,100,230
create_after_ms=500

[Shown]
class=Static
id=51
text=Shown
rect=0,240,100,260
show_after_ms=200
)";

// A layout that does not parse is reported with the parser's message and replaced by an empty one,
// so a caller has to check for windows before it indexes into them.
TargetLayout ParsedLayout() {
  std::string error;
  auto layout = ParseTargetLayout(kLayout, error);
  EXPECT_TRUE(layout) << error;
  return layout.value_or(TargetLayout{});
}

TEST(TargetLayoutTest, ReadsWindowsControlsTheirNestingAndLateOnes) {
  const TargetLayout layout = ParsedLayout();
  EXPECT_EQ(layout.bits, 32u);
  ASSERT_EQ(layout.windows.size(), 1u);
  const WindowLayout& main = layout.windows[0];
  EXPECT_EQ(main.class_name, u"TestLogon");
  EXPECT_EQ(main.title, u"Sign in");
  EXPECT_EQ(main.rect, (ui::Rect{10, 10, 410, 310}));
  EXPECT_EQ(main.style, ui::kWsPopup | ui::kWsCaption | ui::kWsSysMenu | ui::kWsVisible) << "the default";
  ASSERT_EQ(main.children.size(), 4u);
  // Children stand in the order of their controls= list: Group is Main's first child, and Password
  // is the second in Group.
  const ControlLayout& password = main.children[0].children[1];
  EXPECT_EQ(password.id, 1002u);
  EXPECT_EQ(password.label, "password");
  EXPECT_EQ(password.style, ui::kWsChild | ui::kWsVisible | ui::kEsPassword) << "a control is a child";
  // A style= value may mix names and numbers, joined by |; the child bit is added although the
  // layout does not name it.
  EXPECT_EQ(main.children[0].style, ui::kWsChild | ui::kWsVisible | 0x7u);
  EXPECT_EQ(main.children[2].create_after_ms, 500u);
  EXPECT_EQ(main.children[3].show_after_ms, 200u);
}

TEST(TargetLayoutTest, AFaultIsToldByItsLineSectionAndKey) {
  // Changes only the first occurrence of the text. It must occur in kLayout, or replace throws on
  // the position find returns.
  const auto with = [](std::string_view from, std::string_view to) {
    std::string text(kLayout);
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string told;
  };
  const Case cases[] = {
      {"", "the file has no [Target] section"},
      {with("windows=Main", "windows="), "line 2, [Target] windows: an empty name"},
      {with("bits=32", "bits=16"), "line 3, [Target] bits: '16' is neither 32 nor 64"},
      {with("windows=Main", "windows=Mian"), "[Target] windows names the section [Mian], which the file does not have"},
      {with("rect=10,10,410,310", "rect=10,10,5,310"), "line 8, [Main] rect: '10,10,5,310' is not left,top"},
      {with("style=visible|password", "style=visible|pasword"),
       "line 28, [Password] style: 'pasword' is neither a number nor a style name"},
      {with("id=1002", "id=70000"), "line 26, [Password] id: '70000' is not a number from 0 to 65535"},
      {with("id=1002", "idd=1002"), "line 26, [Password]: unknown key 'idd'"},
      {with("controls=User,Password", "controls=User,Group"),
       "[Group] controls names the section [Group], which is already used"},
      {with("controls=Ok,Cancel", "controls=Ok"), "line 43: the section [Cancel] is named by no windows= or controls="},
      {with("show_after_ms=200", "show_after_ms=200\ncreate_after_ms=1"),
       "[Shown] show_after_ms: a control is either created late or shown late"},
      {with("class=TestPane\n", ""), "[Pane] has no class="},
      {with("title=Sign in", "style=child"), "line 7, [Main] style: a top-level window is no child"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseTargetLayout(c.text, error));
    // Each expected text is only a part of the message, so wording around it may change freely.
    EXPECT_NE(error.find(c.told), std::string::npos) << error;
  }
}

TEST(TargetLayoutTest, NestingDeeperThanAnyDialogIsRefused) {
  // Builds a chain in which each control holds the next, C0 to C39. C39 names a C40 that does not
  // exist, so the depth limit has to be reported before the parser gets that far.
  std::string text = "[Target]\nwindows=W\n[W]\nclass=W\nrect=0,0,1,1\ncontrols=C0\n";
  for (int depth = 0; depth < 40; ++depth) {
    text += "[C" + std::to_string(depth) + "]\nclass=Static\nrect=0,0,1,1\ncontrols=C" + std::to_string(depth + 1) +
            "\n";
  }
  std::string error;
  EXPECT_FALSE(ParseTargetLayout(text, error));
  EXPECT_NE(error.find("controls nest deeper than 16"), std::string::npos) << error;
}

// The windows on a thread of their own, as trvtarget's main thread shows
// them, driven from the test's thread.
class TargetWindowsTest : public ::testing::Test {
 protected:
  // The windows are made and run on the new thread, and WaitForWindow supplies the handle the
  // tests use. If they cannot be made the thread returns -1, which sets that apart from the 0 of a
  // loop that ended normally.
  TargetWindowsTest()
      : thread_([this] {
          auto windows = TargetWindows::Create(ParsedLayout(), record_, out_);
          if (!windows) return ui::LResult{-1};
          (*windows)->Run();
          return ui::LResult{0};
        }),
        main_(thread_.WaitForWindow()) {}
  // The thread ends once its main window is closed.
  ~TargetWindowsTest() override { (void)ui::PostMessage(main_, ui::kWmClose, 0, 0); }

  // Takes two lookups because the edits and buttons are not direct children of the main window:
  // the edits are in the group box with id 10, the buttons in the pane with id 20.
  ui::WindowHandle Control(std::uint32_t box, std::uint32_t id) const {
    return ui::FindControl(ui::FindControl(main_, box), id);
  }

  // Member order matters: the clock and both streams are declared before thread_, so they exist
  // before its function can use them and are destroyed after it. main_ comes last because its
  // initialiser waits on thread_.
  platform::FakeClock clock_;
  std::ostringstream record_;
  std::ostringstream out_;
  ui::DialogThread thread_;
  const ui::WindowHandle main_;
};

TEST_F(TargetWindowsTest, OkPrintsTheLogonWithThePasswordOnlyByItsLength) {
  ASSERT_NE(main_, 0u);
  const ui::WindowHandle password = Control(10, 1002);
  ASSERT_TRUE(ui::Type(Control(10, 1001), u"alice").ok());
  ASSERT_TRUE(ui::Type(password, u"Sesame-42").ok());
  const std::u16string set = u"Hinoki-77";
  // Replaces the typed password in a single message, so both ways of entering one are recorded.
  // The message is sent, not posted, so the text is still alive while it is handled. Sesame-42 and
  // Hinoki-77 both have 9 characters.
  ui::SendMessage(password, ui::kWmSetText, 0, reinterpret_cast<ui::LParam>(set.c_str()));
  ASSERT_TRUE(ui::Press(Control(20, ui::kIdOk)).ok());
  // The streams are written on the windows' thread, so it has to finish its pending work before
  // they are read here.
  ASSERT_TRUE(thread_.Settle());
  EXPECT_EQ(out_.str(), "logon: user \"alice\", password of 9 characters\n");

  const std::string record = record_.str();
  EXPECT_NE(record.find("\"Edit\" 0x00b1 EM_SETSEL sent"), std::string::npos) << record;
  // 0x61 is the a of alice. Characters typed into an ordinary edit stay readable, while those for
  // the password edit are withheld.
  EXPECT_NE(record.find("\"Edit\" 0x0102 WM_CHAR sent wParam=0x61 "), std::string::npos) << "the user's 'a'";
  EXPECT_NE(record.find("\"Edit\" 0x0102 WM_CHAR sent wParam=(not shown) "), std::string::npos) << record;
  EXPECT_NE(record.find("0x000c WM_SETTEXT sent wParam=0x0 lParam=0x"), std::string::npos) << record;
  EXPECT_NE(record.find("text=(9 characters, not shown)"), std::string::npos) << record;
  EXPECT_NE(record.find("\"Button\" 0x00f5 BM_CLICK sent"), std::string::npos) << record;
  // Pressing OK notifies the button's parent, the pane, with id 1 in wParam; the pane passes the
  // command on to the main window, so both entries are needed.
  EXPECT_NE(record.find("\"TestPane\" 0x0111 WM_COMMAND sent wParam=0x1 "), std::string::npos) << "the child dialog";
  EXPECT_NE(record.find("\"TestLogon\" 0x0111 WM_COMMAND sent wParam=0x1 "), std::string::npos) << "handed up";
  // 0x53 and 0x48 are the codes of S and H, the first letters of the two passwords, and would show
  // up if a character message were recorded with its wParam.
  for (const std::string_view secret : {"Sesame", "Hinoki", "0x53", "0x48"}) {
    EXPECT_EQ(record.find(secret), std::string::npos) << secret << " in\n" << record;
  }
}

TEST_F(TargetWindowsTest, ControlsComeLateOnTheClockAndCloseEndsTheLoop) {
  ASSERT_NE(main_, 0u);
  // The two kinds of lateness differ from the start: control 51 exists but is hidden, while
  // control 50 cannot be found at all.
  const ui::WindowHandle shown = ui::FindControl(main_, 51);
  ASSERT_NE(shown, 0u);
  EXPECT_FALSE(ui::IsShown(shown));
  EXPECT_EQ(ui::FindControl(main_, 50), 0u);
  // Reaches the 200 ms of show_after_ms exactly. The next step adds 300, making the 500 ms of
  // create_after_ms, so control 50 must still be missing in between.
  clock_.Advance(200);
  ASSERT_TRUE(thread_.Settle());
  EXPECT_TRUE(ui::IsShown(shown));
  EXPECT_EQ(ui::FindControl(main_, 50), 0u);
  clock_.Advance(300);
  // Advancing the clock only makes the timer due; the control is created on the windows' thread,
  // which must settle before the lookup.
  ASSERT_TRUE(thread_.Settle());
  EXPECT_TRUE(ui::IsShown(ui::FindControl(main_, 50)));
  EXPECT_NE(record_.str().find("\"TestLogon\" 0x0113 WM_TIMER posted wParam=0x2 "), std::string::npos)
      << record_.str();

  ASSERT_TRUE(ui::PostMessage(main_, ui::kWmClose, 0, 0).ok());
  // The 0 comes from the thread's function after Run has returned, so it shows that closing the
  // window also ended the message loop.
  EXPECT_EQ(thread_.Result(), 0);
  EXPECT_FALSE(ui::IsWindow(main_));
  EXPECT_NE(record_.str().find("0x0010 WM_CLOSE posted"), std::string::npos);
  EXPECT_NE(record_.str().find("\"TestLogon\" 0x0002 WM_DESTROY sent"), std::string::npos);
}

TEST_F(TargetWindowsTest, CancelClosesTheDialog) {
  ASSERT_NE(main_, 0u);
  // The test posts no close itself, so the command from the pane's Cancel button has to bring down
  // the main window and the loop.
  ASSERT_TRUE(ui::Press(Control(20, ui::kIdCancel)).ok());
  EXPECT_EQ(thread_.Result(), 0);
  EXPECT_EQ(out_.str(), "logon cancelled\n");
  EXPECT_FALSE(ui::IsWindow(main_));
}

TEST_F(TargetWindowsTest, AQuitPostedToAWindowEndsTheLoop) {
  ASSERT_NE(main_, 0u);
  // Here the quit message is addressed to the window rather than to its thread, and the loop must
  // still take it as its end and record it.
  ASSERT_TRUE(ui::PostMessage(main_, ui::kWmQuit, 0, 0).ok());
  EXPECT_EQ(thread_.Result(), 0);
  EXPECT_NE(record_.str().find("0x0012 WM_QUIT posted"), std::string::npos) << record_.str();
}

}  // namespace
}  // namespace torven::sim::target
