// The whole relay road in one process: RemoteSensorServer in a remote
// session of the stand-in, the client host with RemoteSensorClient.dll and
// the fake provider as the client PC's. Times a relayed detach (request,
// dispatch on the client PC, provider call, reply) and a GUI state
// callback's round trip from the client PC's provider to the application's
// callback and back (round trips per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bioapi/biospi.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/remote_desktop/client_host.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "remotesensor/server/relay_state.h"
#include "remotesensor/settings/relay_registry.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"

namespace {

using namespace torven;
namespace registry = platform::registry;

// The same sixteen bytes, in the same order, as the key name the RelayRoad constructor writes:
// 0xe4, 0x1a, 0x93, 0x57 appear there as e41a9357. Change both together.
constexpr BioAPI_UUID kProvider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                   0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};
// Chosen by the caller: BioSPI_BSPAttach is given this number, and every later call names the
// attachment by it.
constexpr BioAPI_HANDLE kHandle = 3;

BioAPI_RETURN NoEvent(const BioAPI_UUID*, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT) { return 0; }
BioAPI_RETURN NoBfps(BioAPI_BFP_SCHEMA**, uint32_t*) { return 0; }
BioAPI_RETURN NoFree(void*) { return 0; }
// Answers at once, so the timed round trip holds almost no application work. The response is
// written only when the caller passed a place for it.
BioAPI_RETURN ApplicationState(void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE,
                               BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  if (response != nullptr) *response = 1;
  return 0;
}

// Both ends of the relay in one process. Construction builds it in order of dependence and leaves
// the outcome in ready(), which a benchmark must check before making relayed calls.
class RelayRoad {
 public:
  RelayRoad() {
    root_ = std::filesystem::temp_directory_path() / ("torven-relay-client-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("TORVEN_ROOT", root_.c_str(), 1);
    registry::SetMachineWriteAllowedForTesting(true);
    auto provider = registry::Key::Create(
        registry::Hive::kLocalMachine,
        std::string(remotesensor::kRBSPRootKeyPath) + "\\{e41a9357-67df-44d5-80e3-64935d21b642}", registry::Access::kAll);
    (void)provider->SetString("Path", FAKE_BSP);
    auto addin = registry::Key::Create(registry::Hive::kCurrentUser,
                                       std::string(platform::remote_desktop::kAddInsKeyPath) + "\\VCNRBSP",
                                       registry::Access::kAll);
    (void)addin->SetString("Name", RELAY_CLIENT_MODULE);
    // Loads the module that the provider key's Path names, to get at its control object. The GUI
    // benchmark relies on the provider reached through the relay sharing that object.
    fake_module_ = std::move(platform::Module::Load(FAKE_BSP).value());
    fake_ = reinterpret_cast<testing::FakeBspControl* (*)()>(fake_module_->Resolve("FakeBsp_Control"))();
    host_ = std::move(platform::remote_desktop::SessionHost::Create().value());
    session_.emplace(host_->session_id());
    client_ = std::move(platform::remote_desktop::ClientHost::Create().value());
    // The chain stops at the first failure, so nothing is attached unless the client connected and
    // the provider loaded.
    ready_ = client_->Connect(host_->client_socket_path()).ok() && remotesensor::RelayProcessAttach() &&
             BioSPI_BSPLoad(&kProvider, NoEvent, NoBfps, NoFree) == BioAPI_OK &&
             BioSPI_BSPAttach(&kProvider, 0x20, nullptr, 0, kHandle) == BioAPI_OK;
  }
  // Takes the road down from the relay inwards: the relay detaches while client and host still
  // exist, and the session ends before the host that gave its ID. The fake module, a member, is
  // unloaded only after this body.
  ~RelayRoad() {
    remotesensor::RelayProcessDetach();
    client_.reset();
    session_.reset();
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool ready() const { return ready_; }
  testing::FakeBspControl& fake() { return *fake_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::Module> fake_module_;
  // Not owned; valid only while fake_module_ stays loaded.
  testing::FakeBspControl* fake_ = nullptr;
  std::unique_ptr<platform::remote_desktop::SessionHost> host_;
  std::optional<platform::ScopedSession> session_;
  std::unique_ptr<platform::remote_desktop::ClientHost> client_;
  bool ready_ = false;
};

void BM_RelayedCallThroughTheAddIn(benchmark::State& state) {
  RelayRoad road;
  if (!road.ready()) return state.SkipWithError("the relay road did not start");
  for (auto _ : state) benchmark::DoNotOptimize(BioSPI_FreeBIRHandle(kHandle, 1));
}
// Wall time, because the calling thread's CPU time would leave out its wait for the reply.
BENCHMARK(BM_RelayedCallThroughTheAddIn)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GuiStateRoundTrip(benchmark::State& state) {
  RelayRoad road;
  if (!road.ready()) return state.SkipWithError("the relay road did not start");
  if (BioSPI_SetGUICallbacks(kHandle, nullptr, nullptr, ApplicationState, nullptr) != BioAPI_OK) {
    return state.SkipWithError("the GUI callbacks were not set");
  }
  // What the provider received, recorded without the handle: 0 and 1 are the streaming callback
  // and context (null here), 2 and 3 the state callback and its context.
  const auto arguments = road.fake().LastArguments(testing::FakeEntry::kSetGUICallbacks);
  const auto callback = reinterpret_cast<BioAPI_GUI_STATE_CALLBACK>(arguments.at(2));
  void* context = reinterpret_cast<void*>(arguments.at(3));
  // The provider's callbacks run inside a call of the server process; the
  // capture stands for it while the loop plays the provider.
  road.fake().BlockNext(testing::FakeEntry::kCapture);
  // Needs its own thread, since the blocked capture does not return until Release.
  std::thread capture([] {
    BioAPI_BIR_HANDLE captured = 0;
    (void)BioSPI_Capture(kHandle, 1, 0, nullptr, &captured, -1, nullptr);
  });
  // Without this wait the first callbacks could run before the capture has reached the provider.
  road.fake().WaitUntilBlocked();
  for (auto _ : state) {
    BioAPI_GUI_RESPONSE response = 0;
    benchmark::DoNotOptimize(callback(context, 1, &response, 0, 0, nullptr));
  }
  // One item per iteration, so the reported rate is round trips per second: 1,000 iterations in
  // 0.5 s give 2,000.
  state.SetItemsProcessed(state.iterations());
  // Must come before the join, which would otherwise wait forever on the blocked capture.
  road.fake().Release();
  capture.join();
}
BENCHMARK(BM_GuiStateRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
