/*
 * Loads template records into features, scores pairs of them and turns a score into a decision
 * through the false-match rate listed for it. A single comparison is a probe load followed by a
 * comparison of the loaded probe, so one-off and repeated comparisons take the same path and
 * report errors in the same order. The enrolment choice takes its own route: it loads six records,
 * scores them across captures and judges the raw scores without the rate table.
 */
#include "veinprovider/imaging/template_comparison.h"

#include <algorithm>

#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/pattern_structure.h"
#include "veinprovider/imaging/score_fmr_table.h"
#include "veinprovider/imaging/vein_template.h"

namespace torven::imaging {
namespace {

// The security levels' thresholds lie in this range; the margin class
// measures against the score their rate stands for.
constexpr std::int32_t kLowestLevelFmr = 427;
constexpr std::int32_t kHighestLevelFmr = 214139;

int Match(const VeinFeature& probe, const VeinFeature& reference) {
  return MatchVeinFeatures(probe.vein, probe.background, probe.width, probe.height, reference.vein,
                           reference.background, reference.width, reference.height);
}

int StructureClass(const VeinFeature& feature) {
  SegmentStats stats;
  return ClassifyPatternStructure(feature.vein, feature.background, feature.width, feature.height, stats);
}

// Every comparison of a loaded probe is scored here.
int Score(const LoadedProbe& probe, const VeinFeature& reference) {
  return MatchVeinFeatures(probe.matching, reference.vein, reference.background, reference.width, reference.height);
}

// Expects a negative class: whatever is not the memory failure becomes the internal error.
std::int32_t StructureError(int structure_class) {
  return structure_class == kStructureNoMemory ? kTemplateMemoryError : kTemplateInternalError;
}

}  // namespace

// A failed load is stored rather than returned. The result of the preparation is dropped, so a
// pattern of another size than a probe's sets no load error here.
void LoadProbe(const BioAPI_BIR* probe_record, bool evaluate, LoadedProbe& loaded) {
  loaded.load_error = LoadFeatureFromBIR(probe_record, &loaded.feature);
  if (loaded.load_error == 0) {
    const VeinFeature& feature = loaded.feature;
    (void)PrepareMatchProbe(feature.vein, feature.background, feature.width, feature.height, loaded.matching);
  }
  // Set only after a successful load, so the structure class is never taken from a feature that
  // failed to load.
  loaded.evaluated = evaluate && loaded.load_error == 0;
  loaded.structure_class = loaded.evaluated ? StructureClass(loaded.feature) : 0;
}

std::int32_t CompareWithProbe(const LoadedProbe& probe, const BioAPI_BIR* reference_record,
                              std::int32_t fmr_threshold, bool evaluate, ComparisonResult& result) {
  // A negative threshold would accept any finger.
  if (fmr_threshold < 0) return kTemplateInvalidData;
  // The stored load error comes before the reference is touched, so with two bad records the
  // probe's error is the one reported.
  if (probe.load_error != 0) return probe.load_error;
  if (evaluate && !probe.evaluated) return kTemplateInternalError;
  VeinFeature reference;
  if (const std::int32_t error = LoadFeatureFromBIR(reference_record, &reference); error != 0) return error;
  // Filled locally and copied out on success, so an error leaves the caller's result as it was.
  ComparisonResult out;
  if (evaluate) {
    out.probe_class = probe.structure_class;
    // The class was worked out at load time, but its failure is reported only here, after the
    // reference has loaded.
    if (out.probe_class < 0) return StructureError(out.probe_class);
    out.reference_class = StructureClass(reference);
    if (out.reference_class < 0) return StructureError(out.reference_class);
  }
  const int score = Score(probe, reference);
  // Must precede the table lookup below, which uses the score as an index.
  if (score < 0) return kTemplateInvalidRecord;
  if (evaluate && score != 0) {
    // A threshold of 100 is measured as 427 and one of 1000000 as 214139. Only the margin class
    // sees the clamped value; the decision below uses the threshold as given.
    const std::int32_t level = std::clamp(fmr_threshold, kLowestLevelFmr, kHighestLevelFmr);
    const int threshold_score = FindRunStart(level, ScoreToFmrTable, 0, kMaxScore);
    // A negative class counts as 0 here, whereas the enrolment choice refuses on it.
    out.margin_class = std::max(0, ClassifyScoreMargin(score, threshold_score));
  }
  out.achieved_fmr = ScoreToFmrTable[static_cast<std::size_t>(score)];
  // The bound is inclusive: a rate equal to the threshold still matches.
  out.match = score != 0 && out.achieved_fmr <= fmr_threshold;
  result = out;
  return 0;
}

std::int32_t CompareTemplates(const BioAPI_BIR* probe_record, const BioAPI_BIR* reference_record,
                              std::int32_t fmr_threshold, bool evaluate, ComparisonResult& result) {
  LoadedProbe probe;
  LoadProbe(probe_record, evaluate, probe);
  return CompareWithProbe(probe, reference_record, fmr_threshold, evaluate, result);
}

EnrollmentChoice SelectEnrollTemplate(const std::array<const BioAPI_BIR*, 3>& enroll_records,
                                      const std::array<const BioAPI_BIR*, 3>& companion_records,
                                      int enroll_threshold, bool evaluate) {
  std::array<VeinFeature, 3> enroll, companion;
  for (std::size_t i = 0; i < 3; ++i) {
    if (LoadFeatureFromBIR(enroll_records[i], &enroll[i]) != 0 ||
        LoadFeatureFromBIR(companion_records[i], &companion[i]) != 0) {
      return {};
    }
  }
  // score[i][j] holds companion i against enrolment template j. The diagonal stays 0 and is
  // skipped everywhere, as a capture is not compared with itself.
  std::array<std::array<int, 3>, 3> score{};
  std::array<std::array<float, 3>, 3> fraction{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (i == j) continue;
      score[i][j] = Match(companion[i], enroll[j]);
      if (score[i][j] < 0) return {};
      fraction[i][j] = static_cast<float>(score[i][j]) / 10000.0f;
    }
  }
  // How far the other two captures lie from each one; the nearest wins,
  // ties keep the lower index.
  std::array<float, 3> distance{};
  // Sums the squares down column j: scores of 1000 and 2000 against template j become 0.1 and 0.2
  // and give a distance of 0.05.
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (i != j) distance[j] += fraction[i][j] * fraction[i][j];
    }
  }
  std::size_t chosen = distance[0] > distance[1] ? 1 : 0;
  if (distance[chosen] > distance[2]) chosen = 2;

  // Brings the threshold to the scale of the fractions: 2678 becomes about 0.2678.
  const float limit = static_cast<float>(enroll_threshold * 0.0001);
  int disagreeing = 0;
  // Starts at the highest class, so the minimum over the two other captures is the weaker margin.
  int margin = 3;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i == chosen) continue;
    if (fraction[i][chosen] > limit) ++disagreeing;
    margin = std::min(margin, ClassifyScoreMargin(score[i][chosen], enroll_threshold));
  }
  // One disagreeing capture is tolerated; two means that no other capture supports the choice.
  if (disagreeing == 2) return {};
  EnrollmentChoice choice;
  choice.index = static_cast<int>(chosen);
  if (evaluate) {
    choice.margin_class = margin;
    choice.structure_class = StructureClass(enroll[chosen]);
    if (choice.margin_class < 0 || choice.structure_class < 0) return {};
  }
  return choice;
}

}  // namespace torven::imaging
