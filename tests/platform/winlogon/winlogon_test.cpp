// Winlogon over the system GINA: its states through notices, SAS, logon,
// lock, unlock, logoff and shutdown, the dialog results it gives on a SAS,
// a time-out and a logoff, and the binding of GINAs of other versions.
#include "platform/winlogon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_driver.h"
#include "platform/winlogon/msgina/msgina_gina.h"
#include "platform/winlogon/msgina/msgina_resources.h"
#include "tests/platform/winlogon/winlogon_machine.h"

namespace torven::platform::winlogon {
namespace {

using namespace gina;
using testing::kAlicePassword;
using testing::kBobPassword;
using testing::Reaches;
using testing::SubmitCredentials;

bool Journaled(const Winlogon& winlogon, const std::string& line) {
  // One copy is kept for both ends of the search, as Winlogon's thread may go on writing. The line
  // must match in full, at whatever place it stands.
  const auto journal = winlogon.Journal();
  return std::find(journal.begin(), journal.end(), line) != journal.end();
}

std::u16string TopCaption(const Winlogon& winlogon) { return ui::TextOf(winlogon.TopWindow()); }

class WinlogonTest : public testing::WinlogonMachineTest {
 protected:
  // Ctrl+Alt+Del and alice's logon.
  void LogOnAlice(Winlogon& winlogon) {
    // Expects the welcome notice on top; the SAS replaces it with the logon dialog, whose caption
    // is checked before anything is typed.
    winlogon.Sas(kWlxSasTypeCtrlAltDel);
    ASSERT_TRUE(winlogon.Settle());
    ASSERT_EQ(TopCaption(winlogon), u"Windows へログオン");
    SubmitCredentials(winlogon, msgina::kLogonUser, u"alice", msgina::kLogonPassword, kAlicePassword);
    ASSERT_TRUE(Reaches(winlogon, WinlogonState::kLoggedOn));
  }

  // Leaves the outcome to the caller, and expects a locked station with its notice on top.
  void Unlock(Winlogon& winlogon, std::u16string_view user, std::u16string_view password) {
    winlogon.Sas(kWlxSasTypeCtrlAltDel);
    ASSERT_TRUE(winlogon.Settle());
    ASSERT_EQ(TopCaption(winlogon), u"コンピュータのロック解除");
    SubmitCredentials(winlogon, msgina::kUnlockUser, user, msgina::kUnlockPassword, password);
  }

  // Closes the error box on top and returns its text.
  std::u16string DismissBox(Winlogon& winlogon) {
    const ui::WindowHandle box = winlogon.TopWindow();
    std::u16string text;
    // The message is taken to be the longest static text in the box. With no static text the
    // result is empty, which fails the caller's comparison.
    for (const ui::WindowHandle child : ui::ChildWindows(box)) {
      const auto info = ui::GetWindowInfo(child);
      if (info && info->class_name == u"Static" && info->text.size() > text.size()) text = info->text;
    }
    EXPECT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
    EXPECT_TRUE(winlogon.Settle());
    return text;
  }
};

TEST_F(WinlogonTest, LogonLockAndUnlockGoThroughTheGinaAndItsDialogs) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  EXPECT_EQ(winlogon->GinaVersion(), kWlxVersion1_4);
  EXPECT_EQ(TopCaption(*winlogon), u"Windows へようこそ");

  LogOnAlice(*winlogon);
  // Journal lines for dialogs give the dialog's id and its result; those for SAS calls give the
  // SAS type and the action the GINA answered.
  EXPECT_TRUE(Journaled(*winlogon, "dialog 1400 -> 101")) << "the SAS ended the welcome notice";
  EXPECT_TRUE(Journaled(*winlogon, "WlxLoggedOutSAS 1 -> 1"));
  EXPECT_TRUE(Journaled(*winlogon, "WlxActivateUserShell"));
  EXPECT_EQ(winlogon->TopWindow(), 0u) << "nothing shows while the user works";

