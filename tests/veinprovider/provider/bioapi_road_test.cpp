// The product's core road as an application walks it: both provider builds
// registered and loaded through NvBioAPI.dll, each over its own driver and
// a simulated K-7, enrol a person's finger with real captures, verify it and
// reject another finger, and identify the person among several enrolled
// ones, with every record the application holds encrypted by the wrapper.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/finger/finger_placement.h"
#include "tests/veinprovider/provider/framework_entries.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "veinprovider/guide_ui/guide_ids.h"

namespace torven::testing {
namespace {

constexpr BioAPI_RETURN kCancelled = 0x01000118;

struct Build {
  const char* name;
  SensorDriver driver;
  const char* module;
};

class BioApiRoadTest : public ProviderModuleTest, public ::testing::WithParamInterface<Build> {
 protected:
  BioApiRoadTest()
      : ProviderModuleTest({.driver = GetParam().driver, .module = GetParam().module}), sensor_(Plug()) {
    const platform::tools::RegisteredProvider registered =
        platform::tools::RegisterProvider({GetParam().module, NV_BIOAPI_MODULE});
    EXPECT_TRUE(registered.ok) << registered.failed_step;
    EXPECT_EQ(framework_.Init(BioAPI_VERSION_2_0), BioAPI_OK);
    EXPECT_EQ(framework_.BSPLoad(uuid(), nullptr, nullptr), BioAPI_OK);
    EXPECT_EQ(framework_.BSPAttach(uuid(), BioAPI_VERSION_2_0, nullptr, 0, &handle_), BioAPI_OK);
    person_.sensor = sensor_.instance_id;
  }
  ~BioApiRoadTest() override {
    for (BioAPI_BIR& bir : held_) (void)framework_.Free(bir.BiometricData.Data);
    EXPECT_EQ(framework_.BSPDetach(handle_), BioAPI_OK);
    EXPECT_EQ(framework_.BSPUnload(uuid(), nullptr, nullptr), BioAPI_OK);
    EXPECT_EQ(framework_.Terminate(), BioAPI_OK);
  }

  void ListenWithStateCallback() {
    ASSERT_EQ(framework_.SetGUICallbacks(handle_, &PersonAtSensor::Stream, nullptr, &PersonAtSensor::State, &person_), BioAPI_OK);
  }
  // The encrypted record of `record` as the application keeps it (freed
  // with the test).
  BioAPI_BIR TakeOut(BioAPI_BIR_HANDLE record) {
    BioAPI_BIR bir{};
    EXPECT_EQ(framework_.GetBIRFromHandle(handle_, record, &bir), BioAPI_OK);
    held_.push_back(bir);
    return bir;
  }
  BioAPI_RETURN StartEnrolment(BioAPI_BIR_HANDLE& made) {
    return framework_.Enroll(handle_, BioAPI_PURPOSE_ENROLL, 0, nullptr, nullptr, &made, nullptr, -1, nullptr,
                             nullptr);
  }
  // Enrols `finger` with three captures; its encrypted enrolment template.
  BioAPI_BIR Enrol(std::uint64_t finger) {
    person_.Offer(finger);
    BioAPI_BIR_HANDLE made = 0;
    EXPECT_EQ(StartEnrolment(made), BioAPI_OK);
    return TakeOut(made);
  }
  struct Decision {
    BioAPI_BOOL result = 2;
    BioAPI_FMR fmr = -5;
  };
  Decision Verify(std::uint64_t finger, const BioAPI_BIR& reference) {
    person_.Offer(finger);
    const BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {.BIR = const_cast<BioAPI_BIR*>(&reference)}};
    Decision decision;
    EXPECT_EQ(framework_.Verify(handle_, kLevelThree, &input, 0, nullptr, &decision.result, &decision.fmr, nullptr,
                                -1, nullptr),
              BioAPI_OK);
    return decision;
  }

  PluggedSensor sensor_;
  Framework framework_;
  BioAPI_HANDLE handle_ = 0;
  PersonAtSensor person_;

