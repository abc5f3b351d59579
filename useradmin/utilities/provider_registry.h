// The biometric framework's provider registry as the administration reads
// it: which service provider the product is set to use (BSP_UUID of the
// product settings root, MHub::Setting), where its module lies, and which
// generation of the finger-vein provider it is.
//
// A provider entry may name the relay RemoteSensorServer.dll (remote
// control of the sensor); the module that really serves is then the one
// the relay's own table names for the same UUID.
#pragma once

#include <cstdint>
#include <string>

#include "bioapi/bioapi_types.h"

namespace torven::useradmin {

// The generations of the finger-vein provider: the x86 provider's, and
// every other provider's (the x64 one included).
inline constexpr std::uint32_t kProviderGenerationFirst = 0x01010000;
inline constexpr std::uint32_t kProviderGenerationSecond = 0x01020000;

// BSP_UUID: 16 bytes of REG_BINARY in stored order; a value missing, of
// another type or of another length gives the x64 finger-vein provider.
void ReadProviderUuid(BioAPI_UUID& uuid);

// The Path of the provider entry {uuid} under "Software\NORTAVI\BioAPI\BSP",
// or, when it contains "RemoteSensorServer.dll", the Path of the same
// UUID's entry in the relay's table. Empty when the entry or its Path is
// missing, is not text, or is longer than 259 characters, and when a relay
// has no entry of its own.
std::u16string GetProviderModulePath(const BioAPI_UUID& uuid);

std::uint32_t GetProviderGeneration(const BioAPI_UUID& uuid);

}  // namespace torven::useradmin
