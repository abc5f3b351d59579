// Which credential providers LogonUI may show: this one while GinaDLL names
// a module, the others otherwise; never this one in a remote session that
// may not use it, nor at unlock after an emergency-key logon.
#include "logon/common/settings/gina_setting.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/provider_ids.h"
#include "platform/secure_bytes.h"
#include "platform/session.h"

namespace torven {

using com::DWORD;
using com::HRESULT;

namespace {

// Allows this provider alone, or every other provider but this one.
void AllowOnly(bool this_provider, const com::GUID* providers, com::BOOL* allow, DWORD count) {
  for (DWORD index = 0; index < count; ++index) {
    const bool ours = providers[index] == logon::kClsidLogonTileProvider;
    allow[index] = ours == this_provider ? 1 : 0;
  }
}

bool EmergencyKeyOpenedSession() {
  std::uint32_t used = 0;
  return MHubCredProvSetting().GetEmergencyKeyUsed(used) == platform::kSuccess && used == 1;
}

}  // namespace

HRESULT LogonTileProvider::Filter(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD, com::GUID* providers,
                                  com::BOOL* allow, DWORD count) {
  if (count != 0 && (providers == nullptr || allow == nullptr)) return com::S_OK;
  const bool remote = platform::IsRemoteSession();
  if (remote && !IsRemoteAuthEnabled()) {
    AllowOnly(false, providers, allow, count);
    return com::S_OK;
  }
  if (scenario == com::CPUS_UNLOCK_WORKSTATION && !remote && EmergencyKeyOpenedSession()) {
    AllowOnly(false, providers, allow, count);
    return com::S_OK;
  }
  if (scenario != com::CPUS_LOGON && scenario != com::CPUS_UNLOCK_WORKSTATION &&
      scenario != com::CPUS_CHANGE_PASSWORD) {
    return com::S_OK;
  }
  std::u16string gina_dll;
  const bool named = logon::GetRegisteredGinaDll(gina_dll) == platform::kSuccess && !gina_dll.empty();
  platform::SecureWipe(gina_dll.data(), gina_dll.size() * sizeof(char16_t));
  AllowOnly(named, providers, allow, count);
  return com::S_OK;
}

}  // namespace torven
