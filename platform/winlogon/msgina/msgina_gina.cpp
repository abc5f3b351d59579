// The system GINA's dialogs. Each runs modally through Winlogon's
// WlxDialogBoxParam (so a SAS, a time-out or a logoff ends it with
// Winlogon's result) with the run's record as its parameter, kept in a
// window property for its procedure.
#include "platform/winlogon/msgina/msgina_gina.h"

#include <atomic>
#include <optional>
#include <vector>

#include "platform/accounts.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/winlogon/msgina/logon_check.h"
#include "platform/winlogon/msgina/msgina_resources.h"

namespace torven::platform::msgina {
namespace {

// The dialog procedures that take a record store its address under this name at kWmInitDialog and
// read it back through RunOf for later messages.
constexpr char16_t kRunProperty[] = u"MsginaRun";
constexpr DWORD kValidLogonAccount = 0x1;  // the change notice's WN_VALID_LOGON_ACCOUNT
constexpr char kDomainCacheKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\DomainCache";
constexpr std::uint32_t kMbIconError = 0x10;

// A missing string gives an empty text rather than an error.
std::u16string LoadText(std::uint32_t id) { return std::u16string(Resources().LoadString(id).value_or(u"")); }

// Gives an empty string when the window cannot be queried, so a caller cannot tell a missing
// control from an empty one.
std::u16string ControlText(ui::WindowHandle dialog, std::uint32_t id) {
  const auto info = ui::GetWindowInfo(ui::GetDlgItem(dialog, id));
  return info ? info->text : std::u16string();
}

void SetControlText(ui::WindowHandle dialog, std::uint32_t id, std::u16string_view text) {
  (void)ui::SetWindowText(ui::GetDlgItem(dialog, id), text);
}

// Run must be the type whose address the dialog was started with, as nothing checks the cast. The
// result is null for messages that arrive before kWmInitDialog has set the property, and the
// procedures return 0 for those.
template <class Run>
Run* RunOf(ui::WindowHandle dialog) {
  return reinterpret_cast<Run*>(ui::GetProp(dialog, kRunProperty));
}

// Blocks until the dialog ends and returns its result. -1 means that no dialog could be run;
// callers that look at the result accept only kIdOk or a SAS action, so -1 counts as no
// confirmation. `run` must outlive the call, which a local of the caller does because the dialog
// is modal.
int RunDialog(const MsginaContext& context, std::uint32_t dialog_id, ui::WindowHandle owner, DlgProc procedure,
              void* run) {
  if (context.dispatch == nullptr || context.dispatch->WlxDialogBoxParam == nullptr) return -1;
  return context.dispatch->WlxDialogBoxParam(context.wlx, &Resources(), MakeIntResource(static_cast<std::uint16_t>(dialog_id)),
                                             owner, procedure, reinterpret_cast<LPARAM>(run));
}

// Without a message box entry in the table the error passes silently; the caller's flow is the
// same either way.
void ShowError(const MsginaContext& context, ui::WindowHandle owner, std::uint32_t text_id) {
  if (context.dispatch == nullptr || context.dispatch->WlxMessageBox == nullptr) return;
  // Both texts are held in locals so that the pointers stay valid while the message box is up.
  const std::u16string text = LoadText(text_id);
  const std::u16string caption = LoadText(kIdsMessageCaption);
  context.dispatch->WlxMessageBox(context.wlx, owner, text.c_str(), caption.c_str(), kMbIconError);
}

std::uint32_t TextOfLogonError(Win32Error error) {
  switch (error) {
    case kErrorLogonFailure: return kIdsLogonFailure;
    case kErrorAccountLockedOut: return kIdsLockedOut;
    case kErrorAccountDisabled: return kIdsDisabled;
    case kErrorNoLogonServers: return kIdsNoLogonServers;
    case kErrorLogonTypeNotGranted: return kIdsNotGranted;
    // Also reached by a password that must change or has expired, when an unlock meets it or when
    // it persists after a change.
    default: return kIdsOtherFailure;
  }
}

// ---- The domain box: the computer (item data 0), then the primary
// domain and the domains it trusts (1, 2, ...), whose names Winlogon also
// keeps in the registry's domain cache.

std::u16string ComputerName() {
  char16_t name[kMaxComputerNameLength + 1] = {};
  // On the way in the size counts the terminator, on the way out it does not: a name of four
  // letters comes back as 4, which is the length the string is built with.
  std::uint32_t size = kMaxComputerNameLength + 1;
  return GetComputerNameW(name, &size) == kSuccess ? std::u16string(name, size) : std::u16string();
}

// The primary domain comes first, then its trusts, without empty names or repeats. For a primary
// CORP with trusts corp, SALES and one without a NetBIOS name, the result is CORP, SALES. The list
// is empty on a machine without a primary domain.
std::vector<std::u16string> LogonDomains() {
  std::vector<std::u16string> names;
  const auto add = [&](const std::u16string& name) {
    // The first spelling wins, so a trust that repeats the primary domain in other letter case
    // adds nothing.
    for (const std::u16string& known : names) {
      if (text::EqualsIgnoringAsciiCase(known, name)) return;
    }
    if (!name.empty()) names.push_back(name);
  };
  if (const std::optional<PrimaryDomain> primary = QueryPrimaryDomain()) {
    add(primary->name);
    std::vector<DomainTrust> trusts;
    // If the trusts cannot be listed, the primary domain is still offered alone.
    if (DsEnumerateDomainTrustsW(nullptr, 0xFFFFFFFF, &trusts) == kSuccess) {
      for (const DomainTrust& trust : trusts) add(trust.netbios_name.value_or(u""));
    }
  }
  return names;
}

// Best effort: without the right to write the machine hive, or when the key cannot be opened, the
// box still works from the list in memory. Each name is stored as both the value's name and its
// data.
void CacheDomains(const std::vector<std::u16string>& names) {
  if (names.empty() || !registry::MayWriteMachineHive()) return;
  Result<registry::Key> cache = registry::Key::Create(registry::Hive::kLocalMachine, kDomainCacheKey, registry::Access::kAll);
  if (!cache) return;
  for (const std::u16string& name : names) (void)cache->SetString(name, name);
}

// Rebuilds the box and picks `select` if it is listed. The item data, not the text, tells
// PickedDomain whether an entry is the computer or a domain.
void FillDomainBox(ui::WindowHandle box, const std::u16string& select) {
  ui::SendMessage(box, ui::kCbResetContent, 0, 0);
  const std::u16string computer = ComputerName() + LoadText(kIdsThisComputer);
  ui::SendMessage(box, ui::kCbAddString, 0, reinterpret_cast<LPARAM>(computer.c_str()));
  const std::vector<std::u16string> domains = LogonDomains();
  for (std::size_t i = 0; i < domains.size(); ++i) {
    const auto index = ui::SendMessage(box, ui::kCbAddString, 0, reinterpret_cast<LPARAM>(domains[i].c_str()));
    // The + 1 keeps 0 for the computer's entry: CORP, SALES get 1 and 2. The index comes from the
    // box's answer, so the data lands on the entry just added.
    ui::SendMessage(box, ui::kCbSetItemData, static_cast<WPARAM>(index), static_cast<LPARAM>(i + 1));
  }
  CacheDomains(domains);
  // The search starts at -1 so that it covers the whole list, the first entry included.
  const auto chosen = select.empty() ? ui::kCbErr
                                     : ui::SendMessage(box, ui::kCbFindStringExact, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(select.c_str()));
  // With nothing found, index 1 is chosen if there are domains, else index 0: CORP and SALES with
  // an empty `select` give 1, a machine without domains gives 0.
  ui::SendMessage(box, ui::kCbSetCurSel, chosen == ui::kCbErr ? (domains.empty() ? 0 : 1) : static_cast<WPARAM>(chosen), 0);
}

// The picked domain; the computer's entry gives the computer's name.
std::u16string PickedDomain(ui::WindowHandle box) {
  const auto selection = ui::SendMessage(box, ui::kCbGetCurSel, 0, 0);
  // No selection gives an empty domain, which then goes to the check like any other.
  if (selection == ui::kCbErr) return u"";
  // The computer's entry shows extra text after the name, so its window text would not be a valid
  // domain.
  if (ui::SendMessage(box, ui::kCbGetItemData, static_cast<WPARAM>(selection), 0) == 0) return ComputerName();
  const auto info = ui::GetWindowInfo(box);
  return info ? info->text : std::u16string();
}

// ---- Change password (1700) ----

struct ChangeRun {
  // The record lives on RunChangePassword's stack for the length of the modal dialog. Domain, user
  // and old password only prefill the controls; what is submitted is read from the controls again.
  MsginaContext* context;
  std::u16string domain;
  std::u16string user;
  std::u16string old_password;
  std::u16string new_password;  // set once changed
};

// Changes the password and ends the dialog with kIdOk; on a mismatch or a refused change it shows
// a message and leaves the dialog open with its fields as typed.
void OnChangeOk(ChangeRun& run, ui::WindowHandle dialog) {
  std::u16string user = ControlText(dialog, kChangeUser);
  std::u16string domain = ControlText(dialog, kChangeDomain);
  std::u16string old_password = ControlText(dialog, kChangeOldPassword);
  std::u16string new_password = ControlText(dialog, kChangeNewPassword);
  // Compared before the account store is asked, so a typing slip changes nothing.
  if (new_password != ControlText(dialog, kChangeConfirmPassword)) {
    ShowError(*run.context, dialog, kIdsPasswordsDiffer);
    return;
  }
  const Win32Error changed = ChangePassword(domain.c_str(), user.c_str(), old_password.c_str(), new_password.c_str());
  if (changed != kSuccess) {
    // A wrong old password has its own text because TextOfLogonError does not know that error and
    // would give the general one.
    ShowError(*run.context, dialog, changed == kErrorInvalidPassword ? kIdsWrongOldPassword : TextOfLogonError(changed));
    return;
  }
  // The network providers hear of the new password through Winlogon.
  const MsginaContext& context = *run.context;
  // The table itself needs no test: this dialog can only have been opened through it.
  if (context.dispatch->WlxChangePasswordNotify != nullptr) {
    // The record holds bare pointers into this function's strings, good only during the call; they
    // are non-const locals because the fields are writable pointers.
    WlxMprNotifyInfo info{user.data(), domain.data(), new_password.data(), old_password.data()};
    context.dispatch->WlxChangePasswordNotify(context.wlx, &info, kValidLogonAccount);
  }
  // Stored before the dialog ends, since RunChangePassword reads it as soon as it sees kIdOk.
  run.new_password = new_password;
  (void)ui::EndDialog(dialog, ui::kIdOk);
}

// Handles kWmCommand only once the record is attached; other messages return 0, which leaves them
// to the dialog's default handling.
INT_PTR ChangeProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == ui::kWmInitDialog) {
    (void)ui::SetProp(dialog, kRunProperty, static_cast<std::uintptr_t>(lparam));
    const auto* run = reinterpret_cast<const ChangeRun*>(lparam);
    SetControlText(dialog, kChangeUser, run->user);
    SetControlText(dialog, kChangeDomain, run->domain);
    SetControlText(dialog, kChangeOldPassword, run->old_password);
    return 1;
  }
  ChangeRun* run = RunOf<ChangeRun>(dialog);
  if (message != ui::kWmCommand || run == nullptr) return 0;
  if (ui::CommandId(wparam) == ui::kIdOk) OnChangeOk(*run, dialog);
  if (ui::CommandId(wparam) == ui::kIdCancel) (void)ui::EndDialog(dialog, ui::kIdCancel);
  return 1;
}

