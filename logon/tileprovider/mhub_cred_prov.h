// The credential provider's framework object: the emergency-key check of the
// emergency tile and the notice that carries a Windows password change to
// the modality provider's store. Made on the stack where needed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "logon/common/auth_run/auth_run.h"
#include "logon/common/server/mhub_base.h"

namespace torven {

class MHubCredProv : public MHubBase {
 public:
  // 0 for the right key, 86 for a wrong one, else the error; `message` is
  // string 61441 (with the error's text for errors other than 86). Event
  // entry 5 or 6 and security-log entry 104 or 105 record the outcome.
  std::uint32_t CheckEmergencyKey(std::u16string_view key, std::u16string& message);

  // At the start of a logon: the server's settings, then the security log
  // files waiting for upload; both results are left to their own logging.
  void OnLogonScenario();

  // Tells the PROVIDER modality provider; event entry 7 or 8 records it.
  com::HRESULT NotifyPasswordChange(std::u16string_view domain, std::u16string_view user,
                                    std::u16string_view old_password, std::u16string_view new_password);

  // Where the modality provider comes from (tests replace it).
  logon::ModalityProviderCreator create_provider = logon::CreateConfiguredModalityProvider;
};

}  // namespace torven
