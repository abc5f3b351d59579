// Verification and identification of processed records of simulated
// fingers: decisions, purpose rules, candidate order and limits, members
// that cannot be compared, cancel, and concealment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "tests/veinprovider/provider/provider_work_fixture.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/matching.h"

namespace torven::veinprovider::testing {
namespace {

// The FMR threshold these identifications and verifications ask for. A lower rate is a better
// match, so a match achieves 2119 or less and a miss more than that.
constexpr BioAPI_FMR kLevelThree = 2119;

class MatchingTest : public ProviderWorkTest {
 protected:
  // Runs one verification on two stored records named by handle. The return value is only the
  // call's code: a miss also returns BioAPI_OK, and the decision is in outcome.result.
  BioAPI_RETURN Verify(BioAPI_BIR_HANDLE probe, BioAPI_BIR_HANDLE reference, MatchOutcome& outcome) {
    const BioAPI_INPUT_BIR p = ByHandle(probe);
    const BioAPI_INPUT_BIR r = ByHandle(reference);
    return MatchProcessed(*sessions_, kHandle, kLevelThree, &p, &r, outcome);
  }

  // Plain copies of stored records, as the entry layer hands a population over.
  struct Population {
    // The members own the record data. The array beside them holds shallow copies whose data
    // pointers lead back here, so the members must outlive every use of the array. A test can
    // change a header or length in the array without touching the stored record.
    std::vector<OwnedBir> members;
    std::vector<BioAPI_BIR> array;
    // Points into array, as population points at birs. After Fill the struct must stay where it is
    // and array must not grow, or these pointers dangle.
    BioAPI_BIR_ARRAY_POPULATION birs{};
    BioAPI_IDENTIFY_POPULATION population{};
  };
  // Builds a population in the order of the handles, so a candidate's index is the position of its
  // handle in the list. It expects an empty Population: array is appended to, not replaced.
  void Fill(Population& p, const std::vector<BioAPI_BIR_HANDLE>& handles) {
    p.members.resize(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
      EXPECT_EQ(sessions_->FetchRecord(kHandle, handles[i], p.members[i].get()), BioAPI_OK);
      p.array.push_back(p.members[i].get());
    }
    // Taken only after the loop, because each push_back may move the array and leave an earlier
    // data() pointer stale.
    p.birs = {static_cast<std::uint32_t>(p.array.size()), p.array.data()};
    p.population = {BioAPI_ARRAY_TYPE, {.BIRArray = &p.birs}};
  }
  // Searches the whole population with no time limit (-1). A max_results of 0 keeps every match.
  // Tests reuse one found vector over several calls and rely on each call replacing its contents.
  BioAPI_RETURN Identify(BioAPI_BIR_HANDLE probe, Population& p, std::vector<Candidate>& found,
                         std::uint32_t max_results = 0) {
    const BioAPI_INPUT_BIR input = ByHandle(probe);
    return IdentifyInPopulation(*sessions_, kHandle, &input, &p.population,
                                IdentifyRequest{kLevelThree, p.birs.NumberOfMembers, max_results, -1}, found);
  }
};

TEST_F(MatchingTest, AGenuineProbeMatchesAndAnImpostorDoesNot) {
  // The reference is placement 0 and the probes are placement 1, so the genuine case compares two
  // different records of one finger, not a record with itself.
  const BioAPI_BIR_HANDLE reference = StoreTemplate(21, 0, BioAPI_PURPOSE_ENROLL);
  MatchOutcome genuine, impostor;
  ASSERT_EQ(Verify(StoreTemplate(21, 1, BioAPI_PURPOSE_VERIFY), reference, genuine), BioAPI_OK);
  ASSERT_EQ(Verify(StoreTemplate(22, 1, BioAPI_PURPOSE_VERIFY), reference, impostor), BioAPI_OK);
  EXPECT_EQ(genuine.result, BioAPI_TRUE);
  EXPECT_LE(genuine.achieved, kLevelThree);
  EXPECT_EQ(impostor.result, BioAPI_FALSE);
  EXPECT_GT(impostor.achieved, kLevelThree);
}

TEST_F(MatchingTest, VerificationPurposeAndTypeRules) {
  // A verification takes a probe of purpose verify and a reference of purpose enrol. All three
  // templates are of one finger, so no refusal below can come from a poor match.
  const BioAPI_BIR_HANDLE enrol = StoreTemplate(21, 0, BioAPI_PURPOSE_ENROLL);
  const BioAPI_BIR_HANDLE verify = StoreTemplate(21, 1, BioAPI_PURPOSE_VERIFY);
  const BioAPI_BIR_HANDLE identify = StoreTemplate(21, 1, BioAPI_PURPOSE_IDENTIFY);
  // The purpose is right for a probe and only the processing level is wrong, which is why its row
  // expects 0x01000116 and not the purpose error 0x01000115.
  const BioAPI_BIR_HANDLE capture = StoreCapture(SimulatedPair(21, 2), BioAPI_PURPOSE_VERIFY);
  struct Row {
    const char* what;
    BioAPI_BIR_HANDLE probe, reference;
    BioAPI_RETURN expected;
  };
  for (const Row& row : std::vector<Row>{{"enrolment template as probe", enrol, enrol, 0x01000115},
                                         {"identification probe", identify, enrol, 0x01000115},
                                         {"verification reference", verify, verify, 0x01000115},
                                         {"identification reference", verify, identify, 0x01000115},
                                         {"capture as probe", capture, enrol, 0x01000116},
                                         {"unknown handle", 60, enrol, 0x0100011C}}) {
    MatchOutcome outcome;
    EXPECT_EQ(Verify(row.probe, row.reference, outcome), row.expected) << row.what;
  }
}

// Raw, intermediate and processed exclude each other: a record that names
// two of them is malformed, whichever side of a match it is on.
TEST_F(MatchingTest, OnlyRecordsOfOneProcessingLevelAreMatched) {
  // The levels are bits of one type field, so a record can name several at once by OR.
  constexpr BioAPI_BIR_DATA_TYPE kProcessed = BioAPI_BIR_DATA_TYPE_PROCESSED;
  constexpr BioAPI_BIR_DATA_TYPE kAlsoIntermediate = kProcessed | BioAPI_BIR_DATA_TYPE_INTERMEDIATE;
  constexpr BioAPI_BIR_DATA_TYPE kAlsoRaw = kProcessed | BioAPI_BIR_DATA_TYPE_RAW;
  OwnedBir probe, reference;
  ASSERT_EQ(sessions_->FetchRecord(kHandle, StoreTemplate(81, 1, BioAPI_PURPOSE_VERIFY), probe.get()), BioAPI_OK);
  ASSERT_EQ(sessions_->FetchRecord(kHandle, StoreTemplate(81, 0, BioAPI_PURPOSE_ENROLL), reference.get()),
            BioAPI_OK);
  // The inputs hold pointers to the records, so the header types set in the loop below are seen by
  // the next match without building the inputs again.
  const BioAPI_INPUT_BIR probe_input{BioAPI_FULLBIR_INPUT, {.BIR = &probe.get()}};
  const BioAPI_INPUT_BIR reference_input{BioAPI_FULLBIR_INPUT, {.BIR = &reference.get()}};
  struct Row {
    const char* what;
    BioAPI_BIR_DATA_TYPE probe, reference;
    BioAPI_RETURN expected;
  };
  // The first row is the control: the same two records match when each names one level. A mixed
  // type gives 0x0100010F, unlike a plain capture, which gives 0x01000116 in the test above.
  for (const Row& row : std::vector<Row>{{"both processed", kProcessed, kProcessed, BioAPI_OK},
                                         {"probe also intermediate", kAlsoIntermediate, kProcessed, 0x0100010F},
                                         {"probe also raw", kAlsoRaw, kProcessed, 0x0100010F},
                                         {"reference also intermediate", kProcessed, kAlsoIntermediate, 0x0100010F},
                                         {"all three levels", kProcessed, kAlsoRaw | kAlsoIntermediate,
                                          0x0100010F}}) {
    probe.get().Header.Type = row.probe;
    reference.get().Header.Type = row.reference;
    MatchOutcome outcome;
    EXPECT_EQ(MatchProcessed(*sessions_, kHandle, kLevelThree, &probe_input, &reference_input, outcome),
              row.expected)
        << row.what;
    if (row.expected == BioAPI_OK) EXPECT_EQ(outcome.result, BioAPI_TRUE) << row.what;
  }

  Population population;
  Fill(population, {StoreTemplate(81, 0, BioAPI_PURPOSE_ENROLL)});
  const BioAPI_BIR_HANDLE identify = StoreTemplate(81, 1, BioAPI_PURPOSE_IDENTIFY);
  std::vector<Candidate> found;
  ASSERT_EQ(Identify(identify, population, found), BioAPI_OK);
  EXPECT_EQ(found.size(), 1u) << "the member typed processed is found";
  // Changes the plain copy that the population already points at, so no second Fill is needed.
  population.array[0].Header.Type = kAlsoIntermediate;
  // A malformed type makes the member ineligible and is not kept as an error. The call therefore
  // succeeds with an empty list although its only member was never compared.
  ASSERT_EQ(Identify(identify, population, found), BioAPI_OK);
  EXPECT_TRUE(found.empty()) << "a malformed member is skipped";

  OwnedBir mixed_probe;
  ASSERT_EQ(sessions_->FetchRecord(kHandle, identify, mixed_probe.get()), BioAPI_OK);
  mixed_probe.get().Header.Type = kAlsoIntermediate;
  const BioAPI_INPUT_BIR mixed_input{BioAPI_FULLBIR_INPUT, {.BIR = &mixed_probe.get()}};
  // The member is made valid again, so the error expected next can only come from the probe.
  population.array[0].Header.Type = kProcessed;
  EXPECT_EQ(IdentifyInPopulation(*sessions_, kHandle, &mixed_input, &population.population,
                                 IdentifyRequest{kLevelThree, 1, 0, -1}, found),
            0x0100010Fu);
}

TEST_F(MatchingTest, IdentificationFindsTheFingerAmongOthers) {
  Population population;
  // Finger 32 stands second, so its candidate must carry index 1.
  Fill(population, {StoreTemplate(31, 0, 3), StoreTemplate(32, 0, 3), StoreTemplate(33, 0, 3)});
  std::vector<Candidate> found;
  ASSERT_EQ(Identify(StoreTemplate(32, 1, BioAPI_PURPOSE_IDENTIFY), population, found), BioAPI_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].index, 1u);

