// PlacementGate: the image quality gate every capture passes before it
// becomes a template. It judges the placement of the finger from ten window
// values of the capture pair, two outline checks that tell a finger replica
// (optional, "extended") and three balance values of the vein pattern.
//
// The limit set and the extended flag are chosen per call and passed along,
// and every measurement works in its own workspace, so two sensors (or a
// Process during a capture) never share state.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"
#include "veinprovider/imaging/aligned_windows.h"

namespace torven::veinprovider {

inline constexpr BioAPI_RETURN kGateRejected = 0x501;

// A value passes when low <= value < high.
struct GateRange {
  std::int32_t low;
  std::int32_t high;
};
inline constexpr int kBalanceValues = 3;
struct GateLimits {
  std::array<GateRange, imaging::kAlignedWindowValues> windows;
  std::array<GateRange, kBalanceValues> balance;
};

inline constexpr GateLimits kNormalLimits{
    {{{50, 130}, {0, 1300}, {50, 180}, {20, 4500}, {0, 2800},
      {0, 0x7FFFFFFF}, {0, 280}, {55, 155}, {50, 3500}, {0, 1200}}},
    {{{400, 800}, {2300, 4700}, {0, 8000}}}};
inline constexpr GateLimits kTightLimits{
    {{{58, 127}, {0, 1200}, {60, 173}, {26, 4285}, {0, 2798},
      {0, 0x7FFFFFFF}, {0, 274}, {62, 151}, {60, 3279}, {0, 1107}}},
    {{{424, 746}, {2424, 4612}, {27, 6281}}}};

struct GateChoice {
  const GateLimits* limits = &kNormalLimits;
  bool extended = false;
};

// Tight limits when FOTightCheck is 1, or 2 for an enrolment capture;
// extended checks when FOExtendCheck is nonzero, but 2 only for enrolment.
GateChoice ChooseGate(std::uint32_t fo_tight_check, std::uint32_t fo_extend_check, BioAPI_BIR_PURPOSE purpose);

// What the gate looks at. The outline results are those of AnalyseOutline
// (second image) and CheckFingerEdges (first image); they are only
// measured, and only read, with extended checks on.
struct PlacementMeasures {
  std::array<std::int32_t, imaging::kAlignedWindowValues> windows{};
  int outline = 1;
  int finger_edges = 1;
  std::array<std::int32_t, kBalanceValues> balance{};
};

// 0 to accept, 0x501 to reject.
BioAPI_RETURN JudgePlacement(const PlacementMeasures& measures, const GateChoice& choice);

// Measures a capture pair (244 x 142 each) with the finger edges of its
// pattern extraction and its pattern, and judges it. Accepts everything
// before the provider's settings are loaded. A measurement that cannot be
// taken rejects.
struct CapturePair {
  std::span<const std::uint8_t> first;
  std::span<const std::uint8_t> second;
  std::span<const std::int32_t> upper_edge;
  std::span<const std::int32_t> lower_edge;
};
struct PatternImage {
  std::span<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};
BioAPI_RETURN PlacementGate(const CapturePair& pair, const PatternImage& pattern, BioAPI_BIR_PURPOSE purpose);

}  // namespace torven::veinprovider
