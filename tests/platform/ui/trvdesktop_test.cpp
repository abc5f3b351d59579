// trvdesktop driving a dialog of this process as the person at the desktop:
// each command on a dialog shown on a thread of its own, its failures in
// words, a password typed from standard input and never printed. The
// dialog's list sorts its rows by the column whose header is clicked, as the
// programs' lists do.
#include "platform/tools/trvdesktop_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/tool_messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/ui_driver.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::tools {
namespace {

using ui::WindowHandle;

// The scripts and some arguments below spell these ids out as 1010, 1012 and 1066, so a change
// here has to be made there too.
constexpr std::uint32_t kUserEdit = 1010;
constexpr std::uint32_t kPasswordEdit = 1011;
constexpr std::uint32_t kChoice = 1012;
constexpr std::uint32_t kPeople = 1066;

// The OK button has no default-button style, and the tests that press Enter rely on that. The
// class and the title "Sign in" are what the wait steps look for.
const ui::ResourceSet& LogonResources() {
  static const ui::ResourceSet resources(ui::ResourceSet::Contents{
      {ui::DialogTemplate{77,
                          u"Sign in",
                          ui::kWsPopup | ui::kWsCaption | ui::kWsSysMenu,
                          0,
                          {0, 0, 360, 200},
                          {
                              {std::u16string(ui::kEditClass), u"", kUserEdit, ui::kWsVisible, {10, 10, 200, 30}, 0},
                              {std::u16string(ui::kEditClass), u"", kPasswordEdit, ui::kWsVisible | ui::kEsPassword,
                               {10, 40, 200, 60}, 0},
                              {std::u16string(ui::kComboBoxClass), u"", kChoice, ui::kWsVisible | ui::kCbsDropDownList,
                               {10, 70, 200, 90}, 0},
                              {std::u16string(ui::kButtonClass), u"OK", ui::kIdOk, ui::kWsVisible, {10, 150, 90, 175}, 0},
                              {std::u16string(ui::kListViewClass), u"", kPeople,
                               ui::kWsVisible | ui::kLvsReport | ui::kLvsOwnerData, {220, 10, 350, 140}, 0},
                          }}},
      {},
      {},
  });
  return resources;
}

// Shows the dialog on one thread and runs the tool on the test's own thread. The tool gets the
// window as text, as a user would type it, while the checks read the controls directly through
// dialog_.
class TrvdesktopTest : public testing::MachineRootTest {
 protected:
  TrvdesktopTest()
      : thread_([this] {
          return ui::DialogBoxParam(
              LogonResources(), 77, 0,
              [this](WindowHandle dialog, std::uint32_t message, ui::WParam wparam, ui::LParam lparam) -> ui::LResult {
                if (message == ui::kWmInitDialog) {
                  // Added in this order, "one" is item 0 and "two" is item 1, the one the pick
                  // commands choose.
                  for (const char16_t* item : {u"one", u"two"}) {
                    ui::SendMessage(ui::GetDlgItem(dialog, kChoice), ui::kCbAddString, 0,
                                    reinterpret_cast<ui::LParam>(item));
                  }
                  FillPeople(ui::GetDlgItem(dialog, kPeople));
                }
                if (message == ui::kWmNotify) return PeopleNotice(*reinterpret_cast<ui::NotifyHeader*>(lparam));
                // A registered message has no fixed number, but the same name gives the same
                // number to everyone who registers it. That is how the tool's broadcast is
                // recognised here.
                if (message == ui::RegisterWindowMessage("TorvenDesktopTestHello")) {
                  heard_wparam_ = wparam;
                  heard_lparam_ = lparam;
                }
                // A press of the button and Enter both arrive as this command, so both end the
                // dialog with kIdOk.
                if (message == ui::kWmCommand && ui::CommandId(wparam) == ui::kIdOk) {
                  (void)ui::EndDialog(dialog, ui::kIdOk);
                }
                // Ends with kIdCancel, which lets a test tell a close from a press of OK. The 1
                // returned below says the message has been dealt with.
                if (message == ui::kWmClose) (void)ui::EndDialog(dialog, ui::kIdCancel);
                return message == ui::kWmClose ? 1 : 0;
              },
              0);
        }),
        dialog_(thread_.WaitForWindow()) {}
  // The thread ends with its dialog.
  ~TrvdesktopTest() override { (void)ui::EndDialog(dialog_, ui::kIdCancel); }

