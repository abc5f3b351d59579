// A machine root of the fuzz run's own (writable, as an installer's), made
// on first use and removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace torven::fuzzing {

inline std::filesystem::path& FuzzMachineRoot() {
  static std::filesystem::path root;
  return root;
}

inline void RemoveFuzzMachineRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(FuzzMachineRoot(), ignored);
}

inline void PrepareFuzzMachineRoot() {
  static const bool ready = [] {
    auto& root = FuzzMachineRoot();
    root = std::filesystem::temp_directory_path() / ("torven-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::atexit(RemoveFuzzMachineRoot);
    ::setenv("TORVEN_ROOT", root.c_str(), 1);
    platform::registry::SetMachineWriteAllowedForTesting(true);
    return true;
  }();
  (void)ready;
}

}  // namespace torven::fuzzing
