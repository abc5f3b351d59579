// Inside the LSA stand-in: what its files share.
#pragma once

#include <cstdint>

#include "platform/lsa.h"

namespace torven::platform::lsa::detail {

// Writes (or replaces) the record of the session's logon; 5 unless this
// process may write machine settings.
Status SaveLogonSession(std::uint32_t session_id, const LogonSession& logon);

// Whether `handle` is an open connection of LsaConnectUntrusted.
bool IsOpenConnection(LSA_HANDLE handle);

}  // namespace torven::platform::lsa::detail