  // The people's list: a name and a number each, in file order until a
  // header is clicked.
  void FillPeople(WindowHandle list) {
    // Index 9 lies past the last column, so each title goes to the end: Name becomes column 0 and
    // Number column 1.
    for (const char16_t* title : {u"Name", u"Number"}) {
      ui::ListViewColumn column;
      column.mask = ui::kLvcfText | ui::kLvcfWidth;
      column.pszText = const_cast<char16_t*>(title);
      column.cx = 60;
      ui::SendMessage(list, ui::kLvmInsertColumnW, 9, reinterpret_cast<ui::LParam>(&column));
    }
    // Only the count is given; the list asks PeopleNotice for each cell's text when it needs it.
    ui::SendMessage(list, ui::kLvmSetItemCount, people_.size(), 0);
  }

  // Cells asked for, and a header click sorting by its column.
  ui::LResult PeopleNotice(ui::NotifyHeader& header) {
    if (header.code == ui::kLvnGetDispInfoW) {
      ui::ListViewItem& item = reinterpret_cast<ui::NotifyListViewDispInfo&>(header).item;
      const std::u16string& text = people_.at(static_cast<std::size_t>(item.iItem)).at(item.iSubItem);
      // copy() returns how many characters it wrote, and the terminator goes right after them. One
      // place is held back for it: "carol" in a buffer of 4 becomes "car" and the terminator.
      item.pszText[text.copy(item.pszText, static_cast<std::size_t>(item.cchTextMax) - 1)] = u'\0';
    } else if (header.code == ui::kLvnColumnClick) {
      const int column = reinterpret_cast<ui::NotifyListView&>(header).iSubItem;
      // Sorts the rows themselves, ascending, so a row number means another person afterwards. The
      // columns are compared as text, which suits the single digits here; "10" would come before
      // "2".
      std::ranges::sort(people_, {}, [column](const auto& row) { return row.at(column); });
      // The list holds no copy of its own to sort, so it must be told that rows 0 to 2 have
      // changed and need to be asked for again.
      ui::SendMessage(header.hwndFrom, ui::kLvmRedrawItems, 0, people_.size() - 1);
    }
    return 0;
  }

  // Runs the tool inside this process, with `input` as its standard input and `args` without a
  // program name. Both outputs are emptied first, so out_ and err_ hold only what the latest
  // command wrote.
  int Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    out_.str({});
    err_.str({});
    return RunTrvdesktop(args, in, out_, err_);
  }

  // Writes a handle the way the tool prints it, so outputs can be compared whole: 0x1a becomes
  // 0x0000001a.
  static std::string Handle(WindowHandle window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08jx", static_cast<std::uintmax_t>(window));
    return text;
  }

  // The dialog's thread alone touches the rows.
  std::vector<std::vector<std::u16string>> people_{{u"carol", u"3"}, {u"alice", u"2"}, {u"bob", u"1"}};
  // The dialog's thread writes these two and the test's thread reads them, hence the atomics.
  std::atomic<ui::WParam> heard_wparam_{0};
  std::atomic<ui::LParam> heard_lparam_{0};
  // Must stay below the members the dialog's procedure uses and above dialog_. Members are built
  // in this order, so the rows exist before the dialog asks for them and the thread runs before
  // its window is awaited; they are destroyed in reverse.
  ui::DialogThread thread_;
  const WindowHandle dialog_;
  std::ostringstream out_, err_;
};

