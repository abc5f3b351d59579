// The logged-out and locked flows: what each dialog result makes of a SAS,
// when the system GINA is asked instead, and the notices.
#include <gtest/gtest.h>

#include "logon/gina/mhub_gina.h"
#include "platform/session.h"
#include "tests/logon/gina/gina_fixture.h"
#include "tests/logon/gina/gina_fixture_doubles.h"
#include "tests/modalhub/modality_provider_double.h"

namespace torven {
namespace {

using testing::kRunDialog;
using testing::SystemGina;
using testing::Winlogon;

// Holds the number by value, so the answer stays valid after the row or list it came from is gone.
std::function<int()> Answer(int result) {
  return [result] { return result; };
}

// The base class is constructed before shim, so the machine root and the string table are in place
// when the shim negotiates.
class GinaFlowTest : public testing::GinaTest {
 protected:
  // Appends to the queue. An answer left over from an earlier call would be served first, so
  // script exactly as many as the flow will take.
  void Script(std::initializer_list<int> results) {
    for (const int result : results) Winlogon().answers.push_back(Answer(result));
  }

  testing::InitialisedGina shim;
};

// Actions seen here are 1 for logon, 2 for none and 10 for shutdown. SAS types 0, 5 and 7 show no
// dialog; type 1 opens template 2000, and its result picks the action.
TEST_F(GinaFlowTest, TheLoggedOutFlowTurnsEachDialogResultIntoAnAction) {
  struct Case {
    const char* what;
    wlx::DWORD sas;
    std::vector<int> dialogs;
    int expected;
    std::vector<std::uint16_t> templates;
    std::vector<wlx::DWORD> system_calls;
  };
  // In the refused row, 1648 from dialog 2000 opens 1003, 101 opens 1003 once more and 145 ends
  // the flow with 2, without a call to the system GINA. In the accepted row, 144 from 1003 passes
  // SAS 1 on, and the 1 returned is the system GINA's default answer.
  const Case cases[] = {
      {"a smart card: nothing", 5, {}, 2, {}, {}},
      {"a time-out goes to the system GINA", 0, {}, 1, {}, {0}},
      {"already authenticated", 7, {}, 1, {}, {7}},
      {"shut down from the shutdown dialog", 1, {10}, 10, {2000}, {}},
      {"cancel", 1, {145}, 2, {2000}, {}},
      {"a dialog that could not prepare", 1, {146}, 2, {2000}, {}},
      {"Winlogon's SAS and logoff", 1, {101}, 2, {2000}, {}},
      {"a result no row names", 1, {18}, 2, {2000}, {}},
      {"no dialog at all", 1, {0}, 2, {2000}, {}},
      {"the emergency key refused, then cancelled", 1, {1648, 101, 145}, 2, {2000, 1003, 1003}, {}},
      {"the emergency key accepted", 1, {1648, 144}, 1, {2000, 1003}, {1}},
  };
  // One shim serves all rows, so the recordings are cleared for each. The answers are not, so a
  // row must use up its own or the next row gets them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Winlogon().templates.clear();
    SystemGina().logged_out.clear();
    for (const int result : c.dialogs) Winlogon().answers.push_back(Answer(result));
    EXPECT_EQ(shim.LoggedOut(c.sas), c.expected);
    EXPECT_EQ(Winlogon().templates, c.templates);
    EXPECT_EQ(SystemGina().logged_out, c.system_calls);
  }
}

// The queue holds one answer per SAS: 12 and 14 come back unchanged and leave the watch off. The
// third SAS ends in 10, a shutdown and not a logon, and the watch is on again afterwards.
TEST_F(GinaFlowTest, StandByAndHibernatePauseTheFingerWatchUntilTheNextLogon) {
  Script({12});
  EXPECT_EQ(shim.LoggedOut(1), 12);
  EXPECT_FALSE(shim.gina.IsAutoWatchEnabled());
  Script({14});
  EXPECT_EQ(shim.LoggedOut(1), 14);
  EXPECT_FALSE(shim.gina.IsAutoWatchEnabled());
  Script({10});
  EXPECT_EQ(shim.LoggedOut(1), 10);
  EXPECT_TRUE(shim.gina.IsAutoWatchEnabled());
}

// No dialog answer is scripted for the locked SAS, so the 8 comes from the system GINA's default
// answer. The recorded notice and SAS show that both calls were passed on while emergencyLogon was
// 1.
TEST_F(GinaFlowTest, AnEmergencyLogonLeavesLockingToTheSystemGina) {
  Script({1648, 144});
  ASSERT_EQ(shim.LoggedOut(1), 1);
  EXPECT_EQ(shim.Context().emergencyLogon, 1);
  shim.gina.WlxDisplayLockedNotice(shim.context);
  EXPECT_EQ(SystemGina().locked_notices, 1);
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), 8);
  EXPECT_EQ(SystemGina().locked, std::vector<wlx::DWORD>{1});
  // The next logged-out SAS forgets it.
  Script({145});
  // Even a cancelled dialog is enough: the flag is 0 after this call, though nobody logged on.
  EXPECT_EQ(shim.LoggedOut(1), 2);
  EXPECT_EQ(shim.Context().emergencyLogon, 0);
}

