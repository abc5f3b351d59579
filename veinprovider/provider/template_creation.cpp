/*
 * Turns a captured image pair into a template record. The pair is copied into wiped memory, the
 * first image is reduced to a vein pattern with its finger edges, and the placement gate judges
 * both images together with that pattern. Only an accepted pattern is packed into planes,
 * serialised and stored in the session. Two purposes travel side by side: the record's own goes to
 * the gate and the new header, while a layout purpose decides cropping and serialisation. A
 * failure before the final store leaves the session unchanged.
 */
#include "veinprovider/provider/template_creation.h"

#include <cstring>
#include <memory>
#include <span>

#include "common/secure_buffer/secure_buffer.h"
#include "veinprovider/imaging/pattern_planes.h"
#include "veinprovider/imaging/vein_pattern.h"
#include "veinprovider/imaging/vein_template.h"
#include "veinprovider/imaging/wiped_array.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/placement_gate.h"
#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {
namespace {

using imaging::kImageBytes;
using imaging::kImageWidth;
using PatternBuffer = imaging::WipedArray<imaging::kPatternBufferBytes>;
using EdgeArray = std::array<std::int32_t, kImageWidth>;

// The pattern of the vein image, cut to the central 64 columns for an
// enrolment template (and for every template of a two-plane format), with
// the finger edges its extraction traced.
struct ExtractedPattern {
  // Only the first width * height bytes belong to the pattern, and WriteTemplate packs just those.
  PatternBuffer pixels;
  int width = 0;
  int height = 0;
  // One entry per column of the full image. Cropping does not touch the edges, so after a crop
  // their column numbers no longer match those of the pixels.
  EdgeArray upper{};
  EdgeArray lower{};
};

// On false the pattern may be partly filled and must not be used.
bool Extract(std::span<const std::uint8_t> vein_image, BioAPI_BIR_PURPOSE purpose, ExtractedPattern& pattern) {
  const auto workspace = imaging::ExtractionWorkspace::Create();
  if (workspace == nullptr) return false;
  if (imaging::ExtractVeinPattern(vein_image, kImageWidth, imaging::kImageHeight, pattern.pixels.bytes, pattern.width,
                                  pattern.height, *workspace) != 0 ||
      imaging::CopyEdgeArrays(*workspace, kImageWidth, pattern.upper, pattern.lower, {}, {}) != 0) {
    return false;
  }
  if (purpose != BioAPI_PURPOSE_ENROLL) return true;
  // The crop writes its result to pattern.pixels, so it reads from this copy to keep source and
  // destination apart.
  PatternBuffer whole;
  whole.bytes = pattern.pixels.bytes;
  return imaging::CropCentre64(whole.bytes, pattern.width, pattern.height, pattern.pixels.bytes, pattern.width,
                               pattern.height) == 0;
}

// The template data of the pattern, in the sized layout of the purpose.
BioAPI_RETURN WriteTemplate(const ExtractedPattern& pattern, BioAPI_BIR_PURPOSE purpose, CSecureBuffer& data) {
  imaging::VeinFeature feature;
  if (imaging::PackPatternPlanes(std::span(pattern.pixels.bytes).first(std::size_t(pattern.width) * pattern.height),
                                 pattern.width, pattern.height, feature.vein, feature.background, feature.width,
                                 feature.height) != 0) {
    return kBspInternalError;
  }
  const std::size_t length = imaging::TemplateDataLength(feature.width, feature.height, purpose);
  if (length == 0) return kBspInternalError;
  data = CSecureBuffer(length);
  // A size other than the one asked for counts as a failed allocation, and is caught before
  // anything is written to the buffer.
  if (data.size() != length) return kBspMemoryError;
  return imaging::WriteTemplateData(feature, {data.data(), data.size()}, purpose) == 0 ? BioAPI_OK
                                                                                      : kBspInternalError;
}

// The purpose whose layout the template's data takes: the two-plane
// formats (the x86 build's only ones) hold 64 x 32 planes without size
// bytes whatever the purpose, as their readers expect.
BioAPI_BIR_PURPOSE LayoutPurpose(const BioAPI_BIR_HEADER& capture) {
  const std::uint16_t type = capture.Format.FormatType;
  return type == imaging::kTwoPlaneFormat || type == imaging::kTwoPlaneIdFormat ? BioAPI_PURPOSE_ENROLL
                                                                                 : capture.Purpose;
}

}  // namespace

BioAPI_RETURN CreateTemplateFromCapture(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_BIR& capture,
                                        BioAPI_BIR_HANDLE& new_template) {
  // The length must match exactly, because the copy and both spans below rely on it: 244 * 142 =
  // 34648 bytes per image, 69296 for two, so the second image starts at byte 34648.
  if (capture.BiometricData.Length != kCapturePairBytes || capture.BiometricData.Data == nullptr) {
    return kBspInvalidBir;
  }
  const auto pair = std::make_unique<imaging::WipedArray<kCapturePairBytes>>();
  std::memcpy(pair->bytes.data(), capture.BiometricData.Data, kCapturePairBytes);
  const std::span<const std::uint8_t> first = std::span(pair->bytes).first(kImageBytes);
  const std::span<const std::uint8_t> second = std::span(pair->bytes).subspan(kImageBytes, kImageBytes);

  const BioAPI_BIR_PURPOSE purpose = capture.Header.Purpose;
  // For a verification capture in a two-plane format, layout becomes enrolment and the pattern is
  // cut to 64 columns, yet the gate and the new header still get verification.
  const BioAPI_BIR_PURPOSE layout = LayoutPurpose(capture.Header);
  const auto pattern = std::make_unique<ExtractedPattern>();
  if (!Extract(first, layout, *pattern)) return kBspInternalError;
  // The gate needs the edges and the pattern, so it can only run after the extraction.
  if (const BioAPI_RETURN gate =
          PlacementGate(CapturePair{first, second, pattern->upper, pattern->lower},
                        PatternImage{pattern->pixels.bytes, pattern->width, pattern->height}, purpose);
      gate != BioAPI_OK) {
    return gate;
  }
  CSecureBuffer data;
  if (const BioAPI_RETURN written = WriteTemplate(*pattern, layout, data); written != BioAPI_OK) return written;

  OwnedBir record;
  FillBirHeader(record.get().Header, BioAPI_BIR_DATA_TYPE_PROCESSED, purpose, &capture.Header.Format);
  if (!AttachBirData(record.get(), {data.data(), data.size()})) return kBspInternalError;
  return sessions.StoreRecord(attach_handle, record.get(), new_template);
}

}  // namespace torven::veinprovider
