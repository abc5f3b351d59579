// Restriction of the provider's operations per application: the mode (0 to
// 5) and, for mode 5, the mask of refused operation bits, stored by
// NvBioSPI_RestrictBSPFunction and checked from the caches alone by
// NvBioFPI_CheckMode before each operation of the service provider.
//
//   mode 0  nothing refused; every check answers "not restricted" (0x81D)
//   mode 1  refuses 0x1DDC      mode 2  refuses 0xE00
//   mode 3  refuses 0x9DC       mode 4  refuses 0x800 (Import)
//   mode 5  refuses the stored mask
//
// Mode 4 is also the mode an application needs before its secret key or
// its match parameters may be set.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "bioframework/cryptobridge/app_context.h"

namespace torven::cryptobridge {

inline constexpr std::uint32_t kHighestMode = 5;
inline constexpr std::int32_t kModeForSettingKeys = 4;

// NvBioSPI_RestrictBSPFunction (administration context).
BioAPI_RETURN RestrictBspFunction(CAppContext& context, const char* name, std::uint32_t mode, std::uint32_t mask,
                                  const char* administrator_text);

// NvBioFPI_CheckMode (provider context): 0 allowed, 0x806 refused, 0x81D not
// restricted, 0x807 when no mode (or no mode-5 mask) is cached for the host.
BioAPI_RETURN CheckMode(const CAppContext& host, std::uint32_t operation);

}  // namespace torven::cryptobridge