// Runs 1700 for the account over `owner`; the new password once changed.
std::optional<std::u16string> RunChangePassword(MsginaContext& context, ui::WindowHandle owner,
                                                std::u16string domain, std::u16string user,
                                                std::u16string old_password) {
  ChangeRun run{&context, std::move(domain), std::move(user), std::move(old_password), {}};
  // Cancel, a dialog that could not run and Winlogon's own results such as 101 all count as not
  // changed.
  if (RunDialog(context, kChangePasswordDialog, owner, ChangeProcedure, &run) != ui::kIdOk) return std::nullopt;
  return run.new_password;
}

// ---- Logon (1500) and unlock (1950) ----

struct CredentialControls {
  std::uint32_t user;
  std::uint32_t password;
  std::uint32_t domain;
};
// Logon and unlock share one procedure; only these control numbers and the run's kind tell them
// apart.
constexpr CredentialControls kLogonControls{kLogonUser, kLogonPassword, kLogonDomain};
constexpr CredentialControls kUnlockControls{kUnlockUser, kUnlockPassword, kUnlockDomain};

// One attempt's record, on the stack of LoggedOutSas or WkstaLockedSas. Domain and user stay empty
// until a check succeeds, so they mean something only after kIdOk.
struct CredentialRun {
  MsginaContext* context;
  LogonKind kind;
  std::u16string domain;  // the verified account
  std::u16string user;
};