  // The finger is the same and only the purpose differs: identification refuses a verification
  // probe outright instead of returning no candidates.
  EXPECT_EQ(Identify(StoreTemplate(32, 1, BioAPI_PURPOSE_VERIFY), population, found), 0x01000115u);
}

TEST_F(MatchingTest, CandidatesRankByFmrThenPopulationOrderAndAreCut) {
  // Index 1 has the lowest rate and leads. Indices 0 and 2 tie at 500 and keep population order,
  // giving 1, 0, 2; a limit of 2 then drops index 2.
  const std::vector<Candidate> matches = {{0, 500}, {1, 100}, {2, 500}};
  const auto indices = [](const std::vector<Candidate>& ranked) {
    std::vector<std::uint32_t> out;
    for (const Candidate& c : ranked) out.push_back(c.index);
    return out;
  };
  EXPECT_EQ(indices(RankCandidates(matches, 2)), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(indices(RankCandidates(matches, 0)), (std::vector<std::uint32_t>{1, 0, 2})) << "0: every match";
}

TEST_F(MatchingTest, MembersThatCannotBeComparedAreSkipped) {
  Population population;
  Fill(population, {StoreTemplate(41, 0, 3), StoreTemplate(42, 0, 3), StoreTemplate(41, 1, 3)});
  // The first member damaged (a length no template has), the third of
  // another purpose (as a member that did not decrypt is marked).
  population.array[0].BiometricData.Length = 100;
  // A wrong purpose and damaged data are skipped in different ways: the first leaves no trace,
  // while the second leaves an error that is returned if no member at all could be compared.
  population.array[2].Header.Purpose = BioAPI_PURPOSE_VERIFY;
  const BioAPI_BIR_HANDLE probe = StoreTemplate(42, 1, BioAPI_PURPOSE_IDENTIFY);
  std::vector<Candidate> found;
  ASSERT_EQ(Identify(probe, population, found), BioAPI_OK) << "an earlier member's error does not end the call";
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].index, 1u);

