// Identification over 10,000 encrypted enrolment records through
// BioSPI_IdentifyMatch of the provider module (decryption by the security
// wrapper included), and the same population's matching alone on plain
// records, so that the difference is the decryption's share. The argument is
// the identification pool's size, set through the provider's IdentifyThreads
// setting: 1 for one core, 0 for one thread per processor. Targets on one
// core: the whole call within 60 ms, the decryption's share within 20 %.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/registry.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "tests/veinprovider/provider/scripted_guide.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/identify_pool.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/record_work.h"
#include "veinprovider/provider/session_list.h"

namespace {

using torven::veinprovider::testing::SimulatedPair;

constexpr BioAPI_HANDLE kHandle = 0x00800001;
constexpr std::uint32_t kMembers = 10000;
// Each finger stands in the population 10,000 / 50 = 200 times. The division has to leave no
// remainder, because the candidate count expected further down is this quotient.
constexpr std::uint32_t kDistinctFingers = 50;
constexpr BioAPI_FMR kLevelThree = 2119;

// Setting up the machine failed: nothing to measure.
void Require(BioAPI_RETURN result, const char* step) {
  if (result == BioAPI_OK) return;
  std::fprintf(stderr, "%s: 0x%08x\n", step, result);
  std::abort();
}

// The pool size the provider reads when it is loaded (0: one thread per
// processor).
void SetIdentifyThreads(std::uint32_t threads) {
  using namespace torven;
  // The permission is raised only for this write. The outcome is kept in a bool so that the
  // permission is withdrawn before a failure is reported.
  platform::registry::SetMachineWriteAllowedForTesting(true);
  bioframework::CBioAPIRegistry key;
  const std::string path = std::string("BSP\\") + veinprovider::kIdentity.uuid_text + "\\Debug";
  // The && chain stops at the first failure, so the value is written only under a key whose path
  // was set and which was created.
  const bool written = key.SetKeyPath(path.c_str(), "NORTAVI\\BioAPI") && key.CreateKey() &&
                       key.SetDWORD("IdentifyThreads", threads);
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  if (!written) Require(0x01000101, "setting");
}

// An intermediate record of one placement of a simulated finger.
BioAPI_BIR CaptureOf(std::uint64_t finger, std::uint32_t placement, BioAPI_BIR_PURPOSE purpose,
                     std::vector<std::uint8_t>& pair) {
  // The record returned points into the caller's vector and owns nothing. The caller keeps that
  // vector alive and unresized for as long as the record is used.
  pair = SimulatedPair(finger, placement);
  BioAPI_BIR bir{};
  torven::veinprovider::FillBirHeader(bir.Header, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, purpose, nullptr);
  bir.BiometricData = {static_cast<std::uint32_t>(pair.size()), pair.data()};
  return bir;
}

// The provider module loaded and attached on a fresh machine, holding the
// probe and a population of encrypted enrolment records (each distinct
// finger's record repeated).
class IdentifyMachine : public torven::testing::ProviderModuleTest {
 public:
  explicit IdentifyMachine(std::uint32_t threads) {
    // This has to come before the module is loaded again, since the pool size is read at loading.
    // In the other order the run would measure the size set earlier.
    SetIdentifyThreads(threads);
    UnloadModule();
    LoadModule();
    Require(Load(), "load");
    // Attached without a sensor: the capture records are simulated and put straight into the
    // session by Template.
    Require(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), "attach");
    std::vector<BioAPI_BIR> distinct;
    for (std::uint64_t finger = 0; finger < kDistinctFingers; ++finger) {
      distinct.push_back(Encrypted(Template(100 + finger, 0, BioAPI_PURPOSE_ENROLL)));
    }
    members.resize(kMembers);
    for (std::uint32_t i = 0; i < kMembers; ++i) {
      const BioAPI_BIR& source = distinct[i % kDistinctFingers];
      // The assignment copies the source's data pointer too, so the next lines give each member a
      // buffer of its own. Without that, 200 members would share one buffer and the destructor
      // would free it 200 times.
      members[i] = source;
      members[i].BiometricData.Data = std::malloc(source.BiometricData.Length);
      std::memcpy(members[i].BiometricData.Data, source.BiometricData.Data, source.BiometricData.Length);
    }
    // These buffers came from the module and go back through its own Free, once the copies are
    // made. The members' buffers come from malloc here and are released with std::free.
    for (BioAPI_BIR& bir : distinct) (void)sp().Free(bir.BiometricData.Data);
    // Finger 100 + 25 = 125 is enrolled at the indexes with i % 50 == 25. Placement 1 instead of
    // the enrolled 0 makes the probe another sample of that finger, not the same data.
    probe = Template(100 + kDistinctFingers / 2, 1, BioAPI_PURPOSE_IDENTIFY);
  }
  ~IdentifyMachine() override {
    for (BioAPI_BIR& bir : members) std::free(bir.BiometricData.Data);
    (void)Unload();
  }
  // The test base class leaves this pure virtual; without a body the machine could not be
  // constructed outside a test run.
  void TestBody() override {}
  using ProviderModuleTest::sp;

