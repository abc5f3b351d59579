/*
 * Converts between stored template bytes and the two bit planes of a VeinFeature.
 * LoadFeatureFromBIR checks a record's format, type and data pointer, then picks the parser for
 * its layout. Both parsers clear the feature, check the length and hand the planes to ReadPlanes,
 * so a rejected template leaves a zeroed feature. TemplateDataLength is the shared size rule: the
 * sized parser compares against it and WriteTemplateData refuses whatever it gives 0 for.
 */
#include "veinprovider/imaging/vein_template.h"

#include <algorithm>

#include "platform/secure_bytes.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"

namespace torven::imaging {
namespace {

constexpr std::size_t kSizeBytes = 2;  // width byte, height byte

bool IsEnroll(BioAPI_BIR_PURPOSE purpose) { return purpose == BioAPI_PURPOSE_ENROLL; }

bool TemplateSizeValid(int width, int height) {
  return width >= kMinPatternWidth && width <= kMaxPatternWidth && height == kPatternRows;
}

// A 64 x 32 plane has 2048 bits, thus 64 words or 256 bytes.
std::size_t PlaneBytes(int width, int height) { return PlaneWords(width, height) * sizeof(std::uint32_t); }

// Builds each word from single bytes, so the result does not depend on the processor's byte order:
// 01 02 00 00 becomes 0x00000201. Words of `plane` beyond the input keep their value, which is why
// the parsers clear the feature first.
void ReadPlane(std::span<const std::uint8_t> bytes, std::span<std::uint32_t> plane) {
  for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
    const std::uint8_t* b = bytes.data() + 4 * i;
    plane[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
}

// Inverse of ReadPlane; the output's size sets how many words are written, so `plane` must hold at
// least that many.
void WritePlane(std::span<const std::uint32_t> plane, std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
    for (std::size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(plane[i] >> (8 * b));
  }
}

// Both planes of a width x height pattern from `planes`, which holds
// exactly the two of them.
void ReadPlanes(std::span<const std::uint8_t> planes, int width, int height, VeinFeature& feature) {
  // The size must have been validated by now: the largest, 128 x 32, needs 512 bytes a plane and
  // exactly fills the feature's 128 words.
  const std::size_t plane_bytes = PlaneBytes(width, height);
  ReadPlane(planes.first(plane_bytes), feature.vein);
  ReadPlane(planes.subspan(plane_bytes, plane_bytes), feature.background);
  feature.width = width;
  feature.height = height;
}

std::int32_t ParseTwoPlaneData(VeinTemplateData data, VeinFeature& feature) {
  feature.Clear();
  if (data.size() != kEnrollTemplateBytes) return kTemplateInvalidRecord;
  ReadPlanes(data, kCropWidth, kPatternRows, feature);
  return 0;
}

}  // namespace

bool IsSupportedTemplateFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format) {
  return std::any_of(kSupportedTemplateFormats.begin(), kSupportedTemplateFormats.end(), [&](const auto& f) {
    return f.FormatOwner == format.FormatOwner && f.FormatType == format.FormatType;
  });
}

// A cleared feature has width 0, a size TemplateDataLength rejects, so it cannot be written out as
// a template.
void VeinFeature::Clear() { platform::SecureWipe(this, sizeof(*this)); }

// A 64 x 32 pattern takes 2 * 256 = 512 bytes for ENROLL and 514 otherwise. ENROLL data has no
// size bytes, so another width could not be recovered and gives 0.
std::size_t TemplateDataLength(int width, int height, BioAPI_BIR_PURPOSE purpose) {
  if (!TemplateSizeValid(width, height) || (IsEnroll(purpose) && width != kCropWidth)) return 0;
  return 2 * PlaneBytes(width, height) + (IsEnroll(purpose) ? 0 : kSizeBytes);
}

std::int32_t ParseSizedTemplateData(VeinTemplateData data, VeinFeature& feature, BioAPI_BIR_PURPOSE purpose) {
  if (data.data() == nullptr) return kTemplateInternalError;
  // Data of 512 bytes is read as two bare planes whatever the purpose. This cannot be confused
  // with the size-prefixed layout, whose shortest form has 514 bytes.
  if (IsEnroll(purpose) || data.size() == kEnrollTemplateBytes) return ParseTwoPlaneData(data, feature);
  feature.Clear();
  // Guards the two reads below against empty or one-byte data.
  if (data.size() < kSizeBytes) return kTemplateInvalidRecord;
  const int width = data[0];
  const int height = data[1];
  // The length must match exactly, so trailing bytes are refused as well as missing ones, and both
  // planes are sure to lie inside `data`.
  if (!TemplateSizeValid(width, height) || data.size() != TemplateDataLength(width, height, purpose)) {
    return kTemplateInvalidRecord;
  }
  ReadPlanes(data.subspan(kSizeBytes), width, height, feature);
  return 0;
}

std::int32_t WriteTemplateData(const VeinFeature& feature, std::span<std::uint8_t> output,
                               BioAPI_BIR_PURPOSE purpose) {
  const std::size_t length = TemplateDataLength(feature.width, feature.height, purpose);
  // Checked before the first write, so a failure leaves the output as it was. Length 0 needs its
  // own test, since any output would be long enough for it.
  if (length == 0 || output.size() < length) return kTemplateInternalError;
  std::size_t at = 0;
  if (!IsEnroll(purpose)) {
    output[at++] = static_cast<std::uint8_t>(feature.width);
    output[at++] = static_cast<std::uint8_t>(feature.height);
  }
  const std::size_t plane_bytes = PlaneBytes(feature.width, feature.height);
  WritePlane(feature.vein, output.subspan(at, plane_bytes));
  WritePlane(feature.background, output.subspan(at + plane_bytes, plane_bytes));
  return 0;
}

// Failures found here, before a parser is called, leave `feature` unchanged; those found by the
// parser leave it zeroed.
std::int32_t LoadFeatureFromBIR(const BioAPI_BIR* record, VeinFeature* feature) {
  if (record == nullptr || feature == nullptr) return kTemplateInternalError;
  if (!IsSupportedTemplateFormat(record->Header.Format)) return kTemplateUnsupportedFormat;
  // Raw captures are not templates: this reader fills features only.
  if ((record->Header.Type & BioAPI_BIR_DATA_TYPE_PROCESSED) == 0) return kTemplateInvalidRecord;
  const auto* bytes = static_cast<const std::uint8_t*>(record->BiometricData.Data);
  if (bytes == nullptr) return kTemplateInvalidRecord;
  const VeinTemplateData data(bytes, record->BiometricData.Length);
  const std::uint16_t type = record->Header.Format.FormatType;
  // The two-plane formats have one fixed size, so the record's purpose matters for the sized
  // formats alone.
  if (type == kTwoPlaneFormat || type == kTwoPlaneIdFormat) return ParseTwoPlaneData(data, *feature);
  return ParseSizedTemplateData(data, *feature, record->Header.Purpose);
}

}  // namespace torven::imaging
