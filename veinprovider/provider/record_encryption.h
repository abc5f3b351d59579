// Records leaving the provider: encrypted by the security wrapper for the
// host program.
#pragma once

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/bir_records.h"

namespace torven::veinprovider {

// `plain` encrypted into `encrypted` (its data malloc'd for the caller,
// who frees it with BioSPI_Free); the wrapper's code, or 0x01000101 when
// memory runs out, with nothing allocated left behind.
BioAPI_RETURN EncryptForCaller(const BioAPI_BIR& plain, BioAPI_BIR& encrypted);

}  // namespace torven::veinprovider
