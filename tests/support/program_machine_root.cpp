// Every test program runs in a machine root of its own unless it is started
// with one: test programs run side by side, and what a machine root holds
// (the session's window desktop above all) must not be shared between them.
// Tests that need a fresh root per case still make one (ScopedMachineRoot).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ProgramMachineRoot {
 public:
  ProgramMachineRoot() {
    if (std::getenv("TORVEN_ROOT") != nullptr) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "torven-program-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;  // the tests that need a root make their own
    path_ = pattern;
    setenv("TORVEN_ROOT", pattern.c_str(), 1);
  }
  // Only the process that made the folder removes it: a forked child that
  // ends through exit() must not take it from its parent.
  ~ProgramMachineRoot() {
    if (path_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProgramMachineRoot(const ProgramMachineRoot&) = delete;
  ProgramMachineRoot& operator=(const ProgramMachineRoot&) = delete;

 private:
  std::filesystem::path path_;
  pid_t owner_ = getpid();
};

const ProgramMachineRoot program_machine_root;

}  // namespace