 private:
  std::vector<BioAPI_BIR> held_;
};

TEST_P(BioApiRoadTest, APersonIsEnrolledVerifiedAndIdentified) {
  ASSERT_NO_FATAL_FAILURE(ListenWithStateCallback());
  const BioAPI_BIR reference = Enrol(0xA11CE);
  EXPECT_EQ(person_.captures, 3);
  EXPECT_EQ(reference.Header.Purpose, BioAPI_PURPOSE_ENROLL);
  EXPECT_EQ(reference.Header.Type, BioAPI_BIR_DATA_TYPE_PROCESSED | BioAPI_BIR_DATA_TYPE_ENCRYPTED);

  const Decision genuine = Verify(0xA11CE, reference);
  EXPECT_EQ(genuine.result, BioAPI_TRUE);
  EXPECT_LE(genuine.fmr, kLevelThree);
  const Decision impostor = Verify(0xB0B, reference);
  EXPECT_EQ(impostor.result, BioAPI_FALSE);
  EXPECT_GT(impostor.fmr, kLevelThree);

  std::vector<BioAPI_BIR> members{Enrol(0xB0B), Enrol(0xCA401), reference, Enrol(0xD0D0)};
  BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(members.size()), members.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  person_.Offer(0xA11CE);
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  ASSERT_EQ(framework_.Identify(handle_, kLevelThree, 0, &population, array.NumberOfMembers, 0, 0, &count, &candidates,
                                -1, nullptr),
            BioAPI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*candidates[0].BIR.BIRInArray, 2u);
  EXPECT_LE(candidates[0].FMRAchieved, kLevelThree);
  EXPECT_EQ(framework_.Free(candidates[0].BIR.BIRInArray), BioAPI_OK);
  EXPECT_EQ(framework_.Free(candidates), BioAPI_OK);

  // With the evaluation switch off no class is read and no member excluded.
  const std::uint8_t any = 0;
  const BioAPI_DATA input{1, const_cast<std::uint8_t*>(&any)};
  BioAPI_DATA evaluation{};
  ASSERT_EQ(framework_.ControlUnit(handle_, sensor_.instance_id, 0x202, &input, &evaluation), BioAPI_OK);
  ASSERT_EQ(evaluation.Length, 4u);
  EXPECT_EQ(std::memcmp(evaluation.Data, "\xFF\xFF\xFF\x00", 4), 0);
  EXPECT_EQ(framework_.Free(evaluation.Data), BioAPI_OK);
}

// An enrolment without a state callback, on a thread of its own as on an
// application's window thread; the test answers its prompts.
class PromptedEnrolment {
 public:
  explicit PromptedEnrolment(std::function<BioAPI_RETURN()> enrol)
      : thread_([this, enrol] {
          const auto result = static_cast<platform::ui::LResult>(enrol());
          ended_ = true;
          return result;
        }) {}

  // The next enrolment prompt, up and waiting for the person; 0 when the
  // enrolment ended first. The guide dialog comes and goes meanwhile.
  platform::ui::WindowHandle NextPrompt() {
    for (;;) {
      const platform::ui::WindowHandle prompt = platform::ui::FindWindow(u"", u"登録画像の撮影");
      if (prompt != 0 && prompt != answered_ && thread_.Settle()) return answered_ = prompt;
      if (ended_) return 0;
      std::this_thread::yield();
    }
  }
  BioAPI_RETURN Result() { return static_cast<BioAPI_RETURN>(thread_.Result()); }

