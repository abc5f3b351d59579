#include "tests/support/machine_root_fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace torven::testing {

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : name_(name) {
  if (const char* previous = std::getenv(name.c_str())) previous_ = previous;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::filesystem::path ScopedMachineRoot::MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torven-root-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary machine root");
  return pattern;
}

ScopedMachineRoot::ScopedMachineRoot() : path_(MakeFolder()), environment_("TORVEN_ROOT", path_.string()) {}

ScopedMachineRoot::~ScopedMachineRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace torven::testing