  // Asked from the test's side, so the logon is seen in the LSA and not just in Winlogon's own
  // state.
  const auto logon = lsa::QueryLogonSession(CurrentSessionId());
  ASSERT_TRUE(logon) << "the LSA holds alice's logon";
  EXPECT_EQ(logon->user, u"alice");
  EXPECT_FALSE(logon->locked);

  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  EXPECT_EQ(TopCaption(*winlogon), u"コンピュータのロック");
  // The LSA's flag must follow the lock here and the unlock below, while the logon session itself
  // stays.
  EXPECT_TRUE(lsa::QueryLogonSession(CurrentSessionId())->locked);
  Unlock(*winlogon, u"alice", kAlicePassword);
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  EXPECT_TRUE(Journaled(*winlogon, "WlxWkstaLockedSAS 1 -> 8"));
  EXPECT_FALSE(lsa::QueryLogonSession(CurrentSessionId())->locked);

  winlogon->Logoff();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOut));
  // No session is found any more, where the earlier query found alice's.
  EXPECT_FALSE(lsa::QueryLogonSession(CurrentSessionId())) << "the logoff ended the logon";
}

TEST_F(WinlogonTest, AWrongPasswordShowsAnErrorBoxAndIsCheckedOnce) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  // Read just before the credentials go in, so the difference counts this one submission. An
  // increase of 2 would mean that the GINA and Winlogon had each checked the password.
  const auto attempts_before = *LogonAttemptCount();
  SubmitCredentials(*winlogon, msgina::kLogonUser, u"alice", msgina::kLogonPassword, u"wrong");
  EXPECT_EQ(*LogonAttemptCount(), attempts_before + 1);
  EXPECT_EQ(TopCaption(*winlogon), u"ログオン メッセージ");
  EXPECT_EQ(DismissBox(*winlogon), u"ログオンできませんでした。ユーザー名とパスワードが正しいことを確認してください。");
  EXPECT_EQ(TopCaption(*winlogon), u"Windows へログオン") << "the logon dialog stays";
  // The user need not clear the wrong password before typing again.
  EXPECT_EQ(ui::TextOf(ui::FindControl(winlogon->TopWindow(), msgina::kLogonPassword)), u"");
  EXPECT_EQ(winlogon->State(), WinlogonState::kLoggedOut);
}

TEST_F(WinlogonTest, OnlyTheUserWhoLockedUnlocks) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  LogOnAlice(*winlogon);
  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  EXPECT_EQ(ui::TextOf(ui::FindControl(winlogon->TopWindow(), msgina::kUnlockUser)), u"alice")
      << "the locking user is offered";
  // Bob's own password is right, so the refusal can only come from his not being the one who
  // locked.
  SubmitCredentials(*winlogon, msgina::kUnlockUser, u"bob", msgina::kUnlockPassword, kBobPassword);
  EXPECT_EQ(DismissBox(*winlogon), u"このコンピュータはロックされています。ロックしたユーザーだけがロックを解除できます。");
  EXPECT_EQ(winlogon->State(), WinlogonState::kLocked);
  // Closing the box leads back to the unlock dialog, so alice can try without another SAS.
  ASSERT_EQ(TopCaption(*winlogon), u"コンピュータのロック解除");
  SubmitCredentials(*winlogon, msgina::kUnlockUser, u"alice", msgina::kUnlockPassword, kAlicePassword);
  EXPECT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
}

