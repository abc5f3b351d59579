// The Windows password provider (SystemPasswordProvider.dll, in-process
// COM): its class, its module's name and the ids of its tile fields, which
// a provider that wraps it reads and fills.
#pragma once

#include "platform/com/types.h"
#include "platform/credential_provider.h"

namespace torven::platform::password_provider {

inline constexpr com::CLSID kClsid = com::CLSID_PasswordCredentialProvider;
inline constexpr char kModuleName[] = "SystemPasswordProvider.dll";

// Field ids of every password tile.
enum Field : com::DWORD {
  kFieldImage = 0,
  kFieldTitle = 1,     // the account's name, or "Other user"
  kFieldUserName = 2,  // bare name of a local account, "DOMAIN\user", or what was typed
  kFieldPassword = 3,  // the password; the old password while changing it
  kFieldNewPassword = 4,
  kFieldConfirmPassword = 5,
  kFieldSubmit = 6,
  kFieldCount = 7,
};

}  // namespace torven::platform::password_provider
