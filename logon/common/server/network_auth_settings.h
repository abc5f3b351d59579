// The settings of the outside network authentication provider that the
// server-settings fetch writes: VERIFY_CERT, SERVER_LIST and CERT_URL_LIST
// under the provider key of "ModalHub.NetworkAuthenticationProvider".
#pragma once

#include "logon/common/server/system_info.h"
#include "platform/com/hresult.h"

namespace torven {

// Writes pkMode as VERIFY_CERT, replaces both lists with the servers'
// pkUrl and serviceUrl texts in server order (missing strings skipped).
// S_FALSE with no servers (both lists deleted); HRESULT_FROM_WIN32(13) when
// a list had no string at all, after the other list was written.
com::HRESULT StoreNetworkAuthSettings(const SystemInfo3& settings);

}  // namespace torven