  // Now members 0 and 1 are damaged and member 2 is still ineligible, so nothing is left to
  // compare.
  population.array[1].BiometricData.Length = 100;
  EXPECT_EQ(Identify(probe, population, found), 0x0100010Fu) << "no member compared: the first error";

  // All three members now have purpose 1. Two still have the bad length, yet the call succeeds, so
  // an ineligible member's data must not raise an error.
  population.array[0].Header.Purpose = BioAPI_PURPOSE_VERIFY;
  population.array[1].Header.Purpose = BioAPI_PURPOSE_VERIFY;
  EXPECT_EQ(Identify(probe, population, found), BioAPI_OK) << "members of purpose 1 are not eligible";
  EXPECT_TRUE(found.empty());
}

TEST_F(MatchingTest, CancelEndsTheIdentification) {
  Population population;
  Fill(population, {StoreTemplate(51, 0, 3)});
  const BioAPI_BIR_HANDLE probe = StoreTemplate(51, 1, BioAPI_PURPOSE_IDENTIFY);
  // Set before the call starts, so the outcome does not depend on timing: the one member would
  // match, but the cancel wins.
  ASSERT_EQ(sessions_->SetCancel(kHandle, true), BioAPI_OK);
  std::vector<Candidate> found;
  EXPECT_EQ(Identify(probe, population, found), 0x01000118u);
}