 private:
  std::atomic<bool> ended_{false};
  platform::ui::WindowHandle answered_ = 0;
  platform::ui::DialogThread thread_;  // last: it starts the enrolment
};

// Without a state callback the provider prompts for the first placement
// and for each re-placement, and guides each capture with its dialog.
TEST_P(BioApiRoadTest, EnrolmentPromptsThePersonThroughItsDialogs) {
  using namespace platform::ui;
  BioAPI_BIR_HANDLE made = 0;
  PromptedEnrolment enrolment([&] { return StartEnrolment(made); });
  std::vector<std::u16string> prompts;
  while (prompts.size() < 3) {
    const WindowHandle prompt = enrolment.NextPrompt();
    ASSERT_NE(prompt, 0u) << "the enrolment ended after " << prompts.size() << " prompts";
    prompts.push_back(TextOf(FindControl(prompt, veinprovider::guide_ui::kPromptText)));
    ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, 0xA11CE).ok());
    ASSERT_TRUE(Press(FindControl(prompt, kIdOk)).ok());
  }
  EXPECT_EQ(enrolment.Result(), BioAPI_OK);
  EXPECT_EQ(prompts, (std::vector<std::u16string>{u"OKボタンを押して認証装置に指を置いてください。",
                                                  u"OKボタンを押して認証装置に置いた指を置き直してください。",
                                                  u"OKボタンを押して認証装置に置いた指を置き直してください。"}));
  const BioAPI_BIR reference = TakeOut(made);
  ASSERT_NO_FATAL_FAILURE(ListenWithStateCallback());
  EXPECT_EQ(Verify(0xA11CE, reference).result, BioAPI_TRUE);
}

TEST_P(BioApiRoadTest, CancelAtTheSecondPromptEndsTheEnrolment) {
  using namespace platform::ui;
  ASSERT_TRUE(sim::PlaceFinger(sensor_.instance_id, 0xA11CE).ok());
  BioAPI_BIR_HANDLE made = 0;
  PromptedEnrolment enrolment([&] { return StartEnrolment(made); });
  const WindowHandle first = enrolment.NextPrompt();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(Press(FindControl(first, kIdOk)).ok());
  const WindowHandle second = enrolment.NextPrompt();
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(Press(FindControl(second, kIdCancel)).ok());
  EXPECT_EQ(enrolment.Result(), kCancelled);
  EXPECT_EQ(made, 0u);
}

// Genuine and impostor decisions at the default level over twenty
// simulated fingers, each enrolled and probed with captures of its own.
TEST_P(BioApiRoadTest, TwentyFingersMatchThemselvesAndNoOther) {
  ASSERT_NO_FATAL_FAILURE(ListenWithStateCallback());
  constexpr std::uint64_t kFirst = 0xF1000;
  constexpr int kFingers = 20;
  std::vector<BioAPI_BIR> references;
  std::vector<BioAPI_BIR_HANDLE> probes;
  for (int i = 0; i < kFingers; ++i) {
    references.push_back(Enrol(kFirst + i));
    BioAPI_BIR_HANDLE captured = 0;
    BioAPI_BIR_HANDLE probe = 0;
    ASSERT_EQ(framework_.Capture(handle_, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr), BioAPI_OK);
    const BioAPI_INPUT_BIR capture{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &captured}};
    ASSERT_EQ(framework_.Process(handle_, &capture, nullptr, &probe), BioAPI_OK);
    EXPECT_EQ(framework_.FreeBIRHandle(handle_, captured), BioAPI_OK);
    probes.push_back(probe);
  }
  int false_rejects = 0;
  int false_accepts = 0;
  for (int p = 0; p < kFingers; ++p) {
    const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &probes[p]}};
    for (int r = 0; r < kFingers; ++r) {
      const BioAPI_INPUT_BIR reference{BioAPI_FULLBIR_INPUT, {.BIR = &references[r]}};
      BioAPI_BOOL result = 2;
      BioAPI_FMR fmr = 0;
      ASSERT_EQ(framework_.VerifyMatch(handle_, kLevelThree, &probe, &reference, nullptr, &result, &fmr, nullptr),
                BioAPI_OK);
      if (p == r && result != BioAPI_TRUE) ++false_rejects;
      if (p != r && result != BioAPI_FALSE) ++false_accepts;
    }
  }
  EXPECT_EQ(false_rejects, 0);
  EXPECT_EQ(false_accepts, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, BioApiRoadTest,
                         ::testing::Values(Build{"NvVeinSP64", SensorDriver::kNtvCap64, NV_VEIN_SP64_MODULE},
                                           Build{"NvVeinSP", SensorDriver::kNtvCap, NV_VEIN_SP_MODULE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torven::testing
