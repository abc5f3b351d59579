// The relay's table in the machine registry: the relay key with the
// server's response time-outs, and one provider entry per provider UUID
// naming the real service provider to load. Both relay modules only read it
// (the setup program writes it; see remotesensor/RemoteSensorRelay.reg).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bioapi/bioapi_types.h"
#include "platform/registry.h"
#include "platform/result.h"

namespace torven::remotesensor {

// HKEY_LOCAL_MACHINE path of the relay key.
inline constexpr std::string_view kRBSPRootKeyPath = "Software\\NORTAVI\\BioAPI\\RBSP\\NvRBSP";

inline constexpr std::uint32_t kDefaultResponseTimeoutMs = 30000;
inline constexpr std::uint32_t kDefaultResponseTimeoutTerminateMs = 2000;

// `Path` is read into 520 bytes: 259 UTF-16 characters and the NUL.
inline constexpr std::uint32_t kProviderPathBytes = 520;

// The relay key, opened for reading (2 when it is missing).
platform::Result<platform::registry::Key> OpenRBSPRootKey();

// The provider entry of `bsp_uuid` ("{%02x...}" of its bytes in storage
// order) under the relay key, opened for reading.
platform::Result<platform::registry::Key> OpenRBSPProviderKey(const BioAPI_UUID& bsp_uuid);

// `Path` of a provider entry as stored (REG_EXPAND_SZ is not expanded):
// 2 when missing, 234 when longer than kProviderPathBytes, 13 when of another
// type, of odd length or not ending in NUL. An empty value is an empty path.
platform::Result<std::u16string> QueryRBSPProviderPath(const platform::registry::Key& provider_key);

// `ResponseTimeout` / `ResponseTimeoutTerminate` of the relay key in
// milliseconds; the default unless the value is a REG_DWORD.
std::uint32_t ReadResponseTimeout(const platform::registry::Key& root_key);
std::uint32_t ReadResponseTimeoutTerminate(const platform::registry::Key& root_key);

}  // namespace torven::remotesensor
