// The security log at its size limit: appending one entry to a file of
// 20,000,000 bytes (the whole file is read to number the line, in large
// blocks; the target is a median of at most 20 ms), and making the upload
// request of such a file (read, Base64 and envelope in one pass each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "logon/common/module_resources.h"
#include "logon/common/security_log/security_log_file.h"
#include "logon/common/security_log/security_log_line.h"
#include "logon/common/server/mhub_base.h"
#include "logon/common/server/soap_messages.h"
#include "logon/resources/logon_resources.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven {
namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;

constexpr std::uint64_t kFullFile = 20'000'000;

// A machine root with a server configured and QVXLOG.000 of kFullFile bytes of lines.
class FullLog {
 public:
  FullLog() {
    registry::SetMachineWriteAllowedForTesting(true);
    logon::SetModuleResources(&logon::CredProvResources());
    auto gina = registry::Key::Create(registry::Hive::kLocalMachine, u"Software\\NORTAVI SOFT\\TORVEN\\GINA",
                                      registry::Access::kAll);
    if (!gina || !gina->SetString(u"QVX_SERVER", u"https://localhost:1/UtilityService.asmx").ok()) std::abort();
    if (SecurityLogFile(u"NORTAVI SOFT", u"QVX").GetLogFolder(folder_) < 0) std::abort();
    const std::string line = FormatSecurityLogLine(1, u"201");
    std::string block;
    while (block.size() + line.size() <= (1u << 20)) block += line;
    std::ofstream file(Path(), std::ios::binary);
    for (std::uint64_t written = 0; written < kFullFile;) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), kFullFile - written));
      file.write(block.data(), static_cast<std::streamsize>(part));
      written += part;
    }
  }
  ~FullLog() { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  fs::path Path() const { return folder_ / "QVXLOG.000"; }

 private:
  testing::ScopedMachineRoot root_;
  fs::path folder_;
};

void BM_AppendToFullFile(benchmark::State& state) {
  FullLog log;
  MHubBase base;
  for (auto _ : state) {
    if (base.WriteSecurityLog(106) != com::S_OK) state.SkipWithError("the entry was not written");
    state.PauseTiming();
    fs::resize_file(log.Path(), kFullFile);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFullFile));
}
BENCHMARK(BM_AppendToFullFile)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_UploadRequestOfFullFile(benchmark::State& state) {
  FullLog log;
  for (auto _ : state) {
    auto file = platform::files::LockedFile::Open(log.Path(), platform::files::LockedFile::Mode::kReadOnly);
    const logon::soap::RequestFrame frame = logon::soap::UploadLogFileFrame();
    std::string envelope = frame.head;
    if (!file || SecurityLogFile::ReadFileAsBase64(*file, envelope) != com::S_OK) state.SkipWithError("unreadable");
    envelope += frame.tail;
    benchmark::DoNotOptimize(envelope.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFullFile));
}
BENCHMARK(BM_UploadRequestOfFullFile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace torven