// Each round opens the logon dialog, shows that it outlasts almost the whole time-out, then ends
// it in one of four ways. The state is logged out throughout, so what tells the rounds apart is
// the caption and the dialog's result in the journal.
TEST_F(WinlogonTest, TimeOutsScreenSaverAndLogoffEndTheGinasDialogWithWinlogonsResults) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  struct Case {
    const char* what;
    std::function<void()> act;
    int result;
  };
  // The result is what Winlogon gives the open dialog, in place of one chosen by a button.
  const Case cases[] = {
      {"a SAS", [&] { winlogon->Sas(kWlxSasTypeCtrlAltDel); }, kWlxDlgSas},
      {"the input time-out", [&] { clock_.Advance(msgina::kInputTimeoutSeconds * 1000); }, kWlxDlgInputTimeout},
      {"the screen saver", [&] { winlogon->Sas(kWlxSasTypeScreenSaverTimeout); }, kWlxDlgScreenSaverTimeout},
      {"a logoff", [&] { winlogon->Sas(kWlxSasTypeUserLogoff); }, kWlxDlgUserLogoff},
  };
  for (const Case& c : cases) {
    winlogon->Sas(kWlxSasTypeCtrlAltDel);
    ASSERT_TRUE(winlogon->Settle());
    ASSERT_EQ(TopCaption(*winlogon), u"Windows へログオン") << c.what;
    // One millisecond short of the limit, so the dialog must still be there. The time-out case
    // then advances a full period more, which passes the limit wherever the count began.
    clock_.Advance(msgina::kInputTimeoutSeconds * 1000 - 1);
    ASSERT_TRUE(winlogon->Settle());
    ASSERT_EQ(TopCaption(*winlogon), u"Windows へログオン") << c.what << ": not yet timed out";
    c.act();
    // The state already matches, so this in effect waits for Winlogon to settle after the event.
    ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOut));
    EXPECT_EQ(TopCaption(*winlogon), u"Windows へようこそ") << c.what;
    // The dialog's line is the last but one, because the GINA's SAS call that showed it is
    // journaled after it, on its return.
    EXPECT_EQ(winlogon->Journal().end()[-2], "dialog 1500 -> " + std::to_string(c.result)) << c.what;
  }
}

TEST_F(WinlogonTest, TheSecurityDialogLogsOffChangesThePasswordAndShutsDown) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  LogOnAlice(*winlogon);

  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_EQ(TopCaption(*winlogon), u"Windows セキュリティ");
  // From the security dialog the change dialog opens on top, so the top window must be fetched
  // anew after settling.
  ASSERT_TRUE(ui::PostPress(ui::FindControl(winlogon->TopWindow(), msgina::kSecurityChangePassword)).ok());
  ASSERT_TRUE(winlogon->Settle());
  const ui::WindowHandle change = winlogon->TopWindow();
  ASSERT_EQ(ui::TextOf(change), u"パスワードの変更");
  EXPECT_EQ(ui::TextOf(ui::FindControl(change, msgina::kChangeUser)), u"alice");
  // std::pair turns the password arrays into pointers, which gives the three entries one type and
  // lets the braced list be looped over.
  for (const auto& [id, text] : {std::pair{msgina::kChangeOldPassword, kAlicePassword},
                                 std::pair{msgina::kChangeNewPassword, u"Camellia-2027"},
                                 std::pair{msgina::kChangeConfirmPassword, u"Camellia-2027"}}) {
    ASSERT_TRUE(ui::Type(ui::FindControl(change, id), text).ok());
  }
  ASSERT_TRUE(ui::PostPress(ui::FindControl(change, ui::kIdOk)).ok());
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  // The notice carries the computer's name, PC01, although the account was added under ".".
  EXPECT_TRUE(Journaled(*winlogon, "WlxChangePasswordNotify PC01\\alice"));
  EXPECT_TRUE(Journaled(*winlogon, "WlxLoggedOnSAS 1 -> 6"));
  // A logon outside Winlogon proves that the new password has reached the account store, not just
  // the dialogs.
  LogonToken token;
  EXPECT_EQ(LogonUserW(u"alice", u".", u"Camellia-2027", LOGON32_LOGON_INTERACTIVE, 0, &token), kSuccess);

  // The password change ended the first security dialog, so logging off takes a new SAS.
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_TRUE(ui::PostPress(ui::FindControl(winlogon->TopWindow(), msgina::kSecurityLogoff)).ok());
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOut));
  EXPECT_TRUE(Journaled(*winlogon, "WlxLogoff"));

  EXPECT_EQ(TopCaption(*winlogon), u"Windows へようこそ");
}

