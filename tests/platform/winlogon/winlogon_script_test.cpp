// Winlogon's script: its lines read and refused, and a run over the system
// GINA with a snapshot after each step.
#include "platform/winlogon/winlogon_script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/hot_keys.h"
#include "platform/ui/window.h"
#include "tests/platform/winlogon/winlogon_machine.h"

namespace torven::platform::winlogon {
namespace {

TEST(WinlogonScriptTest, LinesAreReadIntoStepsAndWrongOnesNamed) {
  std::string problem;
  // Seven lines give five steps: the comment and the empty line give none but still count for line
  // numbers.
  const auto steps = ParseScript("# a finger logon\n\nctrl-alt-del\ntype 1502 Alice Example  \n"
                                 "pick 1504 1   # the domain\nfinger 4b370001 3001\nwait-dialog Windows へようこそ\n",
                                 problem);
  ASSERT_TRUE(steps.ok()) << problem;
  ASSERT_EQ(steps->size(), 5u);
  EXPECT_EQ((*steps)[0].verb, "ctrl-alt-del");
  EXPECT_EQ((*steps)[1].line, 4);
  // The last argument takes the rest of the line: the blank inside "Alice Example" stays, the two
  // at the end go.
  EXPECT_EQ((*steps)[1].words, (std::vector<std::string>{"1502", "Alice Example"}));
  // A comment after the arguments is cut off together with the blanks before it.
  EXPECT_EQ((*steps)[2].words, (std::vector<std::string>{"1504", "1"}));
  EXPECT_EQ((*steps)[4].words, (std::vector<std::string>{"Windows へようこそ"}));

  const std::pair<const char*, const char*> wrong[] = {
      {"lock\nfly away\n", "line 2: no step 'fly'"},
      {"press\n", "line 1: press takes 1 argument(s)"},
      {"lock now\n", "line 1: lock takes 0 argument(s)"},
      {"press OK\n", "line 1: 'OK' is no number"},
      {"type name alice\n", "line 1: 'name' is no control id"},
      {"pick 1504 first\n", "line 1: pick takes two numbers"},
      {"finger 4x370001 3001\n", "line 1: '4x370001' is no sensor instance id in hex"},
      {"finger 4b370001 left\n", "line 1: 'left' is no finger number"},
      {"wait asleep\n", "line 1: no state 'asleep'"},
      {"type 1502\n", "line 1: type takes 2 argument(s)"},
  };
  for (const auto& [text, expected] : wrong) {
    // Emptied so that a message left by the case before cannot pass for this one's.
    problem.clear();
    EXPECT_EQ(ParseScript(text, problem).error(), kErrorInvalidParameter) << text;
    EXPECT_EQ(problem, expected);
  }
}

class WinlogonScriptRunTest : public testing::WinlogonMachineTest {};

TEST_F(WinlogonScriptRunTest, AScriptLogsOnAndLocksWithASnapshotOfEachStep) {
  std::string problem;
  // The password must stay equal to kAlicePassword, as the script is plain text and cannot use the
  // constant.
  const auto steps = ParseScript("ctrl-alt-del\ntype 1502 alice\ntype 1503 Wisteria-2026\npress 1\nwait logged-on\n"
                                 "lock\nwait-dialog コンピュータのロック\nfinger 4b370001 3001\n",
                                 problem);
  ASSERT_TRUE(steps.ok()) << problem;
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);

  std::vector<std::pair<std::string, std::u16string>> snapshots;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> fingers;
  ScriptActions actions;
  actions.snapshot = [&](ui::WindowHandle dialog, const std::string& name) {
    // The handle is 0 when no dialog shows, and then there is no window to ask for its text.
    snapshots.emplace_back(name, dialog == 0 ? u"" : ui::GetWindowInfo(dialog)->text);
  };
  // Stands in for a sensor: it notes the arguments and reports success, so the finger step changes
  // nothing on screen.
  actions.place_finger = [&](std::uint32_t sensor, std::uint64_t seed) {
    fingers.emplace_back(sensor, seed);
    return Status();
  };
  std::ostringstream log;
  ASSERT_TRUE(RunScript(*winlogon, *steps, actions, log, problem).ok()) << problem;
  EXPECT_EQ(winlogon->State(), WinlogonState::kLocked);
  // A name is the step's two-digit place in the script and its verb. The caption is the one after
  // the step has taken effect: by 04-press the logon is through and no dialog is left, and 06-lock
  // already shows the locked notice.
  const std::vector<std::pair<std::string, std::u16string>> expected = {
      {"01-ctrl-alt-del", u"Windows へログオン"}, {"02-type", u"Windows へログオン"},
      {"03-type", u"Windows へログオン"},         {"04-press", u""},
      {"05-wait", u""},                           {"06-lock", u"コンピュータのロック"},
      {"07-wait-dialog", u"コンピュータのロック"}, {"08-finger", u"コンピュータのロック"},
  };
  EXPECT_EQ(snapshots, expected);
  // The sensor id was read as hex, the finger number as decimal.
  EXPECT_EQ(fingers, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0x4b370001, 3001}}));
  // The log names the script's line, then the state and the dialog reached after the step.
  EXPECT_NE(log.str().find("line 4 press: logged-on, no dialog\n"), std::string::npos) << log.str();
}

TEST_F(WinlogonScriptRunTest, AStepThatCannotBeDoneStopsTheScript) {
  std::string problem;
  const auto steps = ParseScript("press 1\nctrl-alt-del\n", problem);
  ASSERT_TRUE(steps.ok());
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  std::ostringstream log;
  // The first step fails, so ctrl-alt-del is not run and the log stays empty.
  EXPECT_EQ(RunScript(*winlogon, *steps, {}, log, problem).error(), ui::kErrorInvalidWindowHandle);
  EXPECT_EQ(problem, "line 1: press failed with 1400") << "the welcome notice has no button 1";
  EXPECT_EQ(log.str(), "");

  // Reading accepts the chord although nothing answers to it; only the run finds that out. The
  // same Winlogon serves both scripts, since the failed press left it running.
  const auto chord = ParseScript("ctrl-alt-q\n", problem);
  ASSERT_TRUE(chord.ok());
  EXPECT_EQ(RunScript(*winlogon, *chord, {}, log, problem).error(), ui::kErrorHotKeyNotRegistered);
  EXPECT_EQ(problem, "line 1: ctrl-alt-q failed with 1419") << "no dialog holds the chord";
}

}  // namespace
}  // namespace torven::platform::winlogon
