// The process user: the logon of the process's session, named as the
// account store names it, with the SID of the process token.
#include "platform/process_user.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/session.h"

namespace torven::platform {
namespace {

// Guards the count and the error together, so a call never pairs one injection's count with
// another's error.
std::mutex g_process_user_failure_mutex;
int g_process_user_failures_left = 0;
Win32Error g_process_user_failure = kSuccess;

// The injected failure of this call, if a test set one.
std::optional<Win32Error> TakeProcessUserFailure() {
  std::lock_guard lock(g_process_user_failure_mutex);
  if (g_process_user_failures_left <= 0) return std::nullopt;
  --g_process_user_failures_left;
  return g_process_user_failure;
}

// Takes an injected failure before looking up the session, so each public getter below uses up one
// per call.
Result<lsa::LogonSession> ProcessUserLogon() {
  if (const auto failure = TakeProcessUserFailure()) return Result<lsa::LogonSession>::Error(*failure);
  std::optional<lsa::LogonSession> logon = lsa::QueryLogonSession(CurrentSessionId());
  if (!logon) return Result<lsa::LogonSession>::Error(kErrorNotLoggedOn);
  return std::move(*logon);
}

Result<std::u16string> ProcessUserComputerName() {
  // Room for the longest name and its terminator; the resize after the call trims to the returned
  // length, which excludes the terminator.
  std::u16string name(kMaxComputerNameLength + 1, u'\0');
  auto size = static_cast<std::uint32_t>(name.size());
  if (const Win32Error error = GetComputerNameW(name.data(), &size); error != kSuccess) {
    return Result<std::u16string>::Error(error);
  }
  name.resize(size);
  return name;
}

}  // namespace

Result<std::u16string> GetProcessUserName() {
  auto logon = ProcessUserLogon();
  if (!logon) return Result<std::u16string>::Error(logon.error());
  return std::move(logon->user);
}

Result<ProcessUserAccount> GetProcessUserAccount() {
  auto logon = ProcessUserLogon();
  if (!logon) return Result<ProcessUserAccount>::Error(logon.error());
  ProcessUserAccount account{std::move(logon->user), std::move(logon->domain)};
  // The store's marker for local accounts is replaced by the computer name, and failing to get
  // that name fails the whole call.
  if (account.domain == kLocalAccountDomain) {
    auto computer = ProcessUserComputerName();
    if (!computer) return Result<ProcessUserAccount>::Error(computer.error());
    account.domain = std::move(*computer);
  }
  return account;
}

// The logon serves only as a check here: without one, the token is not consulted even if it could
// be opened.
Sid GetProcessUserSid() {
  if (ProcessUserLogon()) {
    if (auto token = OpenProcessToken(kTokenQuery)) return token->user();
  }
  // Builds a SID from the effective user ID, so there is an answer without a logon or token: user
  // 1000 gives S-1-22-1-1000.
  const std::uint32_t sub_authorities[] = {1, static_cast<std::uint32_t>(::geteuid())};
  return *Sid::Make(22, sub_authorities);
}

// The next `count` logon lookups fail with `error`; zero or less turns injection off.
void FailProcessUserForTesting(int count, Win32Error error) {
  std::lock_guard lock(g_process_user_failure_mutex);
  g_process_user_failures_left = count;
  g_process_user_failure = error;
}

}  // namespace torven::platform
