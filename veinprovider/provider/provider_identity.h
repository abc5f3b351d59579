// What tells the two builds of the finger-vein service provider apart:
// NvVeinSP64.dll (over the x64 sensor library and NtvCap64) and NvVeinSP.dll
// (over the WDM-side sensor library and NtvCap). Everything else is one
// source, compiled once; each module links its own kIdentity
// (provider_identity.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

inline constexpr std::uint16_t kFormatOwner = 0x0037;

struct ProviderIdentity {
  BioAPI_UUID uuid;
  const char* uuid_text;          // the registry's lower-case form
  const char* product_version;
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT formats[4];
  std::uint32_t format_count;     // entries 0 and 1 are the two default formats (IdType)
  const char* settings_file;      // the INI file beside the module
};

inline constexpr ProviderIdentity kX64Identity{
    {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5, 0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42},
    "{e41a9357-67df-44d5-80e3-64935d21b642}",
    "01-02",
    {{kFormatOwner, 0x0104}, {kFormatOwner, 0x0204}, {kFormatOwner, 0x0102}, {kFormatOwner, 0x0202}},
    4,
    "NvVeinSP64.ini"};

inline constexpr ProviderIdentity kX86Identity{
    {0x85, 0xb4, 0x48, 0xbf, 0x36, 0xa6, 0x48, 0x43, 0xb3, 0x4b, 0xbc, 0xdf, 0xef, 0x45, 0xd1, 0xd7},
    "{85b448bf-36a6-4843-b34b-bcdfef45d1d7}",
    "01-01",
    {{kFormatOwner, 0x0102}, {kFormatOwner, 0x0202}, {}, {}},
    2,
    "NvVeinSP.ini"};

// The identity of the module this code is linked into.
extern const ProviderIdentity& kIdentity;

inline std::span<const BioAPI_BIR_BIOMETRIC_DATA_FORMAT> Formats(const ProviderIdentity& identity = kIdentity) {
  return {identity.formats, identity.format_count};
}

}  // namespace torven::veinprovider