// The time-out runs on the injectable clock and is looked at before each
// member: while a long population is scanned, time moves on and the
// identification ends with 0x0100010E; without a limit (-1) the same scan
// runs to its end.
TEST_F(MatchingTest, TheTimeOutEndsTheIdentificationBetweenMembers) {
  platform::FakeClock clock;
  Population one;
  Fill(one, {StoreTemplate(71, 0, 3)});
  // Shallow copies that all share the data owned by `one`, which must outlive them. The number is
  // large so that the scan is still running while the clock is moved.
  std::vector<BioAPI_BIR> many(20000, one.array[0]);
  BioAPI_BIR_ARRAY_POPULATION birs{static_cast<std::uint32_t>(many.size()), many.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &birs}};
  BioAPI_BIR_HANDLE probe = StoreTemplate(71, 1, BioAPI_PURPOSE_IDENTIFY);
  const BioAPI_INPUT_BIR input = ByHandle(probe);
  struct Case {
    std::int32_t timeout;
    BioAPI_RETURN expected;
  };
  for (const Case& c : {Case{5000, 0x0100010E}, Case{-1, BioAPI_OK}}) {
    std::vector<Candidate> found;
    // The lambda captures by reference, so found must not be read until the future has been
    // collected. The async policy is needed: a deferred task would never report ready and the loop
    // below would spin for ever.
    auto identification = std::async(std::launch::async, [&] {
      return IdentifyInPopulation(*sessions_, kHandle, &input, &population,
                                  IdentifyRequest{kLevelThree, birs.NumberOfMembers, 0, c.timeout}, found);
    });
    while (identification.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // At 1000 a turn, the limit of 5000 is used up after a handful of turns. In the case without
      // a limit the clock moves just the same and must have no effect.
      clock.Advance(1000);
      std::this_thread::yield();
    }
    EXPECT_EQ(identification.get(), c.expected) << c.timeout;
    // Every member is the probe's finger, so a full scan finds all 20000. A time-out hands back
    // none, not the matches found so far.
    EXPECT_EQ(found.size(), c.expected == BioAPI_OK ? many.size() : 0u) << c.timeout;
  }
}

