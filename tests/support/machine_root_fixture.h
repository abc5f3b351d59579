// Gives each test a fresh, empty machine root (TORVEN_ROOT) that is removed
// afterwards, so no test sees another's registry, locks or files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace torven::testing {

// Points TORVEN_ROOT at a new temporary folder while it lives.
class ScopedMachineRoot {
 public:
  ScopedMachineRoot();
  ~ScopedMachineRoot();
  ScopedMachineRoot(const ScopedMachineRoot&) = delete;
  ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

class MachineRootTest : public ::testing::Test {
 protected:
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  ScopedMachineRoot root_;
};

}  // namespace torven::testing
