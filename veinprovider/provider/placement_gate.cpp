/*
 * Decides whether a capture is good enough by measuring its two images and its vein pattern and
 * comparing the numbers with ranges. ChooseGate runs first, because Measure needs the extended
 * flag to know whether to run the outline checks, and JudgePlacement needs both the flag and the
 * limits. Judging starts only once the measuring has succeeded, and a rejection is the same code
 * whichever value failed.
 */
#include "veinprovider/provider/placement_gate.h"

#include "veinprovider/imaging/edge_line_fit.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/finger_border_check.h"
#include "veinprovider/imaging/outline_analysis.h"
#include "veinprovider/imaging/pattern_balance.h"
#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kAlways = 1;
constexpr std::uint32_t kEnrolmentOnly = 2;

template <std::size_t N>
bool AllWithin(const std::array<std::int32_t, N>& values, const std::array<GateRange, N>& ranges) {
  for (std::size_t i = 0; i < N; ++i) {
    // Values and ranges are paired by position, and the upper bound is exclusive: for {50, 130},
    // 129 passes and 130 fails.
    if (values[i] < ranges[i].low || values[i] >= ranges[i].high) return false;
  }
  return true;
}

bool Measure(const CapturePair& pair, const PatternImage& pattern, bool extended, PlacementMeasures& measures) {
  if (imaging::MeasureAlignedWindows(pair.first, pair.second, imaging::kImageWidth, imaging::kImageHeight,
                                     pair.upper_edge, pair.lower_edge, measures.windows) < 0) {
    return false;
  }
  // When this is skipped, both results keep their initial 1, which counts as passed.
  if (extended) {
    imaging::OutlineResult outline;
    measures.outline = imaging::AnalyseOutline(pair.second, outline);
    imaging::EdgeResult edges;
    imaging::HoughAccumulator accumulator;
    measures.finger_edges = imaging::CheckFingerEdges(pair.first, edges, accumulator);
  }
  imaging::PatternBalance balance;
  if (imaging::MeasurePatternBalance(pattern.pixels, pattern.width, pattern.height, balance) < 0) return false;
  // The order must match the balance ranges in GateLimits: under the normal limits the first value
  // must be 400 to 799 and the second 2300 to 4699.
  measures.balance = {balance.vein_count, balance.undecided_share, balance.gap_measure};
  return true;
}

}  // namespace

GateChoice ChooseGate(std::uint32_t fo_tight_check, std::uint32_t fo_extend_check, BioAPI_BIR_PURPOSE purpose) {
  const bool enrolment = purpose == BioAPI_PURPOSE_ENROLL;
  const bool tight = fo_tight_check == kAlways || (fo_tight_check == kEnrolmentOnly && enrolment);
  // Unlisted modes differ between the two settings: 3 turns the extended checks on for every
  // purpose, but leaves the limits normal.
  const bool extended = fo_extend_check != 0 && !(fo_extend_check == kEnrolmentOnly && !enrolment);
  return GateChoice{tight ? &kTightLimits : &kNormalLimits, extended};
}

BioAPI_RETURN JudgePlacement(const PlacementMeasures& measures, const GateChoice& choice) {
  if (!AllWithin(measures.windows, choice.limits->windows)) return kGateRejected;
  if (choice.extended && (measures.outline == 0 || measures.finger_edges == 0)) return kGateRejected;
  if (!AllWithin(measures.balance, choice.limits->balance)) return kGateRejected;
  return BioAPI_OK;
}

BioAPI_RETURN PlacementGate(const CapturePair& pair, const PatternImage& pattern, BioAPI_BIR_PURPOSE purpose) {
  if (!SettingsLoaded()) return BioAPI_OK;
  const GateChoice choice = ChooseGate(FOTightCheck(), FOExtendCheck(), purpose);
  PlacementMeasures measures;
  if (!Measure(pair, pattern, choice.extended, measures)) return kGateRejected;
  return JudgePlacement(measures, choice);
}

}  // namespace torven::veinprovider
