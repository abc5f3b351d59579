/*
 * Takes the program from start to end in a fixed order: load the account and log switches, run the
 * checks, authenticate an administrator, run the main window and give up the lock file. The steps
 * share state_, which must be loaded first because the mutex descriptor is built from its account
 * and refusals test its log switches. A step that returns false ends the start-up, and the steps
 * after it are not run.
 */
#include "useradmin/TrvUserAdmin/admin_app.h"

#include <optional>
#include <string>

#include "common/userdb/trv_db_file.h"
#include "platform/accounts.h"
#include "platform/com/hresult.h"
#include "platform/session.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "useradmin/TrvUserAdmin/main_window.h"
#include "useradmin/TrvUserAdmin/raise_running_instance.h"
#include "useradmin/TrvUserAdmin/single_instance.h"
#include "useradmin/gate/emergency_auth_dialog.h"
#include "useradmin/gate/menu_start.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/accounts.h"
#include "useradmin/utilities/computer_name.h"
#include "useradmin/utilities/event_log.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

constexpr std::uint32_t kDefaultRepeatCounter = 3;
constexpr std::uint32_t kAllLogsOn = 0xFFFFFFFF;
// What a refusal shows when the first administrator would have to be
// enrolled: the enrolment wizard's own end after an error.
constexpr std::uint32_t kWizardEndedItself = 1000;

constexpr std::uint32_t kExclamation = ui::kMbOk | ui::kMbIconExclamation;

// Calls `attempt` up to `tries` times, until it gives 0.
template <class Attempt>
bool TryTimes(std::uint32_t tries, Attempt attempt) {
  // With `tries` 0 the attempt is never called and the result is false; with 3, an attempt that
  // fails twice and then succeeds is called three times.
  for (std::uint32_t i = 0; i < tries; ++i) {
    if (attempt() == platform::kSuccess) return true;
  }
  return false;
}

}  // namespace

int CTrvUserAdminApp::InitInstance() {
  if (PassChecks() && AdmitAdministrator()) RunMainWindow();
  // Reached after a refusal too; Release does nothing when no lock is held. The mutex is not given
  // up here but stays with the object.
  lock_file_.Release();
  return 0;
}

platform::Win32Error CTrvUserAdminApp::LoadAccountAndLogSettings() {
  if (ReadSubkeyDWORD(u"TORVEN", u"NetAPIRepeatCounter", state_.net_api_repeat_counter) != platform::kSuccess) {
    state_.net_api_repeat_counter = kDefaultRepeatCounter;
  }
  const std::uint32_t tries = state_.net_api_repeat_counter;
  (void)TryTimes(tries, [this] {
    std::u16string principal;
    const platform::Win32Error error = GetCurrentUserName(principal, platform::kNameUserPrincipal);
    if (error == platform::kSuccess) (void)SplitAccountName(principal, state_.user_name, state_.principal_suffix);
    return error;
  });
  (void)TryTimes(tries, [this] {
    // This attempt writes user_name too, after the one for the principal name. When every try here
    // fails, user_name keeps what the earlier attempt left.
    std::u16string account;
    const platform::Win32Error error = GetCurrentUserName(account, platform::kNameSamCompatible);
    if (error != platform::kSuccess) return error;
    (void)SplitAccountName(account, state_.user_name, state_.logon_domain);
    platform::Sid sid;
    std::u16string domain;
    platform::SidNameUse use{};
    // A failed SID lookup is not tried again: the lambda still gives success, and state_.account
    // stays as it was.
    if (platform::LookupAccountNameW(nullptr, account.c_str(), &sid, &domain, &use) == platform::kSuccess) {
      state_.account = sid;
    }
    return platform::kSuccess;
  });
  (void)TryTimes(tries, [this] { return GetComputerNameText(state_.computer_name); });

  std::uint32_t man = 0, etc = 0;
  platform::Win32Error error = ReadSubkeyDWORD(u"LOG", u"LogManSetting", man);
  // The second switch is read only if the first was. One failure sets both: with LogManSetting
  // read as 0 and LogEtcSetting unreadable, both end as 0xFFFFFFFF.
  if (error == platform::kSuccess) error = ReadSubkeyDWORD(u"LOG", u"LogEtcSetting", etc);
  if (error != platform::kSuccess) man = etc = kAllLogsOn;
  state_.log_man_setting = man;
  state_.log_etc_setting = etc;
  return error;
}