const CredentialControls& ControlsOf(const CredentialRun& run) {
  return run.kind == LogonKind::kUnlock ? kUnlockControls : kLogonControls;
}

// Letter case is ignored for ASCII letters: corp and Alice match a logon of CORP and alice. The
// logged_on test keeps two empty names from matching a context without a logon.
bool IsLockingUser(const MsginaContext& context, std::u16string_view domain, std::u16string_view user) {
  return context.logged_on && text::EqualsIgnoringAsciiCase(context.user, user) &&
         text::EqualsIgnoringAsciiCase(context.domain, domain);
}

// Checks the typed account, lets an interactive logon replace a password that must change, and
// ends the dialog only on success. Any failure leaves it open for another try.
void OnCredentialOk(CredentialRun& run, ui::WindowHandle dialog) {
  const CredentialControls& ids = ControlsOf(run);
  const std::u16string user = ControlText(dialog, ids.user);
  const std::u16string domain = PickedDomain(ui::GetDlgItem(dialog, ids.domain));
  std::u16string password = ControlText(dialog, ids.password);
  Win32Error checked = kErrorLogonFailure;
  // Only the user who locked the workstation unlocks it.
  if (run.kind == LogonKind::kInteractive || IsLockingUser(*run.context, domain, user)) {
    // Reached for an unlock only after the account matched, so another user's password never gets
    // as far as the LSA.
    checked = CheckLogon(domain, user, password, run.kind);
  } else {
    checked = kErrorAccessDenied;
  }
  // A logon answered with 1907 or 1330 opens the change dialog over this one; after the change the
  // new password is checked afresh, as the first check opened no logon.
  if (run.kind == LogonKind::kInteractive &&
      (checked == kErrorPasswordMustChange || checked == kErrorPasswordExpired)) {
    const auto changed = RunChangePassword(*run.context, dialog, domain, user, password);
    if (!changed) return;  // the person stays in the logon dialog
    checked = CheckLogon(domain, user, *changed, run.kind);
  }
  if (checked == kSuccess) {
    run.domain = domain;
    run.user = user;
    (void)ui::EndDialog(dialog, ui::kIdOk);
    return;
  }
  // Only the password is cleared; user and domain stay for the next try.
  SetControlText(dialog, ids.password, u"");
  // CheckLogon's mapping has no access-denied answer, so that error can only come from the
  // locking-user test above.
  ShowError(*run.context, dialog, checked == kErrorAccessDenied ? kIdsLockedByOther : TextOfLogonError(checked));
}

