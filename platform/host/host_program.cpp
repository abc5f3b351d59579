/*
 * Answers which program this process runs: a pretended path, shared by the whole process, wins
 * over the /proc/self/exe link. Each ScopedHostProgram swaps its path in and puts the earlier one
 * back when it ends, so nested scopes must end in reverse order of their start.
 */
#include "platform/host.h"

#include <mutex>
#include <new>

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

struct PretendedProgram {
  std::mutex lock;
  std::optional<fs::path> path;
};

PretendedProgram& Pretended() {
  // Built on first use, so it is ready even for callers running during static initialisation.
  static PretendedProgram pretended;
  return pretended;
}

fs::path RealProgramPath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

}  // namespace

fs::path HostProgramPath() {
  try {
    {
      std::lock_guard hold(Pretended().lock);
      if (Pretended().path) return *Pretended().path;
    }
    return RealProgramPath();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string HostProgramBaseName() {
  try {
    return HostProgramPath().filename().string();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

ScopedHostProgram::ScopedHostProgram(fs::path path) {
  std::lock_guard hold(Pretended().lock);
  previous_ = std::move(Pretended().path);
  Pretended().path = std::move(path);
}

ScopedHostProgram::~ScopedHostProgram() {
  std::lock_guard hold(Pretended().lock);
  Pretended().path = std::move(previous_);
}

}  // namespace torven::platform