TEST_F(WinlogonTest, APasswordThatMustChangeIsChangedInTheChangeDialogBeforeTheLogon) {
  // The flag makes the right password lead to the change dialog and not to the desktop.
  ASSERT_TRUE(AddAccount({u".", u"mona", u"", kAccountMustChangePassword}, u"Temporary-1").ok());
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  // No settling is needed after the SAS here: SubmitCredentials settles before it takes the top
  // window, and again after pressing OK, so the change dialog is up on the next line.
  SubmitCredentials(*winlogon, msgina::kLogonUser, u"mona", msgina::kLogonPassword, u"Temporary-1");
  const ui::WindowHandle change = winlogon->TopWindow();
  ASSERT_EQ(ui::TextOf(change), u"パスワードの変更");
  EXPECT_EQ(ui::TextOf(ui::GetWindowInfo(change)->owner), u"Windows へログオン") << "over the logon dialog";
  // The old password is not typed: it was just given in the logon dialog.
  ASSERT_TRUE(ui::Type(ui::FindControl(change, msgina::kChangeNewPassword), u"Sakura-2027").ok());
  // Differs from the new password in its last digit, to get the mismatch box first.
  ASSERT_TRUE(ui::Type(ui::FindControl(change, msgina::kChangeConfirmPassword), u"Sakura-2026").ok());
  ASSERT_TRUE(ui::PostPress(ui::FindControl(change, ui::kIdOk)).ok());
  ASSERT_TRUE(winlogon->Settle());
  EXPECT_EQ(DismissBox(*winlogon), u"新しいパスワードと確認のパスワードが一致しません。");
  // Only the confirmation is typed again. The change dialog is the same window as before, so its
  // handle and the new password in it still hold.
  ASSERT_TRUE(ui::Type(ui::FindControl(change, msgina::kChangeConfirmPassword), u"Sakura-2027").ok());
  ASSERT_TRUE(ui::PostPress(ui::FindControl(change, ui::kIdOk)).ok());
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  EXPECT_TRUE(Journaled(*winlogon, "WlxChangePasswordNotify PC01\\mona"));
  // The change dialog ended with OK's result, and the logon went on without asking for the
  // credentials again.
  EXPECT_TRUE(Journaled(*winlogon, "dialog 1700 -> 1"));
}

