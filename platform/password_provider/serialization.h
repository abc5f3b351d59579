// Inside the password provider: what a finished password tile hands
// LogonUI, packed with the LSA's own codec.
#pragma once

#include <string>
#include <string_view>

#include "platform/credential_provider.h"
#include "platform/secure_bytes.h"

namespace torven::platform::password_provider {

// The domain and user a typed name means: "DOMAIN\user" split; "user@dns"
// whole with no domain; a bare name on this computer.
struct LogonName {
  std::u16string domain;
  std::u16string user;
};
LogonName SplitTypedName(std::u16string_view typed);

// The protected form of `password` (empty stays empty).
com::HRESULT ProtectPassword(std::u16string_view password, SecureU16String* protected_password);

// An interactive logon (CPUS_LOGON) or unlock (CPUS_UNLOCK_WORKSTATION)
// for the Negotiate package, the password protected, into `serialization`.
com::HRESULT SerializeLogon(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, const LogonName& name,
                            std::u16string_view password,
                            com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization);

// A password change request, both passwords protected.
com::HRESULT SerializePasswordChange(const LogonName& name, std::u16string_view old_password,
                                     std::u16string_view new_password,
                                     com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization);

}  // namespace torven::platform::password_provider
