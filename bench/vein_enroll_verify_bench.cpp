// One enrolment and one verification through NvVeinSP64.dll's exports on a
// simulated K-7 behind the driver, under the fake clock (the sensor's frame
// time is not slept), with their CPU time split into the parts they are
// made of: a capture, template creation (enrolment and companion template
// or probe), and matching against the encrypted reference. An enrolment is
// three captures, six templates and the choice among them; a verification
// one capture, one probe template and one match.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace {

using torven::testing::PersonAtSensor;

constexpr BioAPI_HANDLE kHandle = 0x00800001;
constexpr BioAPI_FMR kLevelThree = 2119;
constexpr std::uint64_t kFinger = 0x5EED0042;

// Setting up the machine failed: nothing to measure.
void Require(BioAPI_RETURN result, const char* step) {
  if (result == BioAPI_OK) return;
  std::fprintf(stderr, "%s: 0x%08x\n", step, result);
  std::abort();
}

// The x64 provider loaded and attached to a plugged sensor, with a person
// laying the finger afresh for each capture, and the finger's encrypted
// enrolment template.
class SensorMachine : public torven::testing::ProviderModuleTest {
 public:
  SensorMachine()
      : ProviderModuleTest({.module = NV_VEIN_SP64_MODULE}), sensor_(Plug()) {
    Require(Load(), "load");
    Require(Attach(kHandle), "attach");
    person.sensor = sensor_.instance_id;
    person.Offer(kFinger);
    Require(sp().SetGUICallbacks(kHandle, &PersonAtSensor::Stream, nullptr, &PersonAtSensor::State, &person),
            "callbacks");
    BioAPI_BIR_HANDLE made = Enroll();
    Require(sp().GetBIRFromHandle(kHandle, made, &reference), "reference");
  }
  ~SensorMachine() override {
    (void)sp().Free(reference.BiometricData.Data);
    (void)Unload();
  }
  void TestBody() override {}
  using ProviderModuleTest::sp;

  BioAPI_BIR_HANDLE Enroll() {
    BioAPI_BIR_HANDLE made = 0;
    Require(sp().Enroll(kHandle, BioAPI_PURPOSE_ENROLL, 0, nullptr, nullptr, &made, nullptr, -1, nullptr, nullptr),
            "enrol");
    return made;
  }
  BioAPI_BIR_HANDLE Capture(BioAPI_BIR_PURPOSE purpose) {
    BioAPI_BIR_HANDLE captured = 0;
    Require(sp().Capture(kHandle, purpose, 0, nullptr, &captured, -1, nullptr), "capture");
    return captured;
  }
  BioAPI_INPUT_BIR Reference() { return BioAPI_INPUT_BIR{BioAPI_FULLBIR_INPUT, {.BIR = &reference}}; }

  PersonAtSensor person;
  BioAPI_BIR reference{};

 private:
  torven::testing::PluggedSensor sensor_;
};

// The process's CPU time (driver and worker threads included) per call.
#define TORVEN_PROVIDER_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()

void BM_Enrollment(benchmark::State& state) {
  SensorMachine machine;
  for (auto _ : state) Require(machine.sp().FreeBIRHandle(kHandle, machine.Enroll()), "free");
}
TORVEN_PROVIDER_BENCHMARK(BM_Enrollment);

void BM_Verification(benchmark::State& state) {
  SensorMachine machine;
  const BioAPI_INPUT_BIR reference = machine.Reference();
  for (auto _ : state) {
    BioAPI_BOOL result = BioAPI_FALSE;
    BioAPI_FMR fmr = 0;
    Require(machine.sp().Verify(kHandle, kLevelThree, &reference, 0, nullptr, &result, &fmr, nullptr, -1, nullptr),
            "verify");
    if (result != BioAPI_TRUE) state.SkipWithError("the genuine finger was rejected");
  }
}
TORVEN_PROVIDER_BENCHMARK(BM_Verification);

// The parts: one capture (to a capture record in the session).
void BM_Capture(benchmark::State& state) {
  SensorMachine machine;
  for (auto _ : state) Require(machine.sp().FreeBIRHandle(kHandle, machine.Capture(BioAPI_PURPOSE_VERIFY)), "free");
}
TORVEN_PROVIDER_BENCHMARK(BM_Capture);

// Template creation from a stored capture record: the enrolment template
// (state.range(0) 3) or a probe for matching (1).
void BM_TemplateCreation(benchmark::State& state) {
  SensorMachine machine;
  const auto purpose = static_cast<BioAPI_BIR_PURPOSE>(state.range(0));
  BioAPI_BIR_HANDLE captured = machine.Capture(purpose);
  const BioAPI_INPUT_BIR capture{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &captured}};
  for (auto _ : state) {
    BioAPI_BIR_HANDLE made = 0;
    Require(purpose == BioAPI_PURPOSE_ENROLL
                ? machine.sp().CreateTemplate(kHandle, &capture, nullptr, nullptr, &made, nullptr, nullptr)
                : machine.sp().Process(kHandle, &capture, nullptr, &made),
            "template");
    Require(machine.sp().FreeBIRHandle(kHandle, made), "free");
  }
}
TORVEN_PROVIDER_BENCHMARK(BM_TemplateCreation)->Arg(BioAPI_PURPOSE_ENROLL)->Arg(BioAPI_PURPOSE_VERIFY);

// Matching a probe against the encrypted reference (its decryption included).
void BM_Matching(benchmark::State& state) {
  SensorMachine machine;
  BioAPI_BIR_HANDLE captured = machine.Capture(BioAPI_PURPOSE_VERIFY);
  const BioAPI_INPUT_BIR capture{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &captured}};
  BioAPI_BIR_HANDLE probe_handle = 0;
  Require(machine.sp().Process(kHandle, &capture, nullptr, &probe_handle), "probe");
  const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &probe_handle}};
  const BioAPI_INPUT_BIR reference = machine.Reference();
  for (auto _ : state) {
    BioAPI_BOOL result = BioAPI_FALSE;
    BioAPI_FMR fmr = 0;
    Require(machine.sp().VerifyMatch(kHandle, kLevelThree, &probe, &reference, nullptr, &result, &fmr, nullptr),
            "match");
    benchmark::DoNotOptimize(result);
  }
}
TORVEN_PROVIDER_BENCHMARK(BM_Matching);

}  // namespace
