// One authentication run of a logon screen: what a person entered (a mode,
// and by mode a name, a group or a password) becomes a verified Windows
// account or a failure with a message. Mode 0 verifies a named person and
// mode 1 identifies one through the modality provider; mode 2 checks a
// Windows password through the server product's password provider. Both
// logon modules run it: each hands its own message ids, event log, security
// log and lock-out; the provider's screen wraps it as ScrnAuthCred.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/wiping/secure_bstr.h"
#include "common/wiping/secure_string.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "logon/common/auth_run/outside_interfaces.h"
#include "logon/common/server/mhub_base.h"
#include "logon/common/winlogon/mhub_event_log.h"
#include "platform/com/com_ptr.h"

namespace torven::logon {

// The caller's message strings: a filter warning, a filter rejection (both
// with the code), excluded fingers (with their number), and the detail that
// replaces a failure's when the filter may have caused it.
struct AuthRunIds {
  std::uint32_t filter_warning = 901;
  std::uint32_t filter_rejected = 902;
  std::uint32_t filter_excluded = 903;
  std::uint32_t filter_matched = 1001;
};

inline constexpr std::uint32_t kIdsAuthenticationFailed = 65282;
inline constexpr com::HRESULT kFailedMatch = com::HRESULT_FROM_WIN32(86);  // ERROR_INVALID_PASSWORD

struct AuthRunInputs {
  std::int32_t mode = -1;
  com::LONG operation_type = 0;  // 2 logon, 3 unlock, 0 other
  std::u16string user;
  std::u16string domain;
  SecureString password;
  std::u16string group;
  bool group_mode = false;
  bool sequential_mode = false;
  std::u16string bsp_uuid;
};

struct AuthRunResults {
  std::int32_t filter_verdict = 0;
  std::uint32_t evaluation_code = 0xFFFFFFFF;
  std::int32_t excluded_fingers = 0;
  std::int32_t level0 = -1;
};

// Failed matches towards a timed lock-out, held only in memory.
class LockOut {
 public:
  // True while the lock-out end lies ahead; once passed it clears both.
  bool IsLocked();
  void ResetFailures();
  // Counts one failed match; at LOCK_THRESHOLD the lock-out starts for
  // LOCK_PERIOD and event entry 9 goes to `log`.
  void CountFailure(const MHubEventLog& log);

  std::uint32_t failures() const { return failures_.load(); }
  std::uint64_t end() const { return end_.load(); }

 private:
  std::atomic<std::uint32_t> failures_{0};
  std::atomic<std::uint64_t> end_{0};  // FILETIME; 0 none
};

struct AuthOutput {
  SecureBSTR domain;
  SecureBSTR user;
  SecureBSTR password;
  std::u16string message;
  std::u16string detail;  // what `message` says beyond its first line
};

using ModalityProviderCreator = std::function<com::HRESULT(com::ComPtr<modalhub::IMHubModalityProvider>*)>;
using PasswordProviderCreator = std::function<com::HRESULT(com::ComPtr<IQuorvexPasswordProvider>*)>;

// The factory "ModalHub.ModalityProviderFactory" asked for the PROVIDER
// setting's modality provider.
com::HRESULT CreateConfiguredModalityProvider(com::ComPtr<modalhub::IMHubModalityProvider>* provider);
com::HRESULT CreatePasswordProvider(com::ComPtr<IQuorvexPasswordProvider>* provider);

struct AuthRun {
  AuthRunInputs inputs;
  AuthRunResults results;
  AuthRunIds ids;
  const MHubEventLog* event_log = nullptr;  // required
  LockOut* lock_out = nullptr;              // required
  MHubBase* security_log = nullptr;         // null: no security-log entries
  bool show_auth_status = true;             // hand SHOW_AUTH_STATUS to the provider
  ModalityProviderCreator create_provider = CreateConfiguredModalityProvider;
  PasswordProviderCreator create_password_provider = CreatePasswordProvider;
};

// The whole run: 0 verified (`output` holds the account), negative failed
// (`output.message` says why), positive cancelled (no message).
com::HRESULT Authenticate(AuthRun& run, AuthOutput& output);

com::HRESULT RunVerify(AuthRun& run, modalhub::IMHubModalityProvider* provider,
                       com::ComPtr<modalhub::IMHubMatchResult>* match, std::u16string& detail);
com::HRESULT RunIdentify(AuthRun& run, modalhub::IMHubModalityProvider* provider,
                         com::ComPtr<modalhub::IMHubMatchResult>* match, std::u16string& detail);
com::HRESULT RunPassword(AuthRun& run, com::ComPtr<modalhub::IMHubMatchResult>* match, std::u16string& detail);

// put_EnableEvaluation of the Filter setting (only Enable = 1 is on).
void ApplyFilterSetting(modalhub::IMHubModalityProvider* provider);

// The match's account into `output` (domain, user, password) and the
// person's registered name; E_POINTER for no match.
com::HRESULT ReadAccount(modalhub::IMHubMatchResult* match, AuthOutput& output, std::u16string& person);

// Entry 1/2 (logon) or 3/4 (unlock) for the outcome; nothing for others.
void ReportAuthEvent(const MHubEventLog& log, com::LONG operation_type, bool matched, const std::u16string& detail);

// The stack-held sink of the network authentication provider's event:
// each report becomes security-log entry 106 or 107.
class CacheLogger final : public com::WithoutTypeInfo<INetworkAuthenticationProviderEvent> {
 public:
  explicit CacheLogger(MHubBase* security_log) : security_log_(security_log) {}

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override;
  com::ULONG AddRef() override { return 1; }
  com::ULONG Release() override { return 1; }
  com::HRESULT Invoke(com::DISPID member, const com::IID& iid, com::LCID locale, com::WORD flags,
                      com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* exception,
                      com::UINT* arg_error) override;

  // Entry 107 for a negative result or a zero success flag, else 106.
  com::HRESULT OnNetworkAuthentication(com::LONG result, com::LONG success);

 private:
  MHubBase* security_log_;
};

}  // namespace torven::logon