TEST_F(WinlogonTest, TheDomainBoxOffersTheComputerThePrimaryDomainAndItsTrustsAndWinlogonCachesThem) {
  ASSERT_TRUE(SetPrimaryDomain(PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
  ASSERT_TRUE(AddDomainTrust(DomainTrust{u"FAR", u"far.example", 0x20}).ok());
  // Bears the primary domain's name on purpose: the box must list CORP once, giving three names
  // and not four.
  ASSERT_TRUE(AddDomainTrust(DomainTrust{u"CORP", u"corp.example", 0x20}).ok());
  ASSERT_TRUE(AddAccount({u"CORP", u"carol", u"", 0}, u"Kusunoki-5").ok());
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  const auto list = ui::ListOf(ui::FindControl(winlogon->TopWindow(), msgina::kLogonDomain));
  ASSERT_TRUE(list);
  std::vector<std::u16string> names;
  for (const ui::ListItem& item : list->items) names.push_back(item.text);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PC01 (このコンピュータ)", u"CORP", u"FAR"}));
  // Counted from 0: the computer is 0, CORP is 1 and FAR is 2.
  EXPECT_EQ(list->selection, 1) << "the primary domain";
  // The cache is filled by the time the logon dialog shows, before anyone has logged on.
  auto cache = registry::Key::Open(registry::Hive::kLocalMachine, std::string(kWinlogonKey) + "\\DomainCache",
                                   registry::Access::kRead);
  ASSERT_TRUE(cache);
  EXPECT_EQ(*cache->GetString(std::u16string_view(u"CORP")), u"CORP");
  EXPECT_EQ(*cache->GetString(std::u16string_view(u"FAR")), u"FAR");

  // No domain is picked, so carol, who exists only in CORP, gets in through the preselected entry.
  SubmitCredentials(*winlogon, msgina::kLogonUser, u"carol", msgina::kLogonPassword, u"Kusunoki-5");
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
  winlogon->Lock();
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kLocked));
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  const ui::WindowHandle unlock = winlogon->TopWindow();
  EXPECT_EQ(ui::TextOf(ui::FindControl(unlock, msgina::kUnlockDomain)), u"CORP") << "the locking user's domain";
  // User name and password are the same in both tries; only the picked domain differs. Entry 0,
  // the computer, is refused and entry 1, CORP, unlocks.
  ASSERT_TRUE(ui::Pick(ui::FindControl(unlock, msgina::kUnlockDomain), 0).ok());
  SubmitCredentials(*winlogon, msgina::kUnlockUser, u"carol", msgina::kUnlockPassword, u"Kusunoki-5");
  EXPECT_EQ(DismissBox(*winlogon), u"このコンピュータはロックされています。ロックしたユーザーだけがロックを解除できます。")
      << "carol of this computer is not CORP\\carol";
  // The handle taken before the error box still serves, as the unlock dialog stayed open beneath
  // it.
  ASSERT_TRUE(ui::Pick(ui::FindControl(unlock, msgina::kUnlockDomain), 1).ok());
  SubmitCredentials(*winlogon, msgina::kUnlockUser, u"carol", msgina::kUnlockPassword, u"Kusunoki-5");
  EXPECT_TRUE(Reaches(*winlogon, WinlogonState::kLoggedOn));
}

TEST_F(WinlogonTest, AShutdownChosenWhileLoggedOnLogsOffAndEndsWinlogon) {
  auto winlogon = StartWinlogon();
  ASSERT_TRUE(winlogon);
  LogOnAlice(*winlogon);
  winlogon->Sas(kWlxSasTypeCtrlAltDel);
  ASSERT_TRUE(winlogon->Settle());
  ASSERT_TRUE(ui::PostPress(ui::FindControl(winlogon->TopWindow(), msgina::kSecurityShutdown)).ok());
  // Reaches does not ask a Winlogon in this state to settle.
  ASSERT_TRUE(Reaches(*winlogon, WinlogonState::kShutDown));
  EXPECT_EQ(winlogon->ShutdownType(), kWlxSasActionShutdown);
  // Kept in a variable because both iterators below must come from one journal.
  const auto journal = winlogon->Journal();
  // The order matters: the user is logged off first, and the GINA hears of the shutdown after
  // that.
  EXPECT_EQ(std::vector<std::string>(journal.end() - 2, journal.end()),
            (std::vector<std::string>{"WlxLogoff", "WlxShutdown 5"}));
}

// The same two calls are made over both modules; the older one must start and settle like the
// other but have neither notice in its journal.
TEST_F(WinlogonTest, DisconnectAndReconnectReachAGinaOfVersionOneFourOnly) {
  for (const auto& [module, told] : {std::pair{"MSGINA.DLL", true}, std::pair{"MSGINA_V12.DLL", false}}) {
    // Winlogon from the round before is gone by now, as it lives inside the loop body; only then
    // can the module be replaced and a new Winlogon start.
    InstallModule(module, "MSGINA.DLL");
    auto winlogon = StartWinlogon();
    ASSERT_TRUE(winlogon);
    winlogon->Disconnect();
    winlogon->Reconnect();
    ASSERT_TRUE(winlogon->Settle());
    EXPECT_EQ(Journaled(*winlogon, "WlxDisconnectNotify"), told) << module;
    EXPECT_EQ(Journaled(*winlogon, "WlxReconnectNotify"), told) << module;
  }
}

