// The host program's identity: which executable this process runs, as the
// system asks for it (its own path for files beside it, its name to decide
// how a shared module behaves inside it).
//
// Injectable: a ScopedHostProgram makes the process pretend to be another
// program, so tests can be "TrvUserAdmin.exe" without being built as it.
// Reads are safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/export.h"

namespace torven::platform {

// The host program's full path (/proc/self/exe, or the pretended one); empty
// only when the system cannot tell.
TORVEN_PLATFORM_API std::filesystem::path HostProgramPath();

// The host program's file name as it is named, extension kept if it has one
// ("TrvUserAdmin", "TrvUserAdmin.exe").
TORVEN_PLATFORM_API std::string HostProgramBaseName();

// Makes HostProgramPath() report `path` while it lives; nests, and restores
// the previous identity when it ends.
class TORVEN_PLATFORM_API ScopedHostProgram {
 public:
  explicit ScopedHostProgram(std::filesystem::path path);
  ~ScopedHostProgram();
  ScopedHostProgram(const ScopedHostProgram&) = delete;
  ScopedHostProgram& operator=(const ScopedHostProgram&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace torven::platform