// The steps share one dialog and build on each other; the press of OK comes last because it ends
// the dialog.
TEST_F(TrvdesktopTest, ListsWaitsTypesPicksReadsBroadcastsAndPresses) {
  // A handle of 0 means that no dialog came up, and no later check would make sense.
  ASSERT_NE(dialog_, 0u);
  const std::string dialog = Handle(dialog_);
  ASSERT_EQ(Run({"list"}), kExitOk) << err_.str();
  // The dialog belongs to this very process, so the listed pid is the test's own. "#32770" is the
  // system's class for dialogs.
  EXPECT_NE(out_.str().find(dialog + " pid " + std::to_string(getpid()) + " 64-bit \"#32770\" \"Sign in\"\n"),
            std::string::npos)
      << out_.str();

  ASSERT_EQ(Run({"wait", "--class", "#32770", "--title", "Sign in"}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), dialog + "\n");

  ASSERT_EQ(Run({"type", "--in", dialog, "--id", std::to_string(kUserEdit), "alice"}), kExitOk) << err_.str();
  EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kUserEdit)), u"alice");
  const std::string password = Handle(ui::GetDlgItem(dialog_, kPasswordEdit));
  // The argument "-" takes the text from standard input, and only its first line: "rest" must not
  // reach the edit.
  ASSERT_EQ(Run({"type", password, "-"}, "Sesame-42\nrest"), kExitOk) << err_.str();
  EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kPasswordEdit)), u"Sesame-42");
  // Asking for a password's text is no failure; the tool succeeds but prints a notice in place of
  // the text.
  ASSERT_EQ(Run({"text", password}), kExitOk);
  EXPECT_EQ(out_.str(), "(a password edit: its text is not shown)\n");
  ASSERT_EQ(Run({"text", "--in", dialog, "--id", std::to_string(kUserEdit)}), kExitOk);
  EXPECT_EQ(out_.str(), "alice\n");

  ASSERT_EQ(Run({"pick", "--in", dialog, "--id", std::to_string(kChoice), "1"}), kExitOk) << err_.str();
  EXPECT_EQ(ui::SendMessage(ui::GetDlgItem(dialog_, kChoice), ui::kCbGetCurSel, 0, 0), 1);

  ASSERT_EQ(Run({"broadcast", "TorvenDesktopTestHello", "0x2a", "7"}), kExitOk) << err_.str();
  // The dialog's thread handles the broadcast, so the test lets it settle before reading what it
  // stored.
  ASSERT_TRUE(thread_.Settle());
  EXPECT_EQ(heard_wparam_, 0x2Au);
  EXPECT_EQ(heard_lparam_, 7);

  const auto picture = root() / "dialog.png";
  ASSERT_EQ(Run({"save", dialog, picture.string()}), kExitOk) << err_.str();
  EXPECT_GT(std::filesystem::file_size(picture), 0u);

  // The button's handle is taken before the press, since the button goes away with its dialog.
  const std::string ok = Handle(ui::GetDlgItem(dialog_, ui::kIdOk));
  ASSERT_EQ(Run({"press", "--in", dialog, "--id", "1"}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "pressed " + ok + "\n");
  // What DialogBoxParam returned on the dialog's thread, which shows that the press went through
  // the dialog's own procedure.
  EXPECT_EQ(thread_.Result(), ui::kIdOk);
}

TEST_F(TrvdesktopTest, KeysTypeWhereTheyAreAimedAndEnterEndsTheDialog) {
  ASSERT_NE(dialog_, 0u);
  const std::string user = Handle(ui::GetDlgItem(dialog_, kUserEdit));
  ASSERT_EQ(Run({"keys", "shift+b", user}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "pressed shift+b in " + user + "\n");
  // No window is named this time, so the key goes to the focus, which the command before left in
  // the edit. Shift+b and o together make "Bo".
  ASSERT_EQ(Run({"keys", "o"}), kExitOk) << err_.str() << " the focus stays in the edit";
  EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kUserEdit)), u"Bo");
  ASSERT_EQ(Run({"keys", "enter"}), kExitOk) << err_.str();
  EXPECT_EQ(thread_.Result(), ui::kIdOk) << "without a default button Enter gives IDOK";
}

