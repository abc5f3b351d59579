// ClassicLogonShim.dll as Winlogon's GINA ("GinaDLL"), chained to the
// system GINA MSGINA.DLL, end to end: our own dialogs in front, the system
// GINA logging on and unlocking with what we hand it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/accounts.h"
#include "platform/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/ui_driver.h"
#include "platform/winlogon.h"
#include "platform/winlogon/msgina/msgina_resources.h"
#include "tests/modalhub/modality_provider/component_doubles.h"
#include "tests/platform/winlogon/winlogon_machine.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

namespace ui = platform::ui;
using platform::winlogon::Winlogon;
using platform::winlogon::WinlogonState;
using testing::Reaches;

// The captions tell whose dialog is on top. The system GINA's locked notice, checked further down,
// spells the word for computer without the final long mark used here.
constexpr char16_t kOurLogon[] = u"Windows へのログオン";
constexpr char16_t kOurUnlock[] = u"コンピューターのロック解除";
constexpr char16_t kGinaKey[] = u"Software\\NORTAVI SOFT\\TORVEN\\GINA";
constexpr char16_t kRootKey[] = u"Software\\NORTAVI SOFT\\TORVEN";

// A failed ASSERT leaves only this helper, not the calling test, so a test whose setting was not
// written goes on and fails later.
void SetValue(std::u16string_view path, std::u16string_view name, std::uint32_t value) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, path,
                                             platform::registry::Access::kAll);
  ASSERT_TRUE(key && key->SetDword(name, value).ok());
}

void SetText(std::u16string_view path, std::u16string_view name, std::u16string_view text) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, path,
                                             platform::registry::Access::kAll);
  ASSERT_TRUE(key && key->SetString(name, text).ok());
}

class ClassicLogonTest : public testing::WinlogonMachineTest {
 protected:
  void SetUp() override {
    // The module must be in place under its name before Winlogon is told to use it; Winlogon
    // itself starts later, in each test, after the test's own settings are written.
    InstallModule("ClassicLogonShim.dll", "ClassicLogonShim.dll");
    SetGina(u"ClassicLogonShim.dll");
    testing::InstallModalHubServers();
    ASSERT_EQ(testing::ModalHubServersTest::RunServerExport("QuorvexPasswordProvider.dll", "DllRegisterServer"),
              com::S_OK);
  }

  // Only mode `mode` is offered.
  void OfferMode(std::uint32_t mode) {
    // The modes are bits: mode 2 is written as 4 and mode 0 as 1. Both values get the same bit, so
    // no other mode is left in either.
    SetValue(kRootKey, u"LOGON_MODE", 1u << mode);
    SetValue(kGinaKey, u"LOGON_MODE_MASK", 1u << mode);
  }

  static std::u16string TopCaption(const Winlogon& winlogon) { return ui::TextOf(winlogon.TopWindow()); }

  static void Submit(const Winlogon& winlogon, std::u16string_view user, std::u16string_view password) {
    // 1502 and 1503 are the user and password fields of our logon dialog and of our unlock dialog
    // alike.
    testing::SubmitCredentials(winlogon, 1502, user, 1503, password);
  }

  static bool Journaled(const Winlogon& winlogon, const std::string& line) {
    // The journal is held in a local so that begin and end belong to the same container. A line
    // has to match as a whole, result number included.
    const auto journal = winlogon.Journal();
    return std::find(journal.begin(), journal.end(), line) != journal.end();
  }

  // Closes the box on top and lets Winlogon settle.
  static void DismissBox(const Winlogon& winlogon) {
    ASSERT_TRUE(ui::Press(ui::FindControl(winlogon.TopWindow(), ui::kIdOk)).ok());
    // Closing the box lets the flow go on to its next dialog, so the caller may look at the top
    // window only after Winlogon has settled.
    ASSERT_TRUE(winlogon.Settle());
  }
};

