/*
 * Builds, copies and destroys biometric records whose two data blocks are malloc'd separately from
 * the fixed header. A record is first cleared, then given its header and blocks, and finally
 * wiped, which overwrites the bytes before freeing them. Clearing only zeroes the fields, so it
 * suits memory that owns nothing yet or whose blocks have moved elsewhere, while wiping needs
 * pointers that are null or from malloc. Copies go through one helper that leaves an empty block
 * on failure, so a half-built record can still be wiped.
 */
#include "veinprovider/provider/bir_records.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/secure_bytes.h"
#include "veinprovider/provider/provider_identity.h"
#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider {
namespace {

constexpr BioAPI_QUALITY kQuality = 100;
constexpr BioAPI_BIR_BIOMETRIC_TYPE kFingerVeinFactor = 0x40000000;

void WipeBlock(BioAPI_DATA& block) {
  if (block.Data != nullptr) {
    platform::SecureWipe(block.Data, block.Length);
    std::free(block.Data);
  }
  // Forgetting the pointer and length makes a second wipe of the same block do nothing instead of
  // freeing it twice.
  block = BioAPI_DATA{};
}

// A fresh copy of a block; false for a length without data or no memory.
bool CopyBlock(BioAPI_DATA& destination, const BioAPI_DATA& source) {
  destination = BioAPI_DATA{};
  if (source.Length == 0) return true;
  if (source.Data == nullptr) return false;
  void* copy = std::malloc(source.Length);
  if (copy == nullptr) return false;
  std::memcpy(copy, source.Data, source.Length);
  destination = BioAPI_DATA{source.Length, copy};
  return true;
}

}  // namespace

void ClearBir(BioAPI_BIR& bir) { std::memset(&bir, 0, sizeof bir); }

void WipeBir(BioAPI_BIR& bir) {
  platform::SecureWipe(&bir.Header, sizeof bir.Header);
  WipeBlock(bir.BiometricData);
  WipeBlock(bir.SecurityBlock);
}

bool DeepCopyBir(BioAPI_BIR& destination, const BioAPI_BIR& source) {
  // Clearing does not free, so the destination must not own blocks when it comes in. It also makes
  // the wipe below valid if the first copy fails, since the second block is then still null.
  ClearBir(destination);
  destination.Header = source.Header;
  if (!CopyBlock(destination.BiometricData, source.BiometricData) ||
      !CopyBlock(destination.SecurityBlock, source.SecurityBlock)) {
    WipeBir(destination);
    return false;
  }
  return true;
}

bool AttachBirData(BioAPI_BIR& bir, std::span<const std::uint8_t> bytes) {
  // The old data is freed before the copy is made, so the bytes must not point into this record's
  // own biometric data.
  WipeBlock(bir.BiometricData);
  const BioAPI_DATA source{static_cast<std::uint32_t>(bytes.size()),
                           const_cast<std::uint8_t*>(bytes.data())};
  return CopyBlock(bir.BiometricData, source);
}

void FillBirHeader(BioAPI_BIR_HEADER& header, BioAPI_BIR_DATA_TYPE data_type, BioAPI_BIR_PURPOSE purpose,
                   const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format) {
  // Taken by value before the header is zeroed, so the format pointer may refer to the Format
  // field of this same header.
  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT chosen = format != nullptr ? *format : DefaultFormat();
  const platform::LocalTime now = platform::clock::LocalNow();
  header = BioAPI_BIR_HEADER{};
  header.HeaderVersion = BioAPI_VERSION_2_0;
  header.Type = data_type;
  header.Format = chosen;
  header.Quality = kQuality;
  header.Purpose = purpose;
  header.FactorsMask = kFingerVeinFactor;
  header.ProductID = {chosen.FormatOwner, chosen.FormatType};
  header.CreationDTG.Date = {now.year, static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day)};
  header.CreationDTG.Time = {static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
                             static_cast<std::uint8_t>(now.second)};
  header.SBFormat = {chosen.FormatOwner, chosen.FormatType};
}

bool IsSupportedFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format) {
  const auto formats = Formats();
  return std::any_of(formats.begin(), formats.end(), [&](const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& entry) {
    return entry.FormatOwner == format.FormatOwner && entry.FormatType == format.FormatType;
  });
}

bool HasMixedProcessingLevels(BioAPI_BIR_DATA_TYPE type) {
  constexpr unsigned kLevels =
      BioAPI_BIR_DATA_TYPE_RAW | BioAPI_BIR_DATA_TYPE_INTERMEDIATE | BioAPI_BIR_DATA_TYPE_PROCESSED;
  // Masking drops flags that are not levels. Raw together with processed leaves two bits and gives
  // true; a single level, or none, gives false.
  return std::popcount(static_cast<unsigned>(type & kLevels)) > 1;
}

}  // namespace torven::veinprovider