using Rows = std::vector<std::vector<std::u16string>>;

TEST_F(TrvdesktopTest, SelectsRowsOfAListAndSortsItByAHeader) {
  ASSERT_NE(dialog_, 0u);
  const WindowHandle people = ui::GetDlgItem(dialog_, kPeople);
  const std::string list = Handle(people);
  // The rows are given as 2 and 0 but reported in ascending order.
  ASSERT_EQ(Run({"select", list, "2", "0"}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "selected in " + list + ": 0 2\n");
  // A plain click starts afresh and a Ctrl-click takes the row out again.
  ASSERT_EQ(Run({"select", "--in", Handle(dialog_), "--id", std::to_string(kPeople), "1", "1"}), kExitOk)
      << err_.str();
  EXPECT_EQ(out_.str(), "selected in " + list + ": no row\n");

  ASSERT_EQ(Run({"header", list, "0"}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "clicked the header of column 0 of " + list + "\n");
  // The rows start as carol, alice, bob, which is neither sorted order, so each header click has
  // to change them. By name alice comes first, by number bob does.
  EXPECT_EQ(ui::ListViewOf(people)->shown, (Rows{{u"alice", u"2"}, {u"bob", u"1"}, {u"carol", u"3"}}));
  ASSERT_EQ(Run({"header", list, "1"}), kExitOk) << err_.str();
  EXPECT_EQ(ui::ListViewOf(people)->shown, (Rows{{u"bob", u"1"}, {u"alice", u"2"}, {u"carol", u"3"}}));
}

TEST_F(TrvdesktopTest, CloseEndsTheWindow) {
  ASSERT_NE(dialog_, 0u);
  ASSERT_EQ(Run({"close", Handle(dialog_)}), kExitOk) << err_.str();
  EXPECT_EQ(thread_.Result(), ui::kIdCancel);
}

TEST_F(TrvdesktopTest, AScriptDrivesTheWindowItWaitedForWithAPictureAfterEachStep) {
  ASSERT_NE(dialog_, 0u);
  const auto script = root() / "sign-in.script";
  const auto screens = root() / "screens";
  std::filesystem::create_directories(screens);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the tool opens it. The text to type starts after the run of spaces, keeps its inner
  // space and loses the carriage return.
  std::ofstream(script) << "# the person signs in\n"
                           "wait #32770 Sign in\n"
                           "type 1010   Alice Example\r\n"
                           "\n"
                           "pick 1012 1\n";
  ASSERT_EQ(Run({"script", script.string(), "--screens", screens.string()}), kExitOk) << err_.str();
  EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kUserEdit)), u"Alice Example");
  EXPECT_EQ(ui::SendMessage(ui::GetDlgItem(dialog_, kChoice), ui::kCbGetCurSel, 0, 0), 1);
  EXPECT_NE(out_.str().find("line 3: type done on " + Handle(dialog_)), std::string::npos) << out_.str();
  for (const char* picture : {"01-wait.png", "02-type.png", "03-pick.png"}) {
    EXPECT_TRUE(std::filesystem::exists(screens / picture)) << picture;
  }

  // A new run numbers its pictures from 01 again. The header step comes first, so the rows
  // selected are positions in the sorted list.
  std::ofstream(script) << "wait #32770 Sign in\nheader 1066 1\nselect 1066 2 0\n";
  ASSERT_EQ(Run({"script", script.string(), "--screens", screens.string()}), kExitOk) << err_.str();
  const auto people = ui::ListViewOf(ui::GetDlgItem(dialog_, kPeople));
  EXPECT_EQ(people->shown, (Rows{{u"bob", u"1"}, {u"alice", u"2"}, {u"carol", u"3"}}));
  EXPECT_EQ(people->selected, (std::vector<int>{0, 2}));
  for (const char* picture : {"02-header.png", "03-select.png"}) {
    EXPECT_TRUE(std::filesystem::exists(screens / picture)) << picture;
  }

  // The wait gives no title here; the class alone finds the dialog. The run still succeeds
  // although its last step ends the window.
  std::ofstream(script) << "wait #32770\nkeys enter\n";
  ASSERT_EQ(Run({"script", script.string(), "--screens", screens.string()}), kExitOk) << err_.str();
  EXPECT_EQ(thread_.Result(), ui::kIdOk) << "without a default button Enter gives IDOK";

  // The Result() call above has already seen the dialog end, so no window is left to match.
  std::ofstream(script) << "gone #32770 Sign in\n";
  EXPECT_EQ(Run({"script", script.string()}), kExitOk) << "the dialog has ended: " << err_.str();
}

