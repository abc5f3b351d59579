// Template comparison: a verification answer for a pair of template records
// (the decision at a requested false-match rate, the rate the score
// reaches, and evaluation classes), and the choice of the best of three
// enrolment captures.
//
// A score of 0 never matches: only a copy of the stored template itself
// gives it, so it marks a replayed template rather than a finger.
#pragma once

#include <array>
#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/vein_template.h"

namespace torven::imaging {

// Evaluation classes: structure classes 0..3 (pattern_structure.h) and the
// margin class 0..3 (score_fmr_table.h); higher means clearer.
struct ComparisonResult {
  bool match = false;
  std::int32_t achieved_fmr = 0;
  int reference_class = 0;
  int probe_class = 0;
  int margin_class = 0;
};

// Compares a VERIFY or IDENTIFY probe record with an ENROLL reference
// record (the records stay the caller's). A probe matches when its score is
// not 0 and ScoreToFmrTable[score] <= fmr_threshold. With `evaluate` the
// three classes are filled too. Returns 0, 0x0100010B for a negative
// threshold, or the error of loading a record (0x01000101, 0x01000113,
// 0x0100010F); with `evaluate`, 0x01000102 when the structure class runs
// out of memory and 0x01000101 when a pattern has no structure.
std::int32_t CompareTemplates(const BioAPI_BIR* probe, const BioAPI_BIR* reference, std::int32_t fmr_threshold,
                              bool evaluate, ComparisonResult& result);

// A probe record loaded once for many comparisons (an identification):
// its pattern, made ready for matching, and its structure class when
// loaded for evaluation. What
// went wrong loading it is kept, so that each comparison still reports its
// errors in CompareTemplates' order.
struct LoadedProbe {
  VeinFeature feature;
  MatchProbe matching;  // unprepared when the pattern's size is not a probe's
  std::int32_t load_error = 0;
  bool evaluated = false;
  int structure_class = 0;  // with `evaluated`; negative: the class's failure
};

// Loads `probe` (the record stays the caller's); with `evaluate` its
// structure class too.
void LoadProbe(const BioAPI_BIR* probe, bool evaluate, LoadedProbe& loaded);

// CompareTemplates of a loaded probe: the same result and errors as with
// its record. `evaluate` needs a probe loaded with it.
std::int32_t CompareWithProbe(const LoadedProbe& probe, const BioAPI_BIR* reference, std::int32_t fmr_threshold,
                              bool evaluate, ComparisonResult& result);

inline constexpr int kDefaultEnrollThreshold = 2678;

struct EnrollmentChoice {
  int index = -1;  // 0..2, or -1: the enrolment is refused
  int structure_class = 0;
  int margin_class = 0;
};

// Picks the enrolment capture that the other two agree with best: each
// capture's companion (VERIFY) template is scored against the others'
// ENROLL templates. Refused (-1) when a record does not load or when both
// other captures score above `enroll_threshold` (0..10000) against the
// choice; with `evaluate` also when a class cannot be given.
EnrollmentChoice SelectEnrollTemplate(const std::array<const BioAPI_BIR*, 3>& enroll,
                                      const std::array<const BioAPI_BIR*, 3>& companion, int enroll_threshold,
                                      bool evaluate);

}  // namespace torven::imaging
