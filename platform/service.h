// The service manager's stand-in: services registered under HKLM
// SYSTEM\CurrentControlSet\Services\<name> (Type, Start, ErrorControl,
// ObjectName, DependOnService, ImagePath, DisplayName, as Windows keeps
// them), started as background processes and stopped with SIGTERM, the stop
// control.
//
// A started service tells the manager it runs by writing its pid file
// ("services/<name>.pid" under the machine root) through
// ReportServiceRunning; it removes the file when it stops. A start waits a
// bounded time for that report, and fails at once when the program ends
// before it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::service {

// Values as Windows stores them.
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint32_t SERVICE_DISABLED = 4;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;

// Win32 numbers of the service calls.
inline constexpr Win32Error kErrorServiceRequestTimeout = 1053;
inline constexpr Win32Error kErrorServiceAlreadyRunning = 1056;
inline constexpr Win32Error kErrorServiceDisabled = 1058;
inline constexpr Win32Error kErrorServiceDoesNotExist = 1060;
inline constexpr Win32Error kErrorServiceNotActive = 1062;
inline constexpr Win32Error kErrorProcessAborted = 1067;
inline constexpr Win32Error kErrorServiceExists = 1073;

struct ServiceConfig {
  std::u16string name;
  std::u16string display_name;
  std::uint32_t type = SERVICE_WIN32_OWN_PROCESS;
  std::uint32_t start = SERVICE_DEMAND_START;
  std::uint32_t error_control = SERVICE_ERROR_NORMAL;
  std::u16string account = u"LocalSystem";  // ObjectName
  std::vector<std::u16string> dependencies;
  std::u16string image_path;  // absolute, or a bare name in the programs folder
};

// CreateService: 1073 when it exists; 5 unless this process may write
// machine settings.
TORVEN_PLATFORM_API Status InstallService(const ServiceConfig& config);
// DeleteService (stopping it first when it runs): 1060 when missing.
TORVEN_PLATFORM_API Status DeleteService(std::u16string_view name);
TORVEN_PLATFORM_API Result<ServiceConfig> QueryServiceConfig(std::u16string_view name);

enum class ServiceState : std::uint32_t { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4 };
struct ServiceStatus {
  ServiceState state = ServiceState::kStopped;
  pid_t pid = 0;
};
TORVEN_PLATFORM_API Result<ServiceStatus> QueryServiceStatus(std::u16string_view name);

// StartService: runs the image and waits up to `patience` for it to report
// running. 1056 when it runs, 1058 disabled, 1060 missing, 1053 when it did
// not report in time, 1067 when it ended first (its exit code in
// *exit_code when given), 2 when the image cannot be found.
TORVEN_PLATFORM_API Status StartService(std::u16string_view name,
                                        std::chrono::milliseconds patience = std::chrono::seconds(10),
                                        int* exit_code = nullptr);
// Sends the stop control and waits up to `patience` for the process to end.
// 1062 when it does not run, 1053 when it outlived the wait.
TORVEN_PLATFORM_API Status StopService(std::u16string_view name,
                                       std::chrono::milliseconds patience = std::chrono::seconds(10));
// Starts every automatic service that does not run; the first failure.
TORVEN_PLATFORM_API Status StartAutomaticServices();

// Called by a service's own program once it serves: writes its pid file.
TORVEN_PLATFORM_API Status ReportServiceRunning(std::u16string_view name);
// Called by it when it stops: removes the pid file.
TORVEN_PLATFORM_API void ReportServiceStopped(std::u16string_view name);

}  // namespace torven::platform::service