TEST_F(ClassicLogonTest, OurDialogsLogOnLockAndUnlockThroughTheSystemGina) {
  OfferMode(2);
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_EQ(TopCaption(*winlogon), kOurLogon);
  Submit(*winlogon, u"alice", testing::kAlicePassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  // 2000 is our logon dialog's template and 3000, below, our unlock dialog's. Both end with 144,
  // and reaching kLoggedOn after that shows that the system GINA accepted the account handed over.
  EXPECT_TRUE(Journaled(*winlogon, "dialog 2000 -> 144"));
  EXPECT_TRUE(Journaled(*winlogon, "WlxActivateUserShell"));

  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  EXPECT_TRUE(Journaled(*winlogon, "dialog 1001 -> 101"));
  // Locking alone does not bring up our unlock dialog; it takes a further Ctrl+Alt+Del.
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_EQ(TopCaption(*winlogon), kOurUnlock);
  Submit(*winlogon, u"alice", testing::kAlicePassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  EXPECT_TRUE(Journaled(*winlogon, "dialog 3000 -> 144"));
}

// The finger's account is refused by the system GINA (its domain is
// unknown here): the password is tried once, and our dialog shows again.
TEST_F(ClassicLogonTest, AnAccountTheSystemGinaRefusesIsTriedOnceAndOurDialogReturns) {
  // In mode 0 only the name is typed. The domain and password come from the provider, here the
  // double that the PROVIDER value names.
  OfferMode(0);
  ASSERT_EQ(testing::RegisterComponentDoubles(testing::ModalityComponentDoublesPath().c_str()), com::S_OK);
  SetText(kGinaKey, u"PROVIDER", u"Torven.ModalityProviderDouble");
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  // The counter is read before the logon so that only the difference counts, whatever was tried
  // earlier.
  const std::uint64_t attempts = *platform::LogonAttemptCount();
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_TRUE(ui::Type(ui::FindControl(winlogon->TopWindow(), 1502), u"alice").ok());
  // The press is posted so that this thread need not wait for all that OK sets off: it has to be
  // free to close the error box below.
  ASSERT_TRUE(ui::PostPress(ui::FindControl(winlogon->TopWindow(), ui::kIdOk)).ok());
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_NE(TopCaption(*winlogon), kOurLogon) << "the system GINA's error box";
  DismissBox(*winlogon);
  EXPECT_EQ(TopCaption(*winlogon), kOurLogon);
  EXPECT_EQ(winlogon->State(), WinlogonState::kLoggedOut);
  // Exactly one more attempt: the refused password must not be sent again when the system GINA's
  // dialog comes back after its box.
  EXPECT_EQ(*platform::LogonAttemptCount(), attempts + 1);
}

TEST_F(ClassicLogonTest, TheEmergencyKeyOpensTheSystemGinasOwnLogon) {
  OfferMode(2);
  SetText(kRootKey, u"GUID", u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // The word typed into the emergency dialog below has to match this value, so the two can only be
  // changed together.
  SetText(kRootKey, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c7");  // "emergency"
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  // The hot key is pressed while our logon dialog is waiting, and the assertion also shows that
  // somebody had registered it.
  ASSERT_TRUE(ui::PressHotKey(ui::kModControl | ui::kModAlt, 'Q'));
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_EQ(TopCaption(*winlogon), u"緊急パスワード");
  ASSERT_TRUE(ui::Type(ui::FindControl(winlogon->TopWindow(), 1503), u"emergency").ok());
  ASSERT_TRUE(ui::PostPress(ui::FindControl(winlogon->TopWindow(), ui::kIdOk)).ok());
  ASSERT_TRUE(winlogon->Settle());
  // From here the field numbers are the system GINA's own, not 1502 and 1503: the account is typed
  // straight into its dialog and our hand-over takes no part.
  testing::SubmitCredentials(*winlogon, platform::msgina::kLogonUser, u"bob",
                             platform::msgina::kLogonPassword, testing::kBobPassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  // Locking is now the system GINA's alone.
  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  // Had our module still been in charge, the next dialogs would be ours again. After an emergency
  // logon the system GINA keeps the session.
  EXPECT_EQ(TopCaption(*winlogon), u"コンピュータのロック") << "the system GINA's locked notice";
}

TEST_F(ClassicLogonTest, ASasInADisconnectedSessionAsksTheSystemGinaForThePassword) {
  OfferMode(2);
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  Submit(*winlogon, u"alice", testing::kAlicePassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_EQ(TopCaption(*winlogon), kOurUnlock);
  // The session is disconnected while our unlock dialog is open, so the next Ctrl+Alt+Del arrives
  // with that dialog unanswered. It must neither unlock nor count as a confirmed password.
  winlogon->Disconnect();
  winlogon->Sas(platform::gina::kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  EXPECT_EQ(winlogon->State(), WinlogonState::kLocked) << "no unlock without a check";
  // The password goes into the system GINA's unlock fields. Only its check brings the session back
  // to kLoggedOn.
  testing::SubmitCredentials(*winlogon, platform::msgina::kUnlockUser, u"alice",
                             platform::msgina::kUnlockPassword, testing::kAlicePassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
}

}  // namespace
}  // namespace torven
