// Starting the machine's registered programs (services, local servers) as
// background processes, and watching them end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// The program a registration names: an absolute path as it stands, a bare
// name in the machine's programs folder; nullopt for anything else (a
// relative path with folders, an empty text). No PATH search.
TORVEN_PLATFORM_API std::optional<std::filesystem::path> ResolveRegisteredProgram(std::u16string_view registered);

// Starts `program` with `args` in a session of its own, its standard input
// and output on /dev/null and its errors on `error_log` (appended; empty:
// /dev/null). Its pid, or 2 when the program is missing, 5 when it may not
// be run.
TORVEN_PLATFORM_API Result<pid_t> StartDetachedProgram(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       const std::filesystem::path& error_log = {});

// Whether process `pid` has ended; a child of this process is reaped, and
// its exit status given in *exit_code (else -1).
TORVEN_PLATFORM_API bool ProcessEnded(pid_t pid, int* exit_code = nullptr);

}  // namespace torven::platform