  // A template made by the module from a stored capture record.
  BioAPI_BIR_HANDLE Template(std::uint64_t finger, std::uint32_t placement, BioAPI_BIR_PURPOSE purpose) {
    std::vector<std::uint8_t> pair;
    BioAPI_BIR_HANDLE capture = 0;
    BioAPI_BIR_HANDLE made = 0;
    Require(StoreRecord(kHandle, CaptureOf(finger, placement, purpose, pair), capture), "store");
    // The input holds the address of the local handle, not its value, so it is good only while
    // this call runs.
    const BioAPI_INPUT_BIR input{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &capture}};
    const BioAPI_RETURN result = purpose == BioAPI_PURPOSE_ENROLL
                                     ? sp().CreateTemplate(kHandle, &input, nullptr, nullptr, &made, nullptr, nullptr)
                                     : sp().Process(kHandle, &input, nullptr, &made);
    Require(result, "template");
    return made;
  }
  BioAPI_BIR Encrypted(BioAPI_BIR_HANDLE handle) {
    BioAPI_BIR bir{};
    Require(sp().GetBIRFromHandle(kHandle, handle, &bir), "encrypt");
    return bir;
  }

  std::vector<BioAPI_BIR> members;
  BioAPI_BIR_HANDLE probe = 0;
};

void BM_IdentifyMatchEncrypted(benchmark::State& state) {
  IdentifyMachine machine(static_cast<std::uint32_t>(state.range(0)));
  BioAPI_BIR_ARRAY_POPULATION array{kMembers, machine.members.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &machine.probe}};
  for (auto _ : state) {
    std::uint32_t count = 0;
    BioAPI_CANDIDATE* candidates = nullptr;
    // Finger 125 must be found exactly 200 times. A missed record and a false match with another
    // finger both change the count, and the run is then given up. SkipWithError does not leave the
    // loop by itself, hence the break.
    if (machine.sp().IdentifyMatch(kHandle, kLevelThree, &probe, &population, kMembers, 0, 0, &count, &candidates,
                                   -1) != BioAPI_OK ||
        count != kMembers / kDistinctFingers) {
      state.SkipWithError("the identification failed");
      break;
    }
    // The entries' index buffers go first, because their addresses are held in the array freed
    // after them. This release is part of the measured time.
    for (std::uint32_t i = 0; i < count; ++i) (void)machine.sp().Free(candidates[i].BIR.BIRInArray);
    (void)machine.sp().Free(candidates);
  }
}
// Process CPU time takes in the pool's threads, while real time shows what running them in
// parallel gains.
BENCHMARK(BM_IdentifyMatchEncrypted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The matching share: the same comparisons on plain records, below the
// entry layer.
void BM_IdentifyMatchingOnly(benchmark::State& state) {
  using namespace torven::veinprovider;
  // Declared before the setting is written, so that the write lands in this temporary root, and
  // destroyed after the objects declared below it.
  torven::testing::ScopedMachineRoot root;
  SetIdentifyThreads(static_cast<std::uint32_t>(state.range(0)));
  LoadProviderSettings({});
  // No pool of an earlier run's size may stay in use after the new setting is loaded.
  StopIdentifyPool();
  const auto sessions = SessionList::Create();
  if (sessions == nullptr) std::abort();
  Require(sessions->CreateSession(kHandle, kNoSensor), "session");
  const auto make = [&](std::uint64_t finger, std::uint32_t placement, BioAPI_BIR_PURPOSE purpose) {
    std::vector<std::uint8_t> pair;
    const BioAPI_BIR capture = CaptureOf(finger, placement, purpose, pair);
    // The union's field takes a non-const pointer, hence the cast. The record is passed whole
    // rather than by handle, so pair has to live until the template is made.
    const BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {.BIR = const_cast<BioAPI_BIR*>(&capture)}};
    BioAPI_BIR_HANDLE made = 0;
    Require(purpose == BioAPI_PURPOSE_ENROLL ? CreateTemplateRecord(*sessions, kHandle, &input, made)
                                             : ProcessRecord(*sessions, kHandle, &input, made),
            "template");
    return made;
  };
  std::vector<OwnedBir> distinct(kDistinctFingers);
  for (std::uint64_t finger = 0; finger < kDistinctFingers; ++finger) {
    Require(sessions->FetchRecord(kHandle, make(100 + finger, 0, BioAPI_PURPOSE_ENROLL), distinct[finger].get()),
            "fetch");
  }
  std::vector<BioAPI_BIR> members(kMembers);
  // Unlike the encrypted population, these are shallow copies: 200 members share each buffer, and
  // distinct must outlive the loop. Nothing is freed through members.
  for (std::uint32_t i = 0; i < kMembers; ++i) members[i] = distinct[i % kDistinctFingers].get();
  BioAPI_BIR_ARRAY_POPULATION array{kMembers, members.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  BioAPI_BIR_HANDLE probe_handle = make(100 + kDistinctFingers / 2, 1, BioAPI_PURPOSE_IDENTIFY);
  const BioAPI_INPUT_BIR probe{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &probe_handle}};
  for (auto _ : state) {
    std::vector<Candidate> found;
    if (IdentifyInPopulation(*sessions, kHandle, &probe, &population,
                             IdentifyRequest{kLevelThree, kMembers, 0, -1}, found) != BioAPI_OK) {
      state.SkipWithError("the identification failed");
      break;
    }
    benchmark::DoNotOptimize(found.data());
  }
  // Reached after a failed identification too, so neither the pool nor the settings carry over
  // into the next run.
  StopIdentifyPool();
  ResetProviderSettings();
}
BENCHMARK(BM_IdentifyMatchingOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