INT_PTR CredentialProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == ui::kWmInitDialog) {
    (void)ui::SetProp(dialog, kRunProperty, static_cast<std::uintptr_t>(lparam));
    const auto* run = reinterpret_cast<const CredentialRun*>(lparam);
    const CredentialControls& ids = ControlsOf(*run);
    const bool unlock = run->kind == LogonKind::kUnlock;
    // An unlock asks for the domain of the logged-on user to be picked and fills in the user's
    // name, leaving the password to type; a logon starts from the default domain.
    FillDomainBox(ui::GetDlgItem(dialog, ids.domain), unlock ? run->context->domain : std::u16string());
    if (unlock) SetControlText(dialog, ids.user, run->context->user);
    return 1;
  }
  CredentialRun* run = RunOf<CredentialRun>(dialog);
  if (message != ui::kWmCommand || run == nullptr) return 0;
  if (ui::CommandId(wparam) == ui::kIdOk) OnCredentialOk(*run, dialog);
  if (ui::CommandId(wparam) == ui::kIdCancel) (void)ui::EndDialog(dialog, ui::kIdCancel);
  return 1;
}

// ---- Notices and the security dialog ----

INT_PTR NoticeProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == ui::kWmInitDialog ? 1 : 0; }

// Its parameter is the context itself, not a run record. Each button ends the dialog with a SAS
// action, which LoggedOnSas hands on to Winlogon.
INT_PTR SecurityProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == ui::kWmInitDialog) {
    (void)ui::SetProp(dialog, kRunProperty, static_cast<std::uintptr_t>(lparam));
    return 1;
  }
  MsginaContext* context = RunOf<MsginaContext>(dialog);
  if (message != ui::kWmCommand || context == nullptr) return 0;
  switch (ui::CommandId(wparam)) {
    case kSecurityLock: (void)ui::EndDialog(dialog, kWlxSasActionLockWorkstation); break;
    case kSecurityLogoff: (void)ui::EndDialog(dialog, kWlxSasActionLogoff); break;
    case kSecurityShutdown: (void)ui::EndDialog(dialog, kWlxSasActionShutdown); break;
    case kSecurityChangePassword:
      // The old password starts empty because the context keeps none. If the change is called off,
      // the security dialog stays open.
      if (RunChangePassword(*context, dialog, context->domain, context->user, u"")) {
        (void)ui::EndDialog(dialog, kWlxSasActionPasswordChanged);
      }
      break;
    case ui::kIdCancel: (void)ui::EndDialog(dialog, kWlxSasActionNone); break;
    default: break;
  }
  return 1;
}