bool CTrvUserAdminApp::PassChecks() {
  // Unreadable log switches are reported but do not stop the start-up. The event is written
  // without testing the switches, which are all on by then.
  if (const platform::Win32Error error = LoadAccountAndLogSettings(); error != platform::kSuccess) {
    (void)ShowErrorMessage(kIdsLogSettingsUnreadable, error, kExclamation, 0);
    (void)WriteEventLogWithCode(kEventKindWarning, kIdsLogSettingsUnreadable, error, state_.AccountSid());
  }
  if (IsServerProductInstalled()) {
    ReportRefusal(kIdsServerProductInstalled, ui::kMbIconExclamation, kEventKindWarning);
    return false;
  }
  if (!CreateSingleInstanceMutex()) return false;
  if (!IsAdministrator()) {
    (void)ShowMessage(kIdsNotAdministrator, std::nullopt, kExclamation, 0);
    if (state_.log_etc_setting & kLogErrors) {
      (void)WriteEventLogWithCode(kEventKindWarning, kIdsStartupPreprocessing, kIdsNotAdministrator,
                                  state_.AccountSid());
    }
    return false;
  }
  return AcquireLockFile();
}

bool CTrvUserAdminApp::CreateSingleInstanceMutex() {
  auto descriptor = SingleInstanceMutexDescriptor(state_.account);
  if (!descriptor) {
    ReportRefusal(descriptor.error(), ui::kMbIconStop, kEventKindError);
    return false;
  }
  mutex_descriptor_ = std::move(*descriptor);
  auto mutex = platform::Mutex::Create(platform::SessionObjectName(kSingleInstanceMutexName));
  if (!mutex) {
    ReportRefusal(mutex.error(), ui::kMbIconStop, kEventKindError);
    return false;
  }
  if ((*mutex)->OpenedExisting()) {
    (void)ui::EnumWindows(RaiseRunningInstance);
    return false;
  }
  // Made with this thread as its first owner.
  (void)(*mutex)->Wait(0);
  // Kept for as long as this object lives; a local handle would close on return and let a second
  // copy create the name afresh.
  single_instance_ = std::move(*mutex);
  return true;
}

bool CTrvUserAdminApp::AcquireLockFile() {
  std::u16string folder;
  if (const platform::Win32Error error = ReadRootString(u"path", folder); error != platform::kSuccess) {
    // The Win32 error becomes an HRESULT, so both refusals of this method carry the same kind of
    // code; error 2, for example, is shown as 0x80070002.
    ReportRefusal(static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(error)), ui::kMbIconExclamation,
                  kEventKindWarning);
    return false;
  }
  const com::HRESULT locked = lock_file_.Acquire(folder);
  if (com::SUCCEEDED(locked)) return true;
  const std::uint32_t message = LockFailureMessage(locked);
  // A file held by another copy gets its own message, without a code and without an event entry.
  if (message == kIdsRunningInOtherSession) {
    (void)ShowMessage(message, std::nullopt, kExclamation, 0);
  } else {
    ReportRefusal(static_cast<std::uint32_t>(locked), ui::kMbIconExclamation, kEventKindWarning);
  }
  return false;
}

bool CTrvUserAdminApp::AdmitAdministrator() {
  const TrvDbFile database;
  std::uint16_t count = 0;
  if (const platform::Win32Error error = database.CountRecords(&count); error != platform::kSuccess) {
    ReportRefusal(error, ui::kMbIconExclamation, kEventKindWarning);
    return false;
  }
  if (count == 0) {
    // The first administrator is enrolled by the enrolment wizard, which
    // this program does not have yet.
    ReportRefusal(kWizardEndedItself, ui::kMbIconExclamation, kEventKindWarning);
    return false;
  }
  return RunStartupAuthentication();
}

bool CTrvUserAdminApp::RunStartupAuthentication() {
  // Each round makes a new gate dialog. A request for the emergency password leads to the second
  // dialog, and anything but OK there comes back to the gate. At the gate itself, a result other
  // than OK or that request ends the start-up.
  for (;;) {
    CMenuStart gate(state_, 0);
    const ui::LResult result = gate.DoModal();
    if (result == ui::kIdOk) return true;
    if (result != kEmergencyPasswordAsked) return false;
    CEmergencyAuthDlg emergency(state_, 0);
    if (emergency.DoModal() == ui::kIdOk) return true;
  }
}

void CTrvUserAdminApp::RunMainWindow() {
  CTrvUserAdminDlg window(state_);
  (void)window.DoModal();
  // Written once the window has closed, whatever DoModal gave. The switch tested here is
  // log_man_setting, while refusals test log_etc_setting.
  if (state_.log_man_setting & kLogStartupSuccess) {
    (void)WriteEventLogWithCode(kEventKindInformation, kIdsEndProcessing, kIdsEndedNormally, state_.AccountSid());
  }
}

void CTrvUserAdminApp::ReportRefusal(std::uint32_t code, std::uint32_t icon, std::uint32_t event_kind) {
  (void)ShowErrorMessage(kIdsInitializationFailed, code, ui::kMbOk | icon, 0);
  if (state_.log_etc_setting & kLogErrors) {
    (void)WriteEventLogWithCode(event_kind, kIdsStartupPreprocessing, code, state_.AccountSid());
  }
}

}  // namespace torven::useradmin
