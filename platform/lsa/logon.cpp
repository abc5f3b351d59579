// The logon call: a packed or plain interactive logon checked against the
// machine's accounts, answered in NTSTATUS and substatus as LogonUI and the
// tiles expect, and the session's logon opened or unlocked; and the
// package's password change.
#include <cstring>

#include "platform/accounts.h"
#include "platform/crypto.h"
#include "platform/lsa.h"
#include "platform/lsa/lsa_internal.h"
#include "platform/session.h"
#include "platform/text.h"

namespace torven::platform::lsa {
namespace {

// Checks passwords against the machine's accounts and records the result as the session's logon.
// LsaLogonUser unpacks the request and hands it to LogonInteractive or UnlockWorkstation; both
// call Authenticate, which reveals the password, asks the account store and translates its error,
// and only after success do they save the session record. Password changes come in through
// LsaCallAuthenticationPackage and go to ChangeAccountPassword, which touches no session. The
// state that outlasts a call is kept by the account store and the session records, not by this
// code.
struct Checked {
  LogonOutcome outcome;
  Account account;
};

// Returns the account as the store names it along with the outcome, so callers can record or
// compare that rather than what was typed. When the password cannot be revealed, the store is not
// asked and the account stays default-constructed.
Checked Authenticate(std::u16string_view domain, std::u16string_view user, std::u16string_view password,
                     std::uint32_t logon_type) {
  Checked checked;
  SecureU16String plain;
  if (NTSTATUS revealed = RevealPassword(password, &plain); revealed != STATUS_SUCCESS) {
    checked.outcome.status = revealed;
    return checked;
  }
  // The views need not end in a NUL, while the account call takes C strings, hence the copies.
  const std::u16string user_text(user);
  const std::u16string domain_text(domain);
  LogonToken token;
  const Win32Error error = LogonUserAndNameW(user_text.c_str(), domain_text.c_str(), plain.c_str(), logon_type,
                                             LOGON32_PROVIDER_DEFAULT, &token, &checked.account);
  const StatusPair pair = StatusFromAccountError(error);
  checked.outcome.status = pair.status;
  checked.outcome.substatus = pair.substatus;
  return checked;
}

LUID NewLogonId() {
  LUID id{};
  // A draw of 0 is thrown away and repeated. HighPart is not drawn and stays 0.
  while (id.LowPart == 0) {
    std::uint8_t bytes[sizeof(DWORD)] = {};
    if (!crypto::GenRandom(bytes)) return id;
    std::memcpy(&id.LowPart, bytes, sizeof(bytes));
  }
  return id;
}

// Folds ASCII letters only: "ANNA" matches "anna", but letters outside ASCII must be identical.
bool SameAccount(const LogonSession& logon, const Account& account) {
  return text::EqualsIgnoringAsciiCase(logon.domain, account.domain) &&
         text::EqualsIgnoringAsciiCase(logon.user, account.name);
}

// Keeps a refusal to write the session record apart from other storage failures, which become
// STATUS_UNSUCCESSFUL.
NTSTATUS StatusFromStore(Status saved) {
  if (saved) return STATUS_SUCCESS;
  return saved.error() == kErrorAccessDenied ? STATUS_ACCESS_DENIED : STATUS_UNSUCCESSFUL;
}

}  // namespace

// The status gives the broad answer and the substatus the detail: an expired password and a
// disabled account share STATUS_ACCOUNT_RESTRICTION and differ only in the substatus. A substatus
// of STATUS_SUCCESS means that there is no detail to add.
StatusPair StatusFromAccountError(Win32Error error) {
  switch (error) {
    case kSuccess: return {STATUS_SUCCESS, STATUS_SUCCESS};
    case kErrorLogonFailure: return {STATUS_LOGON_FAILURE, STATUS_WRONG_PASSWORD};
    case kErrorPasswordExpired: return {STATUS_ACCOUNT_RESTRICTION, STATUS_PASSWORD_EXPIRED};
    case kErrorAccountDisabled: return {STATUS_ACCOUNT_RESTRICTION, STATUS_ACCOUNT_DISABLED};
    case kErrorPasswordMustChange: return {STATUS_PASSWORD_MUST_CHANGE, STATUS_SUCCESS};
    case kErrorAccountLockedOut: return {STATUS_ACCOUNT_LOCKED_OUT, STATUS_SUCCESS};
    case kErrorLogonTypeNotGranted: return {STATUS_LOGON_TYPE_NOT_GRANTED, STATUS_SUCCESS};
    case kErrorNoLogonServers: return {STATUS_NO_LOGON_SERVERS, STATUS_SUCCESS};
    case kErrorInvalidParameter: return {STATUS_INVALID_PARAMETER, STATUS_SUCCESS};
    case kErrorAccessDenied: return {STATUS_ACCESS_DENIED, STATUS_SUCCESS};
    default: return {STATUS_UNSUCCESSFUL, STATUS_SUCCESS};
  }
}

// Authenticates without reading or writing the session's logon, so a session can be neither opened
// nor unlocked through it.
LogonOutcome CheckPassword(std::u16string_view domain, std::u16string_view user, std::u16string_view password) {
  return Authenticate(domain, user, password, LOGON32_LOGON_INTERACTIVE).outcome;
}

LogonOutcome LogonInteractive(std::u16string_view domain, std::u16string_view user, std::u16string_view password) {
  Checked checked = Authenticate(domain, user, password, LOGON32_LOGON_INTERACTIVE);
  if (checked.outcome.status != STATUS_SUCCESS) return checked.outcome;
  // Uses the store's spelling of the names, which UnlockWorkstation later compares with. The
  // record starts unlocked and replaces one the session already had.
  const LogonSession logon{NewLogonId(), checked.account.domain, checked.account.name, false};
  checked.outcome.status = StatusFromStore(detail::SaveLogonSession(CurrentSessionId(), logon));
  // The id is handed out only once the record is saved; a right password still ends in a failure
  // status when saving fails.
  if (checked.outcome.status == STATUS_SUCCESS) checked.outcome.logon_id = logon.logon_id;
  return checked.outcome;
}

LogonOutcome UnlockWorkstation(std::u16string_view domain, std::u16string_view user, std::u16string_view password) {
  const std::uint32_t session_id = CurrentSessionId();
  std::optional<LogonSession> logon = QueryLogonSession(session_id);
  // Tested before the password, so without a locked logon the account store is not asked at all.
  if (!logon || !logon->locked) return {STATUS_NO_SUCH_LOGON_SESSION, STATUS_SUCCESS, {}};
  Checked checked = Authenticate(domain, user, password, LOGON32_LOGON_UNLOCK);
  if (checked.outcome.status != STATUS_SUCCESS) return checked.outcome;
  // Only the person whose logon it is may lift the lock.
  if (!SameAccount(*logon, checked.account)) return {STATUS_LOGON_FAILURE, STATUS_SUCCESS, {}};
  // The rest of the record is written back unchanged, so the logon keeps the id it was opened
  // with.
  logon->locked = false;
  checked.outcome.status = StatusFromStore(detail::SaveLogonSession(session_id, *logon));
  if (checked.outcome.status == STATUS_SUCCESS) checked.outcome.logon_id = logon->logon_id;
  return checked.outcome;
}

NTSTATUS ChangeAccountPassword(std::u16string_view domain, std::u16string_view account,
                               std::u16string_view old_password, std::u16string_view new_password) {
  SecureU16String old_plain;
  SecureU16String new_plain;
  // Each password may be plain or protected independently of the other. Both are revealed before
  // the store is called, so an unreadable new password changes nothing.
  if (RevealPassword(old_password, &old_plain) != STATUS_SUCCESS ||
      RevealPassword(new_password, &new_plain) != STATUS_SUCCESS) {
    return STATUS_INVALID_PARAMETER;
  }
  const std::u16string domain_text(domain);
  const std::u16string account_text(account);
  // Mapped here and not by StatusFromAccountError, because the result is a single status: a wrong
  // old password has to be the status itself, not a substatus.
  switch (ChangePassword(domain_text.c_str(), account_text.c_str(), old_plain.c_str(), new_plain.c_str())) {
    case kSuccess: return STATUS_SUCCESS;
    case kErrorInvalidPassword: return STATUS_WRONG_PASSWORD;
    case kErrorUserNotFound: return STATUS_NO_SUCH_USER;
    case kErrorAccessDenied: return STATUS_ACCESS_DENIED;
    case kErrorInvalidParameter: return STATUS_INVALID_PARAMETER;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// Reports two results: the return value says whether the request reached the package, and
// *protocol_status how the password change went. With a wrong old password the call returns
// STATUS_SUCCESS and *protocol_status is STATUS_WRONG_PASSWORD. When the call itself fails,
// *protocol_status is not written.
NTSTATUS LsaCallAuthenticationPackage(LSA_HANDLE handle, ULONG package, const void* submit, ULONG length,
                                      void** return_buffer, ULONG* return_length, NTSTATUS* protocol_status) {
  if (!detail::IsOpenConnection(handle)) return STATUS_INVALID_HANDLE;
  if (submit == nullptr || protocol_status == nullptr) return STATUS_INVALID_PARAMETER;
  // The change has no reply data, so these outputs stay null and 0 even on success.
  if (return_buffer != nullptr) *return_buffer = nullptr;
  if (return_length != nullptr) *return_length = 0;
  if (package != kNegotiatePackageId) return STATUS_NO_SUCH_PACKAGE;
  KerbChangePassword change;
  const std::span<const std::uint8_t> block(static_cast<const std::uint8_t*>(submit), length);
  if (NTSTATUS unpacked = UnpackKerbChangePassword(block, &change); unpacked != STATUS_SUCCESS) return unpacked;
  *protocol_status = ChangeAccountPassword(change.domain, change.account, change.old_password, change.new_password);
  return STATUS_SUCCESS;
}

NTSTATUS LsaLogonUser(LSA_HANDLE handle, SECURITY_LOGON_TYPE logon_type, ULONG package, const void* authentication,
                      ULONG length, LUID* logon_id, NTSTATUS* substatus) {
  if (!detail::IsOpenConnection(handle)) return STATUS_INVALID_HANDLE;
  if (authentication == nullptr || logon_id == nullptr || substatus == nullptr) return STATUS_INVALID_PARAMETER;
  *substatus = STATUS_SUCCESS;
  if (package != kNegotiatePackageId) return STATUS_NO_SUCH_PACKAGE;
  KerbLogon logon;
  const std::span<const std::uint8_t> block(static_cast<const std::uint8_t*>(authentication), length);
  if (NTSTATUS unpacked = UnpackKerbLogon(block, &logon); unpacked != STATUS_SUCCESS) return unpacked;
  const bool unlock = logon.message_type == KerbWorkstationUnlockLogon;
  // The logon type and the packed message must agree. Interactive with an unlock message fails the
  // first test; a network logon with an interactive message passes it, since neither is an unlock,
  // and fails the second.
  if ((logon_type == Unlock) != unlock || (logon_type != Unlock && logon_type != Interactive)) {
    return STATUS_INVALID_PARAMETER;
  }
  const LogonOutcome outcome = unlock ? UnlockWorkstation(logon.domain, logon.user, logon.password)
                                      : LogonInteractive(logon.domain, logon.user, logon.password);
  *substatus = outcome.substatus;
  // On failure the caller's id is left untouched.
  if (outcome.status == STATUS_SUCCESS) *logon_id = outcome.logon_id;
  return outcome.status;
}

}  // namespace torven::platform::lsa
