// Vein templates: the processed biometric data of a record, its in-memory
// form VeinFeature (two bit planes of a ternary pattern), and the codec
// between them.
//
// Stored layouts (format owner 0x0037), words least significant byte first:
//   0x0104, 0x0204  sized layout. ENROLL: vein plane then background plane,
//                   64 x 32 (512 bytes). VERIFY / IDENTIFY: width byte,
//                   height byte, then both planes (514, 770 or 1026 bytes).
//   0x0102, 0x0202  read only: two 256-byte planes of a 64 x 32 pattern.
//
// Templates arrive from files and from the network relay, so the readers
// trust no size: widths 64..128 with height 32 (64 x 32 where the layout
// has no size bytes) and exactly the announced length, else 0x0100010F.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::imaging {

// Error numbers the template and matching routines return.
inline constexpr std::int32_t kTemplateInternalError = BioAPI_BSP_ERROR_BASE + BioAPIERR_INTERNAL_ERROR;
inline constexpr std::int32_t kTemplateMemoryError = BioAPI_BSP_ERROR_BASE + BioAPIERR_MEMORY_ERROR;
inline constexpr std::int32_t kTemplateInvalidData = BioAPI_BSP_ERROR_BASE + BioAPIERR_INVALID_DATA;
inline constexpr std::int32_t kTemplateInvalidRecord = BioAPI_BSP_ERROR_BASE + BioAPIERR_INVALID_BIR;
inline constexpr std::int32_t kTemplateUnsupportedFormat = BioAPI_BSP_ERROR_BASE + BioAPIERR_UNSUPPORTED_FORMAT;

inline constexpr std::uint16_t kTemplateFormatOwner = 0x0037;
inline constexpr std::uint16_t kSizedFormat = 0x0104;
inline constexpr std::uint16_t kSizedIdFormat = 0x0204;
inline constexpr std::uint16_t kTwoPlaneFormat = 0x0102;
inline constexpr std::uint16_t kTwoPlaneIdFormat = 0x0202;

// The formats the provider reads, in the order it lists them.
inline constexpr std::array<BioAPI_BIR_BIOMETRIC_DATA_FORMAT, 4> kSupportedTemplateFormats = {{
    {kTemplateFormatOwner, kSizedFormat},
    {kTemplateFormatOwner, kSizedIdFormat},
    {kTemplateFormatOwner, kTwoPlaneFormat},
    {kTemplateFormatOwner, kTwoPlaneIdFormat},
}};
bool IsSupportedTemplateFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format);

inline constexpr std::size_t kFeaturePlaneWords = 128;  // 128 x 32 pixels
inline constexpr std::size_t kEnrollTemplateBytes = 512;

// A pattern as two bit planes (layout of pattern_planes.h): width 64..128,
// height 32, the unused rest of each plane zero. Wiped when destroyed.
struct VeinFeature {
  VeinFeature() = default;
  VeinFeature(const VeinFeature&) = default;
  VeinFeature& operator=(const VeinFeature&) = default;
  ~VeinFeature() { Clear(); }
  void Clear();

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::array<std::uint32_t, kFeaturePlaneWords> vein{};
  std::array<std::uint32_t, kFeaturePlaneWords> background{};
};

// A template's stored bytes (the biometric data of a record) in one of the
// layouts above; a view of bytes the record owns.
using VeinTemplateData = std::span<const std::uint8_t>;

// Bytes of the sized layout for a pattern of this size and purpose (0 for a
// size no template can have).
std::size_t TemplateDataLength(int width, int height, BioAPI_BIR_PURPOSE purpose);

// Reads the sized layout into `feature` (zeroed first). Returns 0,
// 0x01000101 for a null data pointer, 0x0100010F (feature zeroed) for a
// size or length no template has.
std::int32_t ParseSizedTemplateData(VeinTemplateData data, VeinFeature& feature, BioAPI_BIR_PURPOSE purpose);

// Writes the sized layout of `feature` into the first TemplateDataLength
// bytes of `output`, which the caller owns. Returns 0, or 0x01000101 (output
// untouched) for a feature of a size no template has or a short output.
std::int32_t WriteTemplateData(const VeinFeature& feature, std::span<std::uint8_t> output,
                               BioAPI_BIR_PURPOSE purpose);

// Fills `feature` from a processed template record (the record stays the
// caller's). Returns 0, 0x01000101 for a null pointer, 0x01000113 for a
// format not in the list, 0x0100010F for a record without the processed
// bit, without data, or of a size no template has.
std::int32_t LoadFeatureFromBIR(const BioAPI_BIR* record, VeinFeature* feature);

}  // namespace torven::imaging
