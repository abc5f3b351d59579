/*
 * Packs three evaluation levels into one code of four-bit fields and judges such codes by the
 * fields that matter to each caller. Levels run from 0 to 3, with -1 for not evaluated, and pass
 * through FieldOf when written and LevelOf when read. A separate table maps match levels to the
 * thresholds of a particular provider.
 */
#include "common/evaluation/evaluation_code.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace torven {
namespace {

constexpr uint32_t kNotEvaluated = 0xF;

// Levels outside -1 to 3 are stored as 0, which the judgements reject.
uint32_t FieldOf(EvaluationLevel level) noexcept {
  if (level == -1) return kNotEvaluated;
  if (level >= 0 && level <= 3) return static_cast<uint32_t>(level);
  return 0;
}

// Field values 4 to 14 read back as 0, so an unknown code is never taken for a good level.
EvaluationLevel LevelOf(uint32_t field) noexcept {
  if (field == kNotEvaluated) return -1;
  if (field > 3) return 0;
  return static_cast<EvaluationLevel>(field);
}

uint32_t Field1(uint32_t code) noexcept { return (code >> 8) & 0xF; }
uint32_t Field2(uint32_t code) noexcept { return (code >> 4) & 0xF; }
uint32_t Field3(uint32_t code) noexcept { return code & 0xF; }

// Both unevaluated pass; otherwise the smaller read-back level decides.
EvaluationJudgement JudgeTwoFields(uint32_t first, uint32_t second) noexcept {
  const EvaluationLevel x = LevelOf(first);
  const EvaluationLevel y = LevelOf(second);
  if (x == -1 && y == -1) return EvaluationJudgement::kPass;
  const EvaluationLevel lowest = std::min(x, y);
  // A single unevaluated field is -1 and thus the lowest, so it rejects whatever the other one
  // holds.
  if (lowest <= 0) return EvaluationJudgement::kReject;
  return lowest == 1 ? EvaluationJudgement::kWarn : EvaluationJudgement::kPass;
}

struct ThresholdRow {
  const BioAPI_UUID* bsp;
  std::array<int32_t, 5> values;
};

// The columns must stay in the order of the indices that ThresholdIndex returns.
constexpr std::array<ThresholdRow, 2> kThresholds{{
    {&kVeinBspX86Uuid, {208597, 20864, 2072, 457, 447}},
    {&kVeinBspX64Uuid, {214139, 21447, 2119, 477, 427}},
}};
constexpr size_t kDefaultRow = 1;

// The cases are the first row's own values; 2072 and any unlisted level share the middle column.
size_t ThresholdIndex(int32_t match_level) noexcept {
  switch (match_level) {
    case 447: return 4;
    case 457: return 3;
    case 20864: return 1;
    case 208597: return 0;
    default: return 2;
  }
}

}  // namespace

// For levels 2, -1 and 1 the code is 0x2F1. JudgeEvaluationCode then rejects it (2 and -1),
// FilterVerdictOfLevels2And0 warns (2 and 1), and JudgeIdentifyEvaluationCode passes it on the F.
uint32_t MakeEvaluationCode(EvaluationLevel a, EvaluationLevel b, EvaluationLevel c) noexcept {
  return FieldOf(a) << 8 | FieldOf(b) << 4 | FieldOf(c);
}

EvaluationJudgement JudgeEvaluationCode(uint32_t code) noexcept {
  return JudgeTwoFields(Field1(code), Field2(code));
}

EvaluationJudgement FilterVerdictOfLevels2And0(uint32_t code) noexcept {
  return JudgeTwoFields(Field1(code), Field3(code));
}

// Stricter than the two-field judgement: level 1 is rejected here instead of giving a warning.
EvaluationJudgement JudgeIdentifyEvaluationCode(uint32_t code) noexcept {
  const uint32_t field = Field2(code);
  const bool passes = field == kNotEvaluated || field == 2 || field == 3;
  return passes ? EvaluationJudgement::kPass : EvaluationJudgement::kReject;
}

EvaluationLevel FirstEvaluationField(uint32_t code) noexcept { return LevelOf(Field1(code)); }

EvaluationLevel GetFilterLevel0(uint32_t code) noexcept { return LevelOf(Field3(code)); }

// A UUID that is not in the table uses the second row, so level 20864 gives 21447 for an unknown
// provider.
int32_t MatchLevelToThreshold(const BioAPI_UUID& bsp_uuid, int32_t match_level) noexcept {
  const auto row = std::find_if(kThresholds.begin(), kThresholds.end(), [&](const ThresholdRow& r) {
    return std::memcmp(*r.bsp, bsp_uuid, sizeof(BioAPI_UUID)) == 0;
  });
  const ThresholdRow& chosen = row != kThresholds.end() ? *row : kThresholds[kDefaultRow];
  return chosen.values[ThresholdIndex(match_level)];
}

}  // namespace torven
