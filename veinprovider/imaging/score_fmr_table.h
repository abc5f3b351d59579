// From mismatch score to false-match rate: ScoreToFmrTable gives, for each
// score 0..10000, the rate at which different fingers reach it, in BioAPI
// units (0x7FFFFFFF = probability 1). It is non-decreasing: linear (about
// 0.16 per score step) up to score 3050, then a steep S-shaped rise that
// reaches 0x7FFFFFFF at score 6282. The rows the provider's callers rely on
// are pinned; the values between them are interpolated so that each
// caller's threshold keeps its highest matching score.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torven::imaging {

inline constexpr int kMaxScore = 10000;
inline constexpr std::int32_t kFmrCertain = 0x7FFFFFFF;

using FmrTable = std::array<std::int32_t, kMaxScore + 1>;
extern const FmrTable ScoreToFmrTable;

// Binary search for `value` over table[first..last] (sorted); lands on the
// first index of the run of equal entries where the search ends, so the
// result can sit just below or just above a value not in the table.
// Requires 0 <= first <= last < table.size().
int FindRunStart(std::int32_t value, std::span<const std::int32_t> table, int first, int last);

// How clearly a score lies below a threshold score (both 0..10000): -1 for
// values out of range or a threshold at or below 2459, 0 when the score is
// not below the threshold, then 1..3 for ever clearer matches.
int ClassifyScoreMargin(int score, int threshold);

}  // namespace torven::imaging
