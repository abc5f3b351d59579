// Templates, verification and identification through the provider module's
// exports over the real security wrapper: capture records stored in the
// session become templates, records leave encrypted and come back as
// references and population members.
#include <gtest/gtest.h>

#include <vector>

#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "tests/veinprovider/provider/scripted_guide.h"
#include "veinprovider/provider/bir_records.h"

namespace torven::testing {
namespace {


class MatchingRoadTest : public ProviderModuleTest {
 protected:
  MatchingRoadTest() {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), BioAPI_OK);
  }
  ~MatchingRoadTest() override {
    for (BioAPI_BIR& bir : encrypted_) (void)sp().Free(bir.BiometricData.Data);
    (void)Unload();
  }

  // The template the module makes of one placement of a simulated finger.
  BioAPI_BIR_HANDLE Template(std::uint64_t finger, std::uint32_t placement, BioAPI_BIR_PURPOSE purpose) {
    std::vector<std::uint8_t> pair = veinprovider::testing::SimulatedPair(finger, placement);
    BioAPI_BIR capture{};
    veinprovider::FillBirHeader(capture.Header, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, purpose, nullptr);
    capture.BiometricData = {static_cast<std::uint32_t>(pair.size()), pair.data()};
    BioAPI_BIR_HANDLE stored = 0;
    BioAPI_BIR_HANDLE made = 0;
    EXPECT_EQ(StoreRecord(kHandle, capture, stored), BioAPI_OK);
    const BioAPI_INPUT_BIR input{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &stored}};
    EXPECT_EQ(purpose == BioAPI_PURPOSE_ENROLL
                  ? sp().CreateTemplate(kHandle, &input, nullptr, nullptr, &made, nullptr, nullptr)
                  : sp().Process(kHandle, &input, nullptr, &made),
              BioAPI_OK);
    EXPECT_EQ(sp().FreeBIRHandle(kHandle, stored), BioAPI_OK);
    return made;
  }
  // The record of `handle` as the application receives it (encrypted; its
  // data freed with the test).
  BioAPI_BIR Encrypted(BioAPI_BIR_HANDLE handle) {
    BioAPI_BIR bir{};
    EXPECT_EQ(sp().GetBIRFromHandle(kHandle, handle, &bir), BioAPI_OK);
    encrypted_.push_back(bir);
    return bir;
  }
  struct Found {
    std::uint32_t index = 0;
    BioAPI_FMR achieved = 0;
  };
  // IdentifyMatch at level three of a placement of `finger` over
  // `members`: the candidates in the order given, their allocations freed.
  std::vector<Found> Identify(std::uint64_t finger, std::vector<BioAPI_BIR>& members) {
    BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(members.size()), members.data()};
    const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
    BioAPI_BIR_HANDLE probe_handle = Template(finger, 1, BioAPI_PURPOSE_IDENTIFY);
    const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &probe_handle}};
    std::uint32_t count = 0;
    BioAPI_CANDIDATE* candidates = nullptr;
    EXPECT_EQ(sp().IdentifyMatch(kHandle, kLevelThree, &probe, &population, array.NumberOfMembers, 0, 0, &count,
                                 &candidates, -1),
              BioAPI_OK);
    std::vector<Found> found;
    for (std::uint32_t i = 0; i < count; ++i) {
      found.push_back({*candidates[i].BIR.BIRInArray, candidates[i].FMRAchieved});
      EXPECT_EQ(sp().Free(candidates[i].BIR.BIRInArray), BioAPI_OK);
    }
    if (candidates != nullptr) EXPECT_EQ(sp().Free(candidates), BioAPI_OK);
    return found;
  }

  BioAPI_BIR encrypted_reference_{};

 private:
  std::vector<BioAPI_BIR> encrypted_;
};

TEST_F(MatchingRoadTest, AnEncryptedReferenceVerifiesItsFingerOnly) {
  encrypted_reference_ = Encrypted(Template(71, 0, BioAPI_PURPOSE_ENROLL));
  const BioAPI_INPUT_BIR reference{BioAPI_FULLBIR_INPUT, {.BIR = &encrypted_reference_}};
  struct Row {
    std::uint64_t finger;
    BioAPI_BOOL expected;
  };
  for (const Row& row : std::vector<Row>{{71, BioAPI_TRUE}, {72, BioAPI_FALSE}}) {
    BioAPI_BIR_HANDLE probe_handle = Template(row.finger, 1, BioAPI_PURPOSE_VERIFY);
    const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &probe_handle}};
    BioAPI_BOOL result = 2;
    BioAPI_FMR fmr = -5;
    ASSERT_EQ(sp().VerifyMatch(kHandle, kLevelThree, &probe, &reference, nullptr, &result, &fmr, nullptr), BioAPI_OK);
    EXPECT_EQ(result, row.expected) << row.finger;
    if (row.expected == BioAPI_TRUE) {
      EXPECT_LE(fmr, kLevelThree) << "a match reports at most the threshold, concealed or not";
    } else {
      EXPECT_GT(fmr, kLevelThree) << "a miss never reports a match's rate";
    }
  }
}

TEST_F(MatchingRoadTest, IdentificationFindsTheFingerAmongEncryptedMembers) {
  std::vector<BioAPI_BIR> members;
  for (std::uint64_t finger = 80; finger < 85; ++finger) members.push_back(Encrypted(Template(finger, 0, 3)));
  const std::vector<Found> found = Identify(83, members);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].index, 3u);
  EXPECT_LE(found[0].achieved, kLevelThree);
}

// A population large enough to be split over the module's worker pool
// gives every match in population order (equal rates), and the module then
// unloads with the pool's threads joined before its code goes.
TEST_F(MatchingRoadTest, ASplitIdentificationFindsEveryCopyAndTheModuleUnloads) {
  std::vector<BioAPI_BIR> distinct;
  for (std::uint64_t finger = 80; finger < 85; ++finger) distinct.push_back(Encrypted(Template(finger, 0, 3)));
  std::vector<BioAPI_BIR> members;
  for (std::size_t i = 0; i < 200; ++i) members.push_back(distinct[i % distinct.size()]);
  const std::vector<Found> found = Identify(83, members);
  ASSERT_EQ(found.size(), 40u);
  for (std::uint32_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].index, 3 + 5 * i);
    EXPECT_EQ(found[i].achieved, found[0].achieved);
  }
  EXPECT_EQ(Unload(), BioAPI_OK);
  UnloadModule();
  LoadModule();
}

}  // namespace
}  // namespace torven::testing