TEST_F(MatchingTest, TheEvaluationSwitchExcludesWeakMembersAndCountsThem) {
  Population population;
  Fill(population, {StoreTemplate(61, 0, 3), StoreTemplate(62, 0, 3)});
  const BioAPI_BIR_HANDLE probe = StoreTemplate(61, 1, BioAPI_PURPOSE_IDENTIFY);
  // The first value turns the evaluation on and the second is the class a member must reach.
  // Classes end at 3, so 4 excludes both members, even the one of the probe's finger.
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{1, 4}), BioAPI_OK);  // no class reaches 4
  std::vector<Candidate> found;
  ASSERT_EQ(Identify(probe, population, found), BioAPI_OK);
  EXPECT_TRUE(found.empty());
  EvaluationBytes bytes{};
  ASSERT_EQ(sessions_->GetEvaluationBytes(kHandle, bytes), BioAPI_OK);
  // With no candidate there is no class to report, so byte 0 stays 0xFF, while byte 1 holds a real
  // class all the same. Byte 3 counts the two excluded members.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_LE(bytes[1], 3);
  EXPECT_EQ(bytes[3], 2);

  // A threshold of 0 excludes nobody. The count must fall from 2 to 0, which shows that each
  // identification writes the bytes afresh and does not add to the last ones.
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{1, 0}), BioAPI_OK);
  ASSERT_EQ(Identify(probe, population, found), BioAPI_OK);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(sessions_->GetEvaluationBytes(kHandle, bytes), BioAPI_OK);
  EXPECT_LE(bytes[0], 3);
  EXPECT_LE(bytes[2], 3);
  EXPECT_EQ(bytes[3], 0);
}

// With the switch off nothing is excluded and no class is read, but the
// count is still written: callers read 0 members excluded, not "unknown".
TEST_F(MatchingTest, WithTheSwitchOffAnIdentificationReportsNoMemberExcluded) {
  Population population;
  Fill(population, {StoreTemplate(63, 0, 3), StoreTemplate(64, 0, 3)});
  const BioAPI_BIR_HANDLE probe = StoreTemplate(63, 1, BioAPI_PURPOSE_IDENTIFY);
  // The same threshold of 4 that excluded every member in the test above, now with the switch at
  // 0.
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{0, 4}), BioAPI_OK);
  std::vector<Candidate> found;
  ASSERT_EQ(Identify(probe, population, found), BioAPI_OK);
  ASSERT_EQ(found.size(), 1u) << "a threshold no class reaches excludes nothing with the switch off";
  EvaluationBytes bytes{};
  ASSERT_EQ(sessions_->GetEvaluationBytes(kHandle, bytes), BioAPI_OK);
  EXPECT_EQ(bytes, (EvaluationBytes{0xFF, 0xFF, 0xFF, 0}));
}

TEST(ConcealmentTest, ConcealedValuesFollowTheDecision) {
  // 12 would pass and 900000 would fail the threshold of 2119 by a wide margin. After concealment
  // neither distance can be read from the rate.
  MatchOutcome match{BioAPI_TRUE, 12};
  MatchOutcome miss{BioAPI_FALSE, 900000};
  ConcealOutcome(match, 2119);
  ConcealOutcome(miss, 2119);
  EXPECT_EQ(match.achieved, 2119) << "a match reports the threshold it passed";
  EXPECT_EQ(miss.achieved, 0x7FFFFFFF) << "a miss reports no match at all";
  // Rates of 3 and 2000 both become 2119, so afterwards only the order of the list tells which
  // candidate was better.
  std::vector<Candidate> candidates = {{0, 3}, {4, 2000}};
  ConcealCandidates(candidates, 2119);
  EXPECT_EQ(candidates[0].achieved, 2119);
  EXPECT_EQ(candidates[1].achieved, 2119);
}

TEST(CandidateHandOutTest, EveryCandidateComesWithItsOwnIndex) {
  BioAPI_CANDIDATE* array = nullptr;
  // An empty list succeeds with a null array, so the caller has nothing to free.
  ASSERT_EQ(HandOutCandidates({}, array), BioAPI_OK);
  EXPECT_EQ(array, nullptr);
  ASSERT_EQ(HandOutCandidates({{1, 100}, {0, 500}}, array), BioAPI_OK);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array[0].Type, BioAPI_ARRAY_TYPE);
  EXPECT_EQ(*array[0].BIR.BIRInArray, 1u);
  EXPECT_EQ(array[1].FMRAchieved, 500);
  // Each index is an allocation of its own, reached only through the array, so the indices must be
  // freed before the array is.
  for (int i = 0; i < 2; ++i) std::free(array[i].BIR.BIRInArray);
  std::free(array);
}

}  // namespace
}  // namespace torven::veinprovider::testing