// With EMKEY_MODE at 1, the result 1648 skips dialog 1003. One answer is therefore enough, and
// template 2000 is the only one recorded.
TEST_F(GinaFlowTest, EmergencyKeyModeGoesStraightToTheSystemGinasDialog) {
  SetDword(testing::kGinaKey, u"EMKEY_MODE", 1);
  Script({1648});
  EXPECT_EQ(shim.LoggedOut(1), 1);
  EXPECT_EQ(Winlogon().templates, std::vector<std::uint16_t>{2000});
  EXPECT_EQ(SystemGina().logged_out, std::vector<wlx::DWORD>{1});
  // The locked flow takes the same short cut and returns 8, the system GINA's unlock answer.
  Script({1648});
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), 8);
  EXPECT_EQ(SystemGina().locked, std::vector<wlx::DWORD>{1});
}

// The last row is the only one that reaches the system GINA: 1648 asks for the emergency key, 144
// accepts it, and SAS 1 is passed on for the answer 8.
TEST_F(GinaFlowTest, TheLockedFlowTurnsEachDialogResultIntoAnAction) {
  struct Case {
    const char* what;
    std::vector<int> dialogs;
    int expected;
    std::vector<wlx::DWORD> system_calls;
  };
  const Case cases[] = {
      {"cancel", {145}, 2, {}},
      {"Winlogon's SAS in a connected session", {101}, 2, {}},
      {"restart", {11}, 11, {}},
      {"a result no row names", {999}, 2, {}},
      {"the emergency key accepted", {1648, 144}, 8, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemGina().locked.clear();
    for (const int result : c.dialogs) Winlogon().answers.push_back(Answer(result));
    EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), c.expected);
    EXPECT_EQ(SystemGina().locked, c.system_calls);
  }
  // Neither call has a scripted dialog. Type 6 yields no action, while type 0 yields the system
  // GINA's 8.
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 6), 2);
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 0), 8);
}

// The result 101 gives 2 in a connected session as well, so the return value alone proves nothing
// here. The recorded SAS shows that the system GINA was asked, and its own refusal is what gives
// the 2. The call also clears the disconnected state.
TEST_F(GinaFlowTest, ASasInADisconnectedSessionIsLeftToTheSystemGinasPasswordCheck) {
  shim.gina.WlxDisconnectNotify(shim.context);
  SystemGina().locked_answer = [] { return wlx::kWlxSasActionNone; };  // its dialog was cancelled
  Script({101});
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), 2);
  EXPECT_EQ(SystemGina().locked, std::vector<wlx::DWORD>{1});
  EXPECT_FALSE(shim.gina.disconnected());
  // Reconnected sessions take the ordinary road.
  shim.gina.WlxDisconnectNotify(shim.context);
  shim.gina.WlxReconnectNotify(shim.context);
  Script({101});
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), 2);
  // The count is still 1 from the first half, so the SAS after the reconnect was not passed on.
  EXPECT_EQ(SystemGina().locked.size(), 1u);
}

// The session is remote for as long as this object lives, and REMOTE_AUTH is not set. The empty
// template list shows that no dialog of ours ran.
TEST_F(GinaFlowTest, ARemoteSessionWithoutRemoteAuthenticationIsTheSystemGinas) {
  const platform::ScopedSession remote(2);
  EXPECT_EQ(shim.LoggedOut(1), 1);
  EXPECT_EQ(shim.gina.WlxWkstaLockedSAS(shim.context, 1), 8);
  shim.gina.WlxDisplaySASNotice(shim.context);
  EXPECT_EQ(SystemGina().welcome_notices, 1);
  EXPECT_TRUE(Winlogon().templates.empty());
}

// DisableCAD is written between the calls and takes effect on the same shim, so it is not fixed at
// initialisation. The template count staying at 2 shows that no further notice dialog ran.
TEST_F(GinaFlowTest, NoticesAreOursUnlessCtrlAltDelIsOff) {
  Script({101, 101});
  shim.gina.WlxDisplaySASNotice(shim.context);
  shim.gina.WlxDisplayLockedNotice(shim.context);
  EXPECT_EQ(Winlogon().templates, (std::vector<std::uint16_t>{1001, 1002}));
  SetDword(testing::kPolicyKey, u"DisableCAD", 1);
  shim.gina.WlxDisplaySASNotice(shim.context);
  shim.gina.WlxDisplayLockedNotice(shim.context);
  EXPECT_EQ(Winlogon().templates.size(), 2u);
  // Both go to the system GINA's welcome notice, never its locked one.
  EXPECT_EQ(SystemGina().welcome_notices, 2);
  EXPECT_EQ(SystemGina().locked_notices, 0);
}

TEST_F(GinaFlowTest, TheModalityProviderHearsOfAChangeBeforeWinlogon) {
  // A plain pointer for looking into the double; the ComPtr below keeps it alive until the test
  // ends.
  testing::ModalityProviderDouble* provider = nullptr;
  com::ComPtr<modalhub::IMHubModalityProvider> made = testing::ModalityProviderDouble::Make(&provider);
  // Captures locals by reference although shim outlives them, so it may be called only while this
  // test body runs.
  shim.gina.create_provider = [&](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
    Winlogon().order.push_back("provider");
    *out = made;
    return com::S_OK;
  };
  char16_t user[] = u"alice@corp.example";
  char16_t old_password[] = u"old";
  char16_t new_password[] = u"new";
  wlx::WlxMprNotifyInfo info{user, nullptr, new_password, old_password};
  EXPECT_EQ(shim.Context().dispatch.WlxChangePasswordNotify(nullptr, &info, 0), 0);
  EXPECT_EQ(Winlogon().order, (std::vector<std::string>{"provider", "winlogon"}));
  EXPECT_EQ(provider->change_notices, std::vector<std::u16string>{u"corp.example|alice|old|new"});
}

}  // namespace
}  // namespace torven
