// One whole capture of a steady finger, with the application's state
// callback (no dialog): through the sensor port with a scripted finger (the
// capture loop's own work, frames handed over at once), and through the
// provider module, the driver and the simulated K-7 (the simulator's
// rendering, the frame cipher and the driver's work counted in). CPU time
// is the whole process's, every thread included; the frames a capture took
// are the "frames" counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "sim/finger/finger_placement.h"
#include "tests/veinprovider/provider/capture_flow_fixture.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace {

using torven::veinprovider::testing::CaptureFlowTest;

constexpr std::uint64_t kFinger = 0x5EED0017;
constexpr BioAPI_HANDLE kHandle = 0x00800002;

BioAPI_RETURN QuietState(void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE,
                         BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  *response = 0;
  return BioAPI_OK;
}

// Setting up the machine failed: nothing to measure.
void Require(bool ok, const char* step) {
  if (ok) return;
  std::fprintf(stderr, "%s failed\n", step);
  std::abort();
}

class ScriptedMachine : public CaptureFlowTest {
 public:
  ScriptedMachine() {
    sensor_.Show(torven::veinprovider::testing::SteadyFinger(kFinger));
    Require(sessions_->SetGuiCallbacks(torven::veinprovider::testing::kFlowHandle,
                                       {nullptr, nullptr, &QuietState, nullptr}) == BioAPI_OK,
            "callbacks");
  }
  void TestBody() override {}

  BioAPI_RETURN Capture() {
    return torven::veinprovider::CaptureWithGuide(context_, BioAPI_PURPOSE_VERIFY, -1, pair_, nullptr);
  }
  std::size_t Frames() const { return sensor_.Blocks().size(); }
};

void BM_CaptureScriptedSteadyFinger(benchmark::State& state) {
  ScriptedMachine machine;
  for (auto _ : state) Require(machine.Capture() == BioAPI_OK, "capture");
  state.counters["frames"] = benchmark::Counter(static_cast<double>(machine.Frames()),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureScriptedSteadyFinger)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

class SimulatedMachine : public torven::testing::ProviderModuleTest {
 public:
  SimulatedMachine() : sensor_(Plug()) {
    Require(Load() == BioAPI_OK, "load");
    Require(Attach(kHandle) == BioAPI_OK, "attach");
    Require(sp().SetGUICallbacks(kHandle, &Blank, nullptr, &Counting, &frames_) == BioAPI_OK, "callbacks");
    Require(torven::sim::PlaceFinger(sensor_.instance_id, kFinger).ok(), "finger");
  }
  ~SimulatedMachine() override { (void)Unload(); }
  void TestBody() override {}

  BioAPI_RETURN Capture() {
    BioAPI_BIR_HANDLE captured = 0;
    const BioAPI_RETURN result = sp().Capture(kHandle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr);
    (void)sp().FreeBIRHandle(kHandle, captured);
    return result;
  }
  long frames() const { return frames_; }

 private:
  static BioAPI_RETURN Blank(void*, const BioAPI_GUI_BITMAP*) { return BioAPI_OK; }
  // Message 0 comes before every frame.
  static BioAPI_RETURN Counting(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                                BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
    if (message == 0) ++*static_cast<long*>(context);
    *response = 0;
    return BioAPI_OK;
  }

  torven::testing::PluggedSensor sensor_;
  long frames_ = 0;
};

void BM_CaptureSimulatedK7(benchmark::State& state) {
  SimulatedMachine machine;
  for (auto _ : state) Require(machine.Capture() == BioAPI_OK, "capture");
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(machine.frames()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureSimulatedK7)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
