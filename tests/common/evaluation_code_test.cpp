/*
 * Checks evaluation codes, which pack three levels into one hex digit each, and the verdicts read
 * from them. Field one is the highest digit (bits 8 to 11) and field three the lowest; F stands
 * for not evaluated, and digits above 3 read as 0. Each verdict function looks at its own choice
 * of fields, so the tables also vary the digits it must ignore. The last test covers the separate
 * mapping from match levels to thresholds.
 */
#include "common/evaluation/evaluation_code.h"

#include <gtest/gtest.h>

namespace torven {
namespace {

using J = EvaluationJudgement;

TEST(EvaluationCodeTest, MakeEvaluationCodeMapsEachLevelToItsField) {
  EXPECT_EQ(MakeEvaluationCode(-1, -1, -1), 0xFFFu);
  EXPECT_EQ(MakeEvaluationCode(3, 2, 1), 0x321u);
  // Levels outside -1 to 3 are stored as 0, here 5 and -2, while -1 becomes F.
  EXPECT_EQ(MakeEvaluationCode(5, 0, -2), 0x000u);
  EXPECT_EQ(MakeEvaluationCode(0, -1, 127), 0x0F0u);
}

TEST(EvaluationCodeTest, JudgeEvaluationCodeLooksAtFieldsOneAndTwo) {
  const struct {
    uint32_t code;
    J expected;
  } cases[] = {
      {0xFFF, J::kPass},    // neither evaluated
      {0xF3F, J::kReject},  // one evaluated, the other not
      {0x31F, J::kWarn},    {0x22F, J::kPass}, {0x20F, J::kReject},
      {0x50F, J::kReject},  // 5 reads as 0
      {0x330, J::kPass},    // field 3 is not looked at
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeEvaluationCode(c.code), c.expected) << std::hex << c.code;
}

TEST(EvaluationCodeTest, FilterVerdictOfLevels2And0LooksAtFieldsOneAndThree) {
  const struct {
    uint32_t code;
    J expected;
  } cases[] = {
      {0xFFF, J::kPass},    // neither evaluated
      {0xF0F, J::kPass},    // field 2 is not looked at
      {0x1F3, J::kWarn},    {0x303, J::kPass},   {0x3F0, J::kReject},
      {0xFF1, J::kReject},  // one evaluated, the other not
      {0x282, J::kPass},    {0x9F2, J::kReject},  // 9 reads as 0
  };
  for (const auto& c : cases) EXPECT_EQ(FilterVerdictOfLevels2And0(c.code), c.expected) << std::hex << c.code;
}

TEST(EvaluationCodeTest, JudgeIdentifyEvaluationCodeLooksAtFieldTwoAlone) {
  const struct {
    uint32_t code;
    J expected;
  } cases[] = {{0x0F0, J::kPass}, {0x010, J::kReject}, {0x030, J::kPass}, {0x050, J::kReject},
               {0x020, J::kPass}, {0xF00, J::kReject}, {0x31F, J::kReject}};
  // Here 2 and 3 pass while 0, 1 and 5 are rejected. 0x31F is rejected for its middle 1, although
  // field one holds 3.
  for (const auto& c : cases) EXPECT_EQ(JudgeIdentifyEvaluationCode(c.code), c.expected) << std::hex << c.code;
}

TEST(EvaluationCodeTest, FirstEvaluationFieldReadsBitsEightToEleven) {
  EXPECT_EQ(FirstEvaluationField(0xFFF), -1);
  EXPECT_EQ(FirstEvaluationField(0x3FF), 3);
  EXPECT_EQ(FirstEvaluationField(0x9FF), 0);
  // Bits above the field are masked off, so only the 2 counts.
  EXPECT_EQ(FirstEvaluationField(0xFFFFF2FF), 2);
}

// A level that is not in the row falls back to a default: 12345 and 0 give 2119 for the x64 UUID,
// and 0 gives 2072 for the x86 one. A UUID that matches neither gets 427 for level 447, as x64
// does, where x86 gives 447.
TEST(EvaluationCodeTest, MatchLevelToThresholdPicksTheBspsRow) {
  constexpr BioAPI_UUID kOther{1, 2, 3};
  const struct {
    const BioAPI_UUID* bsp;
    int32_t level;
    int32_t threshold;
  } cases[] = {
      {&kVeinBspX64Uuid, 208597, 214139}, {&kVeinBspX64Uuid, 20864, 21447}, {&kVeinBspX64Uuid, 2072, 2119},
      {&kVeinBspX64Uuid, 457, 477},       {&kVeinBspX64Uuid, 447, 427},     {&kVeinBspX64Uuid, 12345, 2119},
      {&kVeinBspX64Uuid, 0, 2119},        {&kVeinBspX86Uuid, 447, 447},     {&kVeinBspX86Uuid, 0, 2072},
      {&kOther, 447, 427},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchLevelToThreshold(*c.bsp, c.level), c.threshold) << c.level;
}

}  // namespace
}  // namespace torven
