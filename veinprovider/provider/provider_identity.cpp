// The identity of one build of the provider: compiled once per module, with
// TORVEN_VEIN_PROVIDER_X86 for NvVeinSP.dll.
#include "veinprovider/provider/provider_identity.h"

namespace torven::veinprovider {

#ifdef TORVEN_VEIN_PROVIDER_X86
const ProviderIdentity& kIdentity = kX86Identity;
#else
const ProviderIdentity& kIdentity = kX64Identity;
#endif

}  // namespace torven::veinprovider
