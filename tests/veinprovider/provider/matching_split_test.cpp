// Identification split over the worker pool gives what one thread gives:
// the same code, candidates in the same order, and the same evaluation
// bytes, for populations on both sides of the split size; time-outs and
// cancels end every slice.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/veinprovider/provider/provider_work_fixture.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/identify_pool.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider::testing {
namespace {

constexpr BioAPI_FMR kLevelThree = 2119;
constexpr std::uint32_t kSplitThreads = 4;

struct Outcome {
  BioAPI_RETURN code = BioAPI_OK;
  std::vector<std::pair<std::uint32_t, BioAPI_FMR>> candidates;
  EvaluationBytes bytes{};
  bool operator==(const Outcome&) const = default;
};

class MatchingSplitTest : public ProviderWorkTest {
 protected:
  MatchingSplitTest() {
    // Two enrolments of the probe's finger (two rates), other fingers, and
    // a damaged record.
    for (const auto& [finger, placement] : {std::pair{3, 0}, {4, 0}, {3, 2}, {5, 0}, {6, 0}}) {
      distinct_.emplace_back();
      EXPECT_EQ(sessions_->FetchRecord(kHandle, StoreTemplate(finger, placement, BioAPI_PURPOSE_ENROLL),
                                       distinct_.back().get()),
                BioAPI_OK);
    }
    damaged_ = distinct_.front().get();
    damaged_.BiometricData.Length = 100;
    probe_ = StoreTemplate(3, 1, BioAPI_PURPOSE_IDENTIFY);
  }
  ~MatchingSplitTest() override {
    StopIdentifyPool();
    ResetProviderSettings();
  }

  // The pool the next identification makes, through the provider's setting.
  void UsePool(std::uint32_t threads) {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    bioframework::CBioAPIRegistry key;
    const std::string path = std::string("BSP\\") + kIdentity.uuid_text + "\\Debug";
    EXPECT_TRUE(key.SetKeyPath(path.c_str(), "NORTAVI\\BioAPI") && key.CreateKey() &&
                key.SetDWORD("IdentifyThreads", threads));
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
    LoadProviderSettings({});
    StopIdentifyPool();
  }

  // Member i: a damaged record every seventh, else one of the templates.
  std::vector<BioAPI_BIR> Population(std::uint32_t size) const {
    std::vector<BioAPI_BIR> members;
    for (std::uint32_t i = 0; i < size; ++i) {
      members.push_back(i % 7 == 6 ? damaged_ : distinct_[i % distinct_.size()].get());
    }
    return members;
  }

  Outcome Identify(std::vector<BioAPI_BIR>& members, std::uint32_t max_results = 0, std::int32_t timeout = -1) {
    BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(members.size()), members.data()};
    const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
    const BioAPI_INPUT_BIR input = ByHandle(probe_);
    std::vector<Candidate> found;
    Outcome outcome;
    outcome.code = IdentifyInPopulation(*sessions_, kHandle, &input, &population,
                                        IdentifyRequest{kLevelThree, array.NumberOfMembers, max_results, timeout},
                                        found);
    for (const Candidate& candidate : found) outcome.candidates.emplace_back(candidate.index, candidate.achieved);
    EXPECT_EQ(sessions_->GetEvaluationBytes(kHandle, outcome.bytes), BioAPI_OK);
    return outcome;
  }

  // The outcome with one thread, then checked against the split pool's.
  Outcome OnOneAndOnMany(std::vector<BioAPI_BIR>& members, std::uint32_t max_results = 0) {
    UsePool(1);
    const Outcome alone = Identify(members, max_results);
    UsePool(kSplitThreads);
    EXPECT_EQ(Identify(members, max_results), alone) << members.size() << " members";
    return alone;
  }

  std::vector<OwnedBir> distinct_;
  BioAPI_BIR damaged_{};
  BioAPI_BIR_HANDLE probe_ = 0;
};

TEST_F(MatchingSplitTest, EveryPopulationSizeGivesTheCandidatesOfOneThread) {
  for (const std::uint32_t size : {1u, 31u, 32u, 33u, 63u, 65u, 257u, 1000u}) {
    std::vector<BioAPI_BIR> members = Population(size);
    const Outcome outcome = OnOneAndOnMany(members);
    EXPECT_EQ(outcome.code, BioAPI_OK) << size;
    EXPECT_FALSE(outcome.candidates.empty()) << size;
  }
  std::vector<BioAPI_BIR> members = Population(300);
  EXPECT_EQ(OnOneAndOnMany(members, 5).candidates.size(), 5u) << "cut after ranking";
}

TEST_F(MatchingSplitTest, ExclusionsAreCountedOverEverySliceUpTo255) {
  std::vector<BioAPI_BIR> members = Population(1000);
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{1, 4}), BioAPI_OK);  // no class reaches 4
  EXPECT_EQ(OnOneAndOnMany(members).bytes[3], 0xFF);
  members.resize(100);
  EXPECT_EQ(OnOneAndOnMany(members).bytes[3], 100 - 100 / 7);
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{1, 0}), BioAPI_OK);
  EXPECT_NE(OnOneAndOnMany(members).bytes[0], 0xFF) << "the best candidate's class";
}

// A member that cannot be compared fails the call only when no member of
// any slice could be compared.
TEST_F(MatchingSplitTest, AnErrorCountsOnlyWhenNoSliceComparedAMember) {
  std::vector<BioAPI_BIR> members(500, damaged_);
  EXPECT_EQ(OnOneAndOnMany(members).code, 0x0100010Fu);
  members.back() = distinct_.front().get();
  const Outcome last_compared = OnOneAndOnMany(members);
  EXPECT_EQ(last_compared.code, BioAPI_OK);
  EXPECT_EQ(last_compared.candidates.size(), 1u);
}

TEST_F(MatchingSplitTest, ACancelOrATimeOutEndsTheWholeCall) {
  std::vector<BioAPI_BIR> members = Population(1000);
  ASSERT_EQ(sessions_->SetCancel(kHandle, true), BioAPI_OK);
  EXPECT_EQ(OnOneAndOnMany(members).code, 0x01000118u);
  ASSERT_EQ(sessions_->SetCancel(kHandle, false), BioAPI_OK);

  platform::FakeClock clock;
  UsePool(kSplitThreads);
  EXPECT_EQ(Identify(members, 0, 0).code, 0x0100010Eu) << "expired before the first member";
  // Time moves on while the slices run: the call ends with the time-out,
  // with no candidates, whichever slice saw it.
  members = Population(20000);
  auto identification = std::async(std::launch::async, [&] { return Identify(members, 0, 5000); });
  while (identification.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    clock.Advance(1000);
    std::this_thread::yield();
  }
  const Outcome timed_out = identification.get();
  EXPECT_EQ(timed_out.code, 0x0100010Eu);
  EXPECT_TRUE(timed_out.candidates.empty());
}

}  // namespace
}  // namespace torven::veinprovider::testing