// A chaining GINA finds the system GINA's icons through its resource set.
TEST_F(WinlogonTest, TheSystemGinaHandsOutItsResourceSet) {
  InstallModule("MSGINA.DLL", "MSGINA.DLL");
  // Loaded directly, without Winlogon, as a GINA that wraps this one would do.
  auto module = Module::Load("MSGINA.DLL");
  ASSERT_TRUE(module) << Module::LastLoadError();
  const ui::ResourceSet* resources = ModuleResources(**module);
  ASSERT_NE(resources, nullptr);
  EXPECT_NE(resources->FindDialog(msgina::kWelcomeDialog), nullptr);
}

// Checks how the version offered and the module installed decide between a start and an error.
// Each case replaces MSGINA.DLL, so the variants are all loaded under the name of the system GINA.
TEST_F(WinlogonTest, TheGinaIsBoundByNameAndVersion) {
  struct Case {
    const char* module;  // installed as MSGINA.DLL; null: none
    DWORD offered;
    Win32Error error;    // 0: starts
    DWORD answered;
  };
  // The lower version wins: 1.3 offered to the system GINA gives 1.3, and 1.4 offered to the 1.2
  // module gives 1.2. The last case uses a module that starts in the first one, so its error comes
  // from the offered version alone.
  const Case cases[] = {
      {"MSGINA.DLL", kWlxVersion1_3, 0, kWlxVersion1_3},
      {"MSGINA_V12.DLL", kWlxVersion1_4, 0, kWlxVersion1_2},
      {"MSGINA_V15.DLL", kWlxVersion1_4, kErrorGinaRefused, 0},
      {"MSGINA_NO_LOCK_OK.DLL", kWlxVersion1_4, kErrorProcNotFound, 0},
      {"MSGINA.DLL", 0x00020000, kErrorInvalidParameter, 0},
  };
  for (const Case& c : cases) {
    InstallModule(c.module, "MSGINA.DLL");
    // Called directly, since StartWinlogon would record the expected errors as failures.
    auto winlogon = Winlogon::Start(c.offered);
    ASSERT_EQ(winlogon.error(), c.error) << c.module;
    if (winlogon) {
      EXPECT_EQ((*winlogon)->GinaVersion(), c.answered) << c.module;
    }
  }
  // A working MSGINA.DLL is still in the folder from the last case, so failing to find a module
  // shows that the registry value is followed, with no falling back.
  SetGina(u"ClassicLogonShim.dll");
  EXPECT_EQ(Winlogon::Start().error(), kErrorModNotFound) << "GinaDLL names the module";
}

TEST_F(WinlogonTest, ThereIsOneWinlogonPerProcess) {
  auto first = StartWinlogon();
  ASSERT_TRUE(first);
  EXPECT_EQ(Winlogon::Start().error(), kErrorAlreadyExists);
  // Giving up the first one frees the place, so the next start must succeed within the same
  // process.
  first.reset();
  EXPECT_TRUE(Winlogon::Start().ok());
}

// Needs no machine, as the mapping depends on the type alone. Three types share kWlxDlgSas:
// Ctrl+Alt+Del, a smart card put in, and activity during the screen saver. The other three have
// results of their own.
TEST(WinlogonSasTest, EachSasTypeEndsADialogWithItsResult) {
  const std::pair<DWORD, int> cases[] = {
      {kWlxSasTypeCtrlAltDel, kWlxDlgSas},          {kWlxSasTypeTimeout, kWlxDlgInputTimeout},
      {kWlxSasTypeScreenSaverTimeout, kWlxDlgScreenSaverTimeout}, {kWlxSasTypeUserLogoff, kWlxDlgUserLogoff},
      {kWlxSasTypeSmartCardInsert, kWlxDlgSas},     {kWlxSasTypeScreenSaverActivity, kWlxDlgSas},
  };
  for (const auto& [type, result] : cases) EXPECT_EQ(DialogResultOfSas(type), result) << type;
}

}  // namespace
}  // namespace torven::platform::winlogon
