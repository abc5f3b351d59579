/*
 * Checks an emergency key, passes on a password change and runs the server work of a logon
 * scenario, leaving the real work to shared logon functions. The first two open an event log under
 * the application name from the settings.
 */
#include "logon/tileprovider/mhub_cred_prov.h"

#include "logon/common/auth_run/logon_notices.h"
#include "logon/common/screen/scrn_cred.h"

namespace torven {
namespace {

constexpr std::uint32_t kIdsEmergencyKeyFailed = 61441;

}  // namespace

std::uint32_t MHubCredProv::CheckEmergencyKey(std::u16string_view key, std::u16string& message) {
  // The message is built whatever the result, so callers must judge by the return value.
  const MHubEventLog log(setting_.GetApplication());
  std::u16string detail;
  const std::uint32_t result = logon::CheckEmergencyKeyAndLog(*this, log, key, detail);
  GINACOMMON::ScrnMessage screen;
  message = screen.SetMessage(kIdsEmergencyKeyFailed, detail);
  return result;
}

com::HRESULT MHubCredProv::NotifyPasswordChange(std::u16string_view domain, std::u16string_view user,
                                                std::u16string_view old_password, std::u16string_view new_password) {
  const MHubEventLog log(setting_.GetApplication());
  return logon::NotifyPasswordChange(log, create_provider, domain, user, old_password, new_password);
}

void MHubCredProv::OnLogonScenario() {
  // Settings are fetched before the security log is uploaded; both results are dropped, so a
  // failure of either does not reach the caller.
  static_cast<void>(FetchServerSettings());
  static_cast<void>(UploadSecurityLog());
}

}  // namespace torven
