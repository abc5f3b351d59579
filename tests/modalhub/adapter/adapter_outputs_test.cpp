/*
 * Hand-built BioAPI output blocks and candidate arrays go through the adapter's readers, which
 * turn them into plain values or refuse them. Evaluation output that is too short still gives a
 * result with fixed values, while handle pairs and candidates are refused outright.
 */
#include "modalhub/VeinModality/adapter/adapter_outputs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace torven::vein {
namespace {

// The result points into the vector, so the vector must outlive it and keep its size. An empty one
// gives length 0 with a null pointer.
BioAPI_DATA Data(std::vector<uint8_t>& bytes) {
  return {static_cast<uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

TEST(AdapterOutputsTest, EvaluationOutputReadsSignedLevels) {
  // The first three bytes become hex digits: 3 stays 3, 0xFF is -1 and gives F, and 7 gives 0,
  // hence 0x3F0. The fourth is signed too, so 0xFE reads as -2.
  std::vector<uint8_t> full{3, 0xFF, 7, 0xFE};
  const EvaluationResult result = ReadEvaluationOutput(Data(full));
  EXPECT_EQ(result.code, 0x3F0u);
  EXPECT_EQ(result.exclusions, -2);
}

TEST(AdapterOutputsTest, ShortEvaluationOutputCountsAsNothingEvaluated) {
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3}}) {
    const EvaluationResult result = ReadEvaluationOutput(Data(bytes));
    EXPECT_EQ(result.code, 0xFFFu);
    EXPECT_EQ(result.exclusions, -1);
  }
  // A length without data is no output either.
  EXPECT_EQ(ReadEvaluationOutput(BioAPI_DATA{4, nullptr}).code, 0xFFFu);
}

TEST(AdapterOutputsTest, EnrollPairOutputNeedsBothHandles) {
  std::vector<uint8_t> bytes{1, 0, 0, 0, 0x02, 0x01, 0, 0, 9, 9, 9, 9};
  const auto handles = ReadEnrollPairOutput(Data(bytes));
  ASSERT_TRUE(handles);
  EXPECT_EQ(handles->enroll, 1u);
  EXPECT_EQ(handles->auth, 0x102u);
  // Seven bytes hold the first handle but only three of the second's four.
  bytes.resize(7);
  EXPECT_FALSE(ReadEnrollPairOutput(Data(bytes)));
}

TEST(AdapterOutputsTest, CandidatesSelectPopulationItemsInOrder) {
  uint32_t two = 2, zero = 0;
  BioAPI_CANDIDATE candidates[2]{};
  candidates[0].Type = BioAPI_ARRAY_TYPE;
  candidates[0].BIR.BIRInArray = &two;
  candidates[1].Type = BioAPI_ARRAY_TYPE;
  candidates[1].BIR.BIRInArray = &zero;
  EXPECT_EQ(ReadCandidateIndexes(candidates, 2, 2, 3), (std::vector<uint32_t>{2, 0}));
  // No candidates is a valid empty answer, distinct from a refusal.
  EXPECT_EQ(ReadCandidateIndexes(nullptr, 0, 1, 0), std::vector<uint32_t>{});
}

TEST(AdapterOutputsTest, CandidatesOutsideWhatWasAskedAreRefused) {
  uint32_t index = 1;
  BioAPI_UUID record{};
  BioAPI_CANDIDATE candidate{};
  candidate.Type = BioAPI_ARRAY_TYPE;
  candidate.BIR.BIRInArray = &index;
  EXPECT_FALSE(ReadCandidateIndexes(&candidate, 1, 0, 3)) << "more results than asked for";
  EXPECT_FALSE(ReadCandidateIndexes(&candidate, 1, 1, 1)) << "index past the members";
  EXPECT_FALSE(ReadCandidateIndexes(nullptr, 1, 1, 3)) << "count without an array";
  candidate.BIR.BIRInArray = nullptr;
  EXPECT_FALSE(ReadCandidateIndexes(&candidate, 1, 1, 3)) << "no index";
  candidate.Type = BioAPI_DB_TYPE;
  candidate.BIR.BIRInDataBase = &record;
  EXPECT_FALSE(ReadCandidateIndexes(&candidate, 1, 1, 3)) << "database record";
}

}  // namespace
}  // namespace torven::vein
