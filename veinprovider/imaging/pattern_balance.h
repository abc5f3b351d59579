// Pattern balance: how many vein pixels the central 64 columns of a pattern
// hold, what share of the decided-or-not pixels is undecided, and how large
// the vertical gaps between veins are. The image quality gate compares the
// three numbers with its limits.
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

struct PatternBalance {
  int vein_count = 0;
  int undecided_share = 0;  // x 10000
  int gap_measure = 0;      // at most 10000
};

// Measures a width x height pattern (1..4096 each). Returns 3 (the number of
// values), or -1 (record untouched) for a bad size or a short pattern.
int MeasurePatternBalance(std::span<const std::uint8_t> pattern, int width, int height, PatternBalance& balance);

}  // namespace torven::imaging