// Counts logons over the life of the module: the increment comes before the use, so the first
// logon gets 1 and 0 is not given out at the start.
std::atomic<DWORD> last_logon_id{0};

}  // namespace

// Answers the lower of the two versions: own 1.3 gives 1.1 for an offer of 1.1 and 1.3 for an
// offer of 1.4. An own version above 1.4 is answered unchanged, and Winlogon then refuses to start
// with 1114.
DWORD AnswerVersion(DWORD offered) {
  const DWORD own = OwnVersion();
  return own <= kWlxVersion1_4 && offered < own ? offered : own;
}

// The notice's procedure never ends its dialog, so Winlogon has to, for instance with a SAS. The
// result is dropped because Winlogon already knows why it ended the notice.
void DisplayNotice(MsginaContext& context, std::uint32_t dialog_id) {
  (void)RunDialog(context, dialog_id, 0, NoticeProcedure, nullptr);
}

// Runs the logon dialog and, on success only, records the account in the context and fills the
// outputs. On any other end neither is touched. Each output pointer may be null.
int LoggedOutSas(MsginaContext& context, DWORD sas_type, Luid* logon_id, DWORD* options, HANDLE* token,
                 WlxMprNotifyInfo* mpr_info, PVOID* profile) {
  if (sas_type != kWlxSasTypeCtrlAltDel && sas_type != kWlxSasTypeAuthenticated) return kWlxSasActionNone;
  CredentialRun run{&context, LogonKind::kInteractive, {}, {}};
  if (RunDialog(context, kLogonDialog, 0, CredentialProcedure, &run) != ui::kIdOk) return kWlxSasActionNone;
  // The account recorded here is what IsLockingUser later compares an unlock with and what the
  // security dialog offers for a password change.
  context.logged_on = true;
  context.domain = run.domain;
  context.user = run.user;
  if (logon_id != nullptr) *logon_id = Luid{++last_logon_id, 0};
  if (options != nullptr) *options = 0;
  if (token != nullptr) *token = &context;  // stands for the logon's token; Winlogon never closes it
  if (mpr_info != nullptr) *mpr_info = WlxMprNotifyInfo{};
  if (profile != nullptr) *profile = nullptr;
  return kWlxSasActionLogon;
}

int LoggedOnSas(MsginaContext& context, DWORD sas_type) {
  if (sas_type != kWlxSasTypeCtrlAltDel) return kWlxSasActionNone;
  const int action = RunDialog(context, kSecurityDialog, 0, SecurityProcedure, &context);
  // Results outside the range of actions, such as 101 for a SAS, 102 for a time-out or -1 for no
  // dialog, become no action, so the user stays logged on.
  return action >= kWlxSasActionFirst && action <= kWlxSasActionLast ? action : kWlxSasActionNone;
}

// Every end but a verified unlock leaves the workstation locked. The context is not changed, since
// the same logon goes on after the unlock.
int WkstaLockedSas(MsginaContext& context, DWORD sas_type) {
  if (sas_type != kWlxSasTypeCtrlAltDel) return kWlxSasActionNone;
  CredentialRun run{&context, LogonKind::kUnlock, {}, {}};
  return RunDialog(context, kUnlockDialog, 0, CredentialProcedure, &run) == ui::kIdOk ? kWlxSasActionUnlockWorkstation
                                                                                        : kWlxSasActionNone;
}

}  // namespace torven::platform::msgina
