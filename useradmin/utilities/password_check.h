// The Windows password check through the password check service TRVSVC.
#pragma once

#include <string_view>

#include "platform/com/hresult.h"

namespace torven::useradmin {

// Whether `password` is `domain`\`user`'s Windows password, as the service
// checks it by a logon: 0 when it is; 86 (ERROR_INVALID_PASSWORD) when the
// service says it is not (it answers a wrong name or password with
// HRESULT_FROM_WIN32(1326), which counts as such); any other failure as the
// service's or the creation's HRESULT (a disabled account 0x80070533, a
// service that cannot be reached CO_E_SERVER_EXEC_FAILURE). The texts go to
// the service in wiping strings.
com::HRESULT CheckWindowsPassword(std::u16string_view user, std::u16string_view domain,
                                  std::u16string_view password);

}  // namespace torven::useradmin
