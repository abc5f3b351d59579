/*
 * Keeps each service's configuration in a registry key and its running state in a pid file, and
 * joins the two by the service's name. Installing writes the key; starting reads it, launches the
 * program and polls until the pid file names that process. The program itself must call
 * ReportServiceRunning for a start to succeed, and ReportServiceStopped when it ends. Status,
 * stopping and deletion all judge a service by its pid file together with whether that process
 * still lives, so a leftover file does not count as running.
 */
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <thread>

#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"

namespace torven::platform::service {
namespace {

using registry::Access;
using registry::Hive;
using registry::Key;

constexpr char16_t kServicesRoot[] = u"SYSTEM\\CurrentControlSet\\Services";
// Pause between looks at the pid file or the process, in both StartService and StopService.
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr Hive kMachineHive = Hive::kLocalMachine;

std::u16string KeyPath(std::u16string_view name) { return kServicesRoot + (u"\\" + std::u16string(name)); }

// The name becomes a single registry key component and part of a file name. A separator or a dot
// name would lead to another key or folder, so these are refused before any path is built.
bool ValidName(std::u16string_view name) {
  return !name.empty() && name.size() <= 256 && name.find_first_of(u"\\/") == std::u16string_view::npos &&
         name != u"." && name != u"..";
}

std::filesystem::path PidFile(std::u16string_view name) {
  return MachineFolder("services") / (text::Utf16ToUtf8Lossy(name) + ".pid");
}

std::filesystem::path ErrorLog(std::u16string_view name) {
  return MachineFolder("services") / (text::Utf16ToUtf8Lossy(name) + ".log");
}

// The pid a running service reported, or 0.
pid_t ReportedPid(std::u16string_view name) {
  auto contents = files::ReadPrivateFile(PidFile(name), 32);
  if (!contents) return 0;
  pid_t pid = 0;
  const char* begin = reinterpret_cast<const char*>(contents->bytes.data());
  const auto [end, error] = std::from_chars(begin, begin + contents->bytes.size(), pid);
  // A file that is missing, unreadable or without a positive number counts as not running, just
  // like one whose process has ended.
  if (error != std::errc{} || pid <= 0) return 0;
  return ProcessEnded(pid) ? 0 : pid;
}

// Cuts at each NUL and drops empty pieces, so "A\0B\0\0" gives A and B. Text without a final NUL
// still yields its last piece.
std::vector<std::u16string> SplitMulti(std::u16string_view multi) {
  std::vector<std::u16string> parts;
  while (!multi.empty()) {
    const auto end = multi.find(u'\0');
    if (end != 0) parts.emplace_back(multi.substr(0, end));
    if (end == std::u16string_view::npos) break;
    multi.remove_prefix(end + 1);
  }
  return parts;
}

// A value that cannot be read comes back as an empty string, so callers cannot tell missing from
// empty.
std::u16string StringOr(const Key& key, std::u16string_view name) {
  auto value = key.GetString(name);
  return value ? *value : std::u16string();
}

// A REG_MULTI_SZ's strings.
std::vector<std::u16string> ReadMulti(const Key& key, std::u16string_view name) {
  registry::ValueType type = 0;
  std::uint32_t size = 0;
  // The first query passes no buffer and only learns the type and size; the second fetches the
  // data. Any other type gives an empty list.
  if (!key.QueryValue(name, &type, nullptr, &size).ok() || type != registry::kRegMultiSz) return {};
  std::vector<std::uint8_t> data(size);
  if (!key.QueryValue(name, &type, data.data(), &size).ok()) return {};
  // Uses the size set by the second query, not the buffer's length, to bound the data.
  return SplitMulti(registry::FromStringData(std::span<const std::uint8_t>(data.data(), size)));
}


Status WriteConfig(Key& key, const ServiceConfig& config) {
  std::u16string multi;
  // Each string ends in a NUL and one more closes the list: A and B become "A\0B\0\0". With no
  // dependencies a lone NUL is stored, which SplitMulti reads back as an empty list.
  for (const auto& dependency : config.dependencies) multi += dependency + u'\0';
  multi += u'\0';
  // All the writes run while the array is being built; the loop afterwards returns the first
  // failure among them.
  const Status steps[] = {
      key.SetDword(std::u16string_view(u"Type"), config.type),
      key.SetDword(std::u16string_view(u"Start"), config.start),
      key.SetDword(std::u16string_view(u"ErrorControl"), config.error_control),
      key.SetString(std::u16string_view(u"ObjectName"), config.account),
      key.SetValue(std::u16string_view(u"DependOnService"), registry::kRegMultiSz, registry::ToStringData(multi)),
      key.SetString(std::u16string_view(u"ImagePath"), config.image_path, registry::kRegExpandSz),
      key.SetString(std::u16string_view(u"DisplayName"), config.display_name),
  };
  for (const Status& step : steps) {
    if (!step) return step;
  }
  return {};
}

}  // namespace

Status InstallService(const ServiceConfig& config) {
  if (!ValidName(config.name)) return kErrorInvalidParameter;
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // The existence check and the creation share one transaction on the machine hive, so they belong
  // together and should not be split.
  return registry::RunTransaction(std::span<const Hive>(&kMachineHive, 1), [&]() -> Status {
    if (Key::Open(Hive::kLocalMachine, KeyPath(config.name), Access::kRead)) return kErrorServiceExists;
    auto key = Key::Create(Hive::kLocalMachine, KeyPath(config.name), Access::kAll);
    if (!key) return key.error();
    return WriteConfig(*key, config);
  });
}

Result<ServiceConfig> QueryServiceConfig(std::u16string_view name) {
  if (!ValidName(name)) return Result<ServiceConfig>::Error(kErrorInvalidParameter);
  auto key = Key::Open(Hive::kLocalMachine, KeyPath(name), Access::kRead);
  if (!key) {
    return Result<ServiceConfig>::Error(key.error() == kErrorFileNotFound ? kErrorServiceDoesNotExist : key.error());
  }
  // The results of the number reads are ignored, so a service lacking one of them can still be
  // queried.
  ServiceConfig config;
  config.name = name;
  (void)key->GetDword(std::u16string_view(u"Type"), &config.type);
  (void)key->GetDword(std::u16string_view(u"Start"), &config.start);
  (void)key->GetDword(std::u16string_view(u"ErrorControl"), &config.error_control);
  config.account = StringOr(*key, u"ObjectName");
  config.dependencies = ReadMulti(*key, u"DependOnService");
  config.image_path = StringOr(*key, u"ImagePath");
  config.display_name = StringOr(*key, u"DisplayName");
  return config;
}

// Stopping has to come before the key is removed, because StopService looks up the configuration
// itself and would report the service as missing. If the stop fails, the registration is kept. The
// name is validated through QueryServiceConfig.
Status DeleteService(std::u16string_view name) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  auto config = QueryServiceConfig(name);
  if (!config) return config.error();
  if (ReportedPid(name) != 0) {
    if (Status stopped = StopService(name); !stopped) return stopped;
  }
  auto services = Key::Open(Hive::kLocalMachine, std::u16string_view(kServicesRoot), Access::kAll);
  if (!services) return services.error();
  return services->DeleteTree(name);
}

