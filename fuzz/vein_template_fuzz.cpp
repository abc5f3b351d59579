// Stored templates reach the codec from files and from the network relay:
// any bytes must load as a template or be refused, never read outside the
// record, and whatever loads must survive matching, comparison and being
// written back. Byte 0 picks the format, purpose and data type; the rest is
// the record's data. Every build of the matcher's kernels this processor
// runs, and the portable one, must give the same scores, with the probe
// prepared or not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/forced_mismatch_kernel.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/template_comparison.h"
#include "veinprovider/imaging/vein_template.h"

using namespace torven::imaging;

namespace {

BioAPI_BIR RecordOf(std::uint8_t selector, std::vector<std::uint8_t>& data) {
  constexpr std::array<std::uint16_t, 5> kTypes = {kSizedFormat, kSizedIdFormat, kTwoPlaneFormat, kTwoPlaneIdFormat,
                                                   0x0103};
  BioAPI_BIR record{};
  record.Header.Format = {kTemplateFormatOwner, kTypes[selector % kTypes.size()]};
  record.Header.Purpose = static_cast<BioAPI_BIR_PURPOSE>(1 + (selector / 5) % 3);
  record.Header.Type = (selector & 0x80) != 0 ? BioAPI_BIR_DATA_TYPE_INTERMEDIATE : BioAPI_BIR_DATA_TYPE_PROCESSED;
  // An empty vector has no buffer: the record then has no data at all.
  record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.empty() ? nullptr : data.data()};
  return record;
}

// A fixed enrolment template to compare against: stripes of vein and background.
BioAPI_BIR Enrolled(std::vector<std::uint8_t>& data) {
  VeinFeature feature;
  feature.width = 64;
  feature.height = 32;
  for (std::size_t i = 0; i < 64; ++i) {
    feature.vein[i] = i % 3 == 0 ? 0x0F0F0F0Fu : 0;
    feature.background[i] = i % 3 == 1 ? 0xF0F0F0F0u : 0;
  }
  data.resize(kEnrollTemplateBytes);
  (void)WriteTemplateData(feature, data, BioAPI_PURPOSE_ENROLL);
  BioAPI_BIR record{};
  record.Header.Format = {kTemplateFormatOwner, kSizedFormat};
  record.Header.Purpose = BioAPI_PURPOSE_ENROLL;
  record.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
  record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.data()};
  return record;
}

// The score of `probe` against `reference` with every kernel build; traps
// when two builds, or a prepared and a plain probe, disagree.
void ExpectKernelsAgree(const VeinFeature& probe, const VeinFeature& reference) {
  std::optional<int> agreed;
  for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
    const ScopedMismatchKernel forced(kernel);
    const int score = MatchVeinFeatures(probe.vein, probe.background, probe.width, probe.height, reference.vein,
                                        reference.background, reference.width, reference.height);
    MatchProbe prepared;
    const int prepared_score =
        PrepareMatchProbe(probe.vein, probe.background, probe.width, probe.height, prepared) == 0
            ? MatchVeinFeatures(prepared, reference.vein, reference.background, reference.width, reference.height)
            : kBadArguments;
    if (prepared_score != score || (agreed && *agreed != score)) __builtin_trap();
    agreed = score;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // Exactly the record's bytes, so that any read past them is caught.
  std::vector<std::uint8_t> data(bytes + 1, bytes + size);
  const BioAPI_BIR record = RecordOf(bytes[0], data);
  VeinFeature feature;
  if (LoadFeatureFromBIR(&record, &feature) != 0) return 0;

  std::vector<std::uint8_t> enrolled_data;
  const BioAPI_BIR enrolled = Enrolled(enrolled_data);
  ComparisonResult result;
  (void)CompareTemplates(&record, &enrolled, 2119, true, result);
  (void)CompareTemplates(&enrolled, &record, 2119, true, result);
  VeinFeature enrolled_feature;
  if (LoadFeatureFromBIR(&enrolled, &enrolled_feature) != 0) __builtin_trap();
  ExpectKernelsAgree(feature, feature);
  ExpectKernelsAgree(feature, enrolled_feature);

  std::vector<std::uint8_t> written(TemplateDataLength(feature.width, feature.height, record.Header.Purpose));
  if (!written.empty()) (void)WriteTemplateData(feature, written, record.Header.Purpose);
  return 0;
}
