// Gives each test a fresh, empty machine root (TORVEN_ROOT) that is removed
// afterwards, so no test sees another's registry, locks or files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace torven::testing {

// Sets an environment variable while it lives, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points TORVEN_ROOT at a new temporary folder while it lives.
class ScopedMachineRoot {
 public:
  ScopedMachineRoot();
  ~ScopedMachineRoot();
  ScopedMachineRoot(const ScopedMachineRoot&) = delete;
  ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path MakeFolder();

  std::filesystem::path path_;
  ScopedEnvironment environment_;
};

class MachineRootTest : public ::testing::Test {
 protected:
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  ScopedMachineRoot root_;
};

}  // namespace torven::testing