Result<ServiceStatus> QueryServiceStatus(std::u16string_view name) {
  auto config = QueryServiceConfig(name);
  if (!config) return Result<ServiceStatus>::Error(config.error());
  const pid_t pid = ReportedPid(name);
  // Only running and stopped are reported; a program started but not yet reported shows as
  // stopped.
  return ServiceStatus{pid != 0 ? ServiceState::kRunning : ServiceState::kStopped, pid};
}

Status StartService(std::u16string_view name, std::chrono::milliseconds patience, int* exit_code) {
  // Set before the first return, so a start refused before launch leaves -1 for the caller.
  if (exit_code != nullptr) *exit_code = -1;
  auto config = QueryServiceConfig(name);
  if (!config) return config.error();
  if (config->start == SERVICE_DISABLED) return kErrorServiceDisabled;
  if (ReportedPid(name) != 0) return kErrorServiceAlreadyRunning;
  const auto program = ResolveRegisteredProgram(config->image_path);
  if (!program) return kErrorFileNotFound;
  auto pid = StartDetachedProgram(*program, {}, ErrorLog(name));
  if (!pid) return pid.error();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The report must come from the very process launched here. A program that hands over to a
    // child with another pid would not satisfy this wait.
    if (ReportedPid(name) == *pid) return {};
    if (ProcessEnded(*pid, exit_code)) return kErrorProcessAborted;
    // Tested after both checks, so even a patience of zero looks once for a report.
    if (std::chrono::steady_clock::now() >= deadline) return kErrorServiceRequestTimeout;
    std::this_thread::sleep_for(kPoll);
  }
}

Status StopService(std::u16string_view name, std::chrono::milliseconds patience) {
  auto config = QueryServiceConfig(name);
  if (!config) return config.error();
  const pid_t pid = ReportedPid(name);
  // From here the pid is kept in hand, since the service may remove its pid file while it shuts
  // down.
  if (pid == 0) return kErrorServiceNotActive;
  if (::kill(pid, SIGTERM) != 0) return files::FromErrno(errno);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return kErrorServiceRequestTimeout;
    std::this_thread::sleep_for(kPoll);
  }
  std::error_code ignored;
  std::filesystem::remove(PidFile(name), ignored);  // a service that died without its report
  return {};
}

Status StartAutomaticServices() {
  auto services = Key::Open(Hive::kLocalMachine, std::u16string_view(kServicesRoot), Access::kRead);
  // A missing services key means nothing was ever installed, which is success with nothing to
  // start.
  if (!services) return services.error() == kErrorFileNotFound ? Status{} : Status(services.error());
  char16_t name[registry::kMaxKeyNameLength + 1];
  for (std::uint32_t index = 0;; ++index) {
    // Reset on each round because EnumKey takes the buffer's capacity in this variable and returns
    // the name's length in it.
    std::uint32_t length = registry::kMaxKeyNameLength + 1;
    if (!services->EnumKey(index, name, &length).ok()) return {};
    const std::u16string_view service(name, length);
    auto config = QueryServiceConfig(service);
    if (!config || config->start != SERVICE_AUTO_START || config->image_path.empty()) continue;
    // Services start one after another, each with StartService's default patience. A failure ends
    // the walk, so later ones are not tried; one already running is passed over.
    const Status started = StartService(service);
    if (!started && started.error() != kErrorServiceAlreadyRunning) return started;
  }
}

// Records the caller's own pid, so it must run inside the service process. The atomic write keeps
// a polling StartService from reading half a number.
Status ReportServiceRunning(std::u16string_view name) {
  if (!ValidName(name)) return kErrorInvalidParameter;
  const std::string pid = std::to_string(::getpid());
  return files::WriteFileAtomically(MachineFolder("services"), text::Utf16ToUtf8Lossy(name) + ".pid",
                                    std::span(reinterpret_cast<const std::uint8_t*>(pid.data()), pid.size()),
                                    S_IRUSR | S_IWUSR);
}

void ReportServiceStopped(std::u16string_view name) {
  if (!ValidName(name)) return;
  std::error_code ignored;
  std::filesystem::remove(PidFile(name), ignored);
}

}  // namespace torven::platform::service
