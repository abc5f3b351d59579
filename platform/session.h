// Sessions: which logon session a process runs in. The console is session 1;
// a remote session is made by the session host (platform/remote_desktop/
// session_host.h), which gives it the next free id from 2 under the machine
// root and starts its programs with TORVEN_SESSION_ID set. A process takes
// its session from that variable (console when it is unset or not a number
// of 1 or more); a test may inject one for the whole process instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

inline constexpr std::uint32_t kConsoleSessionId = 1;
inline constexpr char kSessionIdVariable[] = "TORVEN_SESSION_ID";

// The calling process's session id.
TORVEN_PLATFORM_API std::uint32_t CurrentSessionId();

// True in a remote session: our answer to GetSystemMetrics(SM_REMOTESESSION).
TORVEN_PLATFORM_API bool IsRemoteSession();

// The calling process's id.
TORVEN_PLATFORM_API std::uint32_t CurrentProcessId();

// The session of `process_id`, which must be the calling process (87 for
// any other: we keep no table of other processes' sessions), or the failure
// a test injected.
TORVEN_PLATFORM_API Result<std::uint32_t> ProcessIdToSessionId(std::uint32_t process_id);

// The private folder of session `session_id` under the machine root (not
// created by this call).
TORVEN_PLATFORM_API std::filesystem::path SessionFolder(std::uint32_t session_id);

// The name of a kernel object as the calling session sees it: "Local\X"
// becomes private to the session, any other name is shared by all sessions.
TORVEN_PLATFORM_API std::string SessionObjectName(std::string_view name);

// For tests: the process runs in `session_id` while this lives, and
// ProcessIdToSessionId fails with `lookup_failure` when it is set.
class TORVEN_PLATFORM_API ScopedSession {
 public:
  explicit ScopedSession(std::uint32_t session_id, std::optional<Win32Error> lookup_failure = std::nullopt);
  ~ScopedSession();
  ScopedSession(const ScopedSession&) = delete;
  ScopedSession& operator=(const ScopedSession&) = delete;
};

}  // namespace torven::platform
