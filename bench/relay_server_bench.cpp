// The relay provider in a remote session of the stand-in, against a client
// PC that answers every request at once (result 0, no outputs): the round
// trip of a detach, and of an identify-match over 1,000 encrypted 520-byte
// records (the population crosses to the client PC); and the CPU an idle
// started link costs (reader and janitor waiting).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "bioapi/biospi.h"
#include "platform/registry.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "remotesensor/server/relay_state.h"
#include "remotesensor/settings/relay_registry.h"
#include "tests/remotesensor/server/scripted_client_pc.h"

namespace {

using namespace torven;

constexpr BioAPI_UUID kProvider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                   0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};
constexpr std::size_t kRecordBytes = 520;

BioAPI_RETURN NoEvent(const BioAPI_UUID*, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT) { return 0; }
BioAPI_RETURN NoBfps(BioAPI_BFP_SCHEMA**, uint32_t*) { return 0; }
BioAPI_RETURN NoFree(void*) { return 0; }

// A machine root of its own with the relay key, this process in a remote
// session with an echoing client PC, and the relay loaded.
class RelaySession {
 public:
  RelaySession() {
    root_ = std::filesystem::temp_directory_path() / ("torven-relay-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("TORVEN_ROOT", root_.c_str(), 1);
    platform::registry::SetMachineWriteAllowedForTesting(true);
    (void)platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, remotesensor::kRBSPRootKeyPath,
                                          platform::registry::Access::kAll);
    host_ = std::move(platform::remote_desktop::SessionHost::Create().value());
    session_.emplace(host_->session_id());
    client_ = std::make_unique<testing::ScriptedClientPc>(std::move(
        platform::remote_desktop::ClientConnection::Connect(host_->client_socket_path(), {"VCNRBSP"}).value()));
    (void)remotesensor::RelayProcessAttach();
    loaded_ = BioSPI_BSPLoad(&kProvider, NoEvent, NoBfps, NoFree) == BioAPI_OK;
  }
  ~RelaySession() {
    remotesensor::RelayProcessDetach();
    client_.reset();
    host_.reset();
    session_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool loaded() const { return loaded_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::remote_desktop::SessionHost> host_;
  std::optional<platform::ScopedSession> session_;
  std::unique_ptr<testing::ScriptedClientPc> client_;
  bool loaded_ = false;
};

void BM_DetachRoundTrip(benchmark::State& state) {
  RelaySession session;
  if (!session.loaded()) return state.SkipWithError("the relay did not load");
  for (auto _ : state) benchmark::DoNotOptimize(BioSPI_BSPDetach(1));
}
BENCHMARK(BM_DetachRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_IdentifyMatchRoundTrip(benchmark::State& state) {
  RelaySession session;
  if (!session.loaded()) return state.SkipWithError("the relay did not load");
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::vector<std::uint8_t>> data(count, std::vector<std::uint8_t>(kRecordBytes, 0x5A));
  std::vector<BioAPI_BIR> members(count);
  for (std::size_t i = 0; i < count; ++i) {
    members[i].Header.HeaderVersion = 0x20;
    members[i].BiometricData = {kRecordBytes, data[i].data()};
  }
  BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(count), members.data()};
  BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {}};
  population.BIRs.BIRArray = &array;
  BioAPI_BIR_HANDLE probe = 1;
  BioAPI_INPUT_BIR processed{BioAPI_BIR_HANDLE_INPUT, {}};
  processed.InputBIR.BIRinBSP = &probe;
  for (auto _ : state) {
    std::uint32_t results = 0;
    BioAPI_CANDIDATE* candidates = nullptr;
    benchmark::DoNotOptimize(
        BioSPI_IdentifyMatch(1, 0, &processed, &population, 0, 0, 1, &results, &candidates, 0));
  }
}
BENCHMARK(BM_IdentifyMatchRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU of the whole process (link threads, session host and client PC
// included) while a started link has nothing to do, as a share of one core.
void BM_IdleStartedLinkCpu(benchmark::State& state) {
  RelaySession session;
  if (!session.loaded()) return state.SkipWithError("the relay did not load");
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu_start = ProcessCpuSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += ProcessCpuSeconds() - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  }
  state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleStartedLinkCpu)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
