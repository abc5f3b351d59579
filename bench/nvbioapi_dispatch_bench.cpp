// The cost the framework adds to a per-attachment call: the lock-coupled
// lookup from handle to attachment and the call through the entry table, on
// one thread and on several threads calling on one attachment (a cancel
// beside a capture). Calls whose outputs are handles allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bioapi/bioapi.h"
#include "platform/registry.h"

namespace {

const BioAPI_UUID kProvider = {0x5e, 0x57, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1};

// A fresh private machine root, removed when the program ends, so runs side
// by side never share one and none is left behind.
class PrivateMachineRoot {
 public:
  PrivateMachineRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torven-dispatch-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    ::setenv("TORVEN_ROOT", path_.c_str(), 1);
  }
  ~PrivateMachineRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateMachineRoot(const PrivateMachineRoot&) = delete;
  PrivateMachineRoot& operator=(const PrivateMachineRoot&) = delete;

 private:
  std::filesystem::path path_;
};

// A machine root with the fake provider registered, loaded and attached.
BioAPI_HANDLE AttachedFake() {
  static const PrivateMachineRoot root;
  static const BioAPI_HANDLE handle = [] {
    torven::platform::registry::SetMachineWriteAllowedForTesting(true);
    std::string path = FAKE_BSP_MODULE;
    BioAPI_BSP_SCHEMA schema{};
    std::memcpy(schema.BSPUuid, kProvider, sizeof kProvider);
    schema.Path = reinterpret_cast<std::uint8_t*>(path.data());
    BioAPI_INSTALL_ERROR error{};
    BioAPI_HANDLE attached = 0;
    if (BioAPI_Util_InstallBSP(BioAPI_INSTALL_ACTION_INSTALL, &error, &schema) != BioAPI_OK ||
        BioAPI_Init(BioAPI_VERSION_2_0) != BioAPI_OK || BioAPI_BSPLoad(&kProvider, nullptr, nullptr) != BioAPI_OK ||
        BioAPI_BSPAttach(&kProvider, BioAPI_VERSION_2_0, nullptr, 0, &attached) != BioAPI_OK) {
      std::abort();
    }
    return attached;
  }();
  return handle;
}

void BM_DispatchCancel(benchmark::State& state) {
  const BioAPI_HANDLE handle = AttachedFake();
  for (auto _ : state) benchmark::DoNotOptimize(BioAPI_Cancel(handle));
}
BENCHMARK(BM_DispatchCancel)->Threads(1)->Threads(4);

void BM_DispatchCapture(benchmark::State& state) {
  const BioAPI_HANDLE handle = AttachedFake();
  BioAPI_BIR_HANDLE captured = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BioAPI_Capture(handle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr));
  }
}
BENCHMARK(BM_DispatchCapture);

void BM_StaleHandle(benchmark::State& state) {
  const BioAPI_HANDLE stale = AttachedFake() ^ 1;
  for (auto _ : state) benchmark::DoNotOptimize(BioAPI_Cancel(stale));
}
BENCHMARK(BM_StaleHandle);

}  // namespace