// Separates two kinds of failure: a fault in the script's wording gives kExitUsage before any step
// has run, while a step that fails against the window gives kExitFailed and stops the script
// there.
TEST_F(TrvdesktopTest, AScriptIsCheckedWholeBeforeItsFirstStepRuns) {
  ASSERT_NE(dialog_, 0u);
  const auto script = root() / "wrong.script";
  // In several of these a correct type step stands before the faulty line. Had the steps run as
  // they were read, "alice" would be in the edit by the time the fault was found.
  const std::pair<const char*, const char*> wrong[] = {
      {"type 1010 alice\n", "line 1: no window yet: wait for one first"},
      {"wait #32770\ntype 1010 alice\nfly away\n", "line 3: no step 'fly'"},
      {"wait #32770\npress\n", "line 2: wrong number of arguments for 'press'"},
      {"wait #32770\npick 1012 first\n", "line 2: the item 'first' is not a number"},
      {"wait #32770\nkeys ctrl+hyper+q\n", "line 2: 'ctrl+hyper+q' is no key or chord"},
      {"wait #32770\nclose now\n", "line 2: wrong number of arguments for 'close'"},
      {"gone\n", "line 1: wrong number of arguments for 'gone'"},
      {"wait #32770\ntype 1010 alice\nselect 1066\n", "line 3: wrong number of arguments for 'select'"},
      {"wait #32770\ntype 1010 alice\nselect 1066 0 last\n", "line 3: the row 'last' is not a number"},
      {"wait #32770\ntype 1010 alice\nheader 1066 name\n", "line 3: the column 'name' is not a number"},
      {"wait #32770\ntype 1010 alice\nheader 1066 0 1\n", "line 3: wrong number of arguments for 'header'"},
  };
  for (const auto& [text, told] : wrong) {
    std::ofstream(script) << text;
    EXPECT_EQ(Run({"script", script.string()}), kExitUsage) << text;
    EXPECT_NE(err_.str().find(told), std::string::npos) << err_.str();
    // The dialog is shared by all the cases, so text typed by any earlier one would show up here
    // as well.
    EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kUserEdit)), u"") << text;
  }
  // A script that cannot be found counts as a usage fault too.
  EXPECT_EQ(Run({"script", (root() / "missing.script").string()}), kExitUsage);

  // The wording is right, so the script passes the check; only the running step finds that the
  // dialog has no control 4242. The close after it shows whether the script went on.
  std::ofstream(script) << "wait #32770\npress 4242\nclose\n";
  EXPECT_EQ(Run({"script", script.string()}), kExitFailed);
  EXPECT_NE(err_.str().find("line 2: cannot press"), std::string::npos) << err_.str();
  EXPECT_TRUE(ui::IsWindow(dialog_)) << "the steps after a failed one do not run";

  // A row past the list fails its step, as a click beside the rows would.
  std::ofstream(script) << "wait #32770\nselect 1066 3\nclose\n";
  EXPECT_EQ(Run({"script", script.string()}), kExitFailed);
  EXPECT_NE(err_.str().find("line 2: cannot select: access is denied (5)"), std::string::npos) << err_.str();
  EXPECT_TRUE(ui::IsWindow(dialog_));
}

