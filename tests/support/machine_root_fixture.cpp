#include "tests/support/machine_root_fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace torven::testing {

ScopedMachineRoot::ScopedMachineRoot() {
  if (const char* previous = std::getenv("TORVEN_ROOT")) previous_ = previous;
  std::string pattern = (std::filesystem::temp_directory_path() / "torven-root-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary machine root");
  path_ = pattern;
  setenv("TORVEN_ROOT", path_.c_str(), 1);
}

ScopedMachineRoot::~ScopedMachineRoot() {
  if (previous_) {
    setenv("TORVEN_ROOT", previous_->c_str(), 1);
  } else {
    unsetenv("TORVEN_ROOT");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace torven::testing