TEST_F(TrvdesktopTest, FaultsAreToldInWords) {
  ASSERT_NE(dialog_, 0u);
  const std::string dialog = Handle(dialog_);
  // `told` is only a part of the message, looked for anywhere in the error output.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string told;
  };
  // One dialog serves every case, so none of them may end it. Values that cannot be read give
  // kExitUsage, such as 0x100000000, one more than 32 bits hold. 0xfffffff0 can be read but names
  // no window, so the attempt itself fails with 1400, the system's error for an invalid window
  // handle. Control 1 is the OK button, which takes no typed text.
  const Case cases[] = {
      {{}, kExitUsage, "trvdesktop: no command"},
      {{"wave"}, kExitUsage, "unknown command 'wave'"},
      {{"wait"}, kExitUsage, "wait needs --class"},
      {{"type", "zz", "x"}, kExitUsage, "the window 'zz' is not a number"},
      {{"type", "0x100000000", "x"}, kExitUsage, "is not a number from 0 to 4294967295"},
      {{"press", "0"}, kExitUsage, "the window 0 is no window"},
      {{"press", "--in", dialog}, kExitUsage, "--in and --id go together"},
      {{"press", "--in", dialog, "--id", "1", "extra"}, kExitUsage, "wrong number of arguments for 'press'"},
      {{"save", dialog}, kExitUsage, "wrong number of arguments for 'save'"},
      {{"keys"}, kExitUsage, "wrong number of arguments for 'keys'"},
      {{"keys", "ctrl+hyper+q"}, kExitUsage, "'ctrl+hyper+q' is no key or chord"},
      {{"keys", "a", "0xfffffff0"}, kExitFailed, "cannot press a in 0xfffffff0: error (1400)"},
      {{"press", "--in", dialog, "--id", "999"}, kExitFailed, "the window " + dialog + " has no control 999"},
      {{"press", "0xfffffff0"}, kExitFailed, "cannot press 0xfffffff0: error (1400)"},
      {{"type", "--in", dialog, "--id", "1", "x"}, kExitFailed, "access is denied (5)"},
      {{"select", "--in", dialog, "--id", "1066"}, kExitUsage, "wrong number of arguments for 'select'"},
      {{"select", "--in", dialog, "--id", "1066", "first"}, kExitUsage, "the row 'first' is not a number"},
      {{"header", "--in", dialog, "--id", "1066", "-1"}, kExitUsage, "the column '-1' is not a number"},
      {{"select", "--in", dialog, "--id", "1066", "0", "3"}, kExitFailed, "cannot select rows of 0x"},
      {{"header", "--in", dialog, "--id", "1010", "0"}, kExitFailed, "access is denied (5)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << ::testing::PrintToString(c.args);
    EXPECT_NE(err_.str().find(c.told), std::string::npos) << err_.str();
  }
  // 300 characters exceed the limit of 256, and the text is refused whole instead of being cut to
  // fit, so the edit stays empty.
  ASSERT_EQ(Run({"type", "--in", dialog, "--id", std::to_string(kPasswordEdit), "-"}, std::string(300, 'x')),
            kExitUsage);
  EXPECT_NE(err_.str().find("the text is longer than 256 characters"), std::string::npos) << err_.str();
  EXPECT_EQ(ui::TextOf(ui::GetDlgItem(dialog_, kPasswordEdit)), u"") << "nothing typed";
}

}  // namespace
}  // namespace torven::platform::tools
