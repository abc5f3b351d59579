// A machine root for the utilities' tests: the process may write machine
// settings, the product settings root exists, and the process runs as
// TrvUserAdmin beside the build's satellite, whose strings are on the
// resource chain for the test's length.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/ui/resource_chain.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::useradmin::fixture {

// The product's settings root, which SetUp creates; the tests build their subkeys from it.
inline constexpr std::u16string_view kSuiteRoot = u"Software\\NORTAVI SOFT\\TORVEN";

// A derived fixture that overrides SetUp must call this one first, and TearDown last, because its
// helpers depend on the write permission set here.
class UtilitiesTest : public torven::testing::MachineRootTest {
 protected:
  void SetUp() override {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    // The process takes its role before the satellite is loaded, since the satellite is found
    // beside the program it runs as.
    host_.emplace(std::filesystem::path(TORVEN_BIN_DIR) / "TrvUserAdmin");
    auto satellite = platform::ui::LoadResourceSatellite();
    ASSERT_TRUE(satellite) << satellite.error();
    satellite_ = std::move(*satellite);
    MakeKey(kSuiteRoot);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: strings first, then the host. It also runs after a SetUp that
    // stopped half-way, where resetting an empty member does nothing.
    satellite_.reset();
    host_.reset();
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  }

  // Takes a key that exists already, so tables can call it in every round. Like the other helpers
  // with ASSERT it returns void, and a failure ends the helper, not the calling test.
  static void MakeKey(std::u16string_view key) {
    ASSERT_TRUE(platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, key,
                                                platform::registry::Access::kAll));
  }
  // Stores exactly the given bytes under the given type, without checking that they fit, so that
  // tests can build damaged values. The key is created when it is missing.
  static void SetRaw(std::u16string_view key, std::u16string_view name, platform::registry::ValueType type,
                     const std::vector<std::uint8_t>& data) {
    auto opened =
        platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, key, platform::registry::Access::kAll);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->SetValue(name, type, data).ok());
  }
  // Splits the number low byte first, as REG_DWORD is stored: 3 becomes 03 00 00 00.
  static void SetDword(std::u16string_view key, std::u16string_view name, std::uint32_t value) {
    SetRaw(key, name, platform::registry::kRegDword,
           {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
  }
  static void SetText(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    auto opened =
        platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, key, platform::registry::Access::kAll);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->SetString(name, text).ok());
  }
  // The value's type and bytes, nullopt when it cannot be read.
  struct Stored {
    platform::registry::ValueType type = platform::registry::kRegNone;
    std::vector<std::uint8_t> data;
  };
  // A missing key and a missing value both give nullopt; a test that must tell them apart uses
  // KeyExists as well.
  static std::optional<Stored> Read(std::u16string_view key, std::u16string_view name) {
    auto opened =
        platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, key, platform::registry::Access::kRead);
    if (!opened) return std::nullopt;
    Stored stored;
    std::uint32_t size = 0;
    // The first query has no buffer and only asks for the size; the second fills a vector of that
    // size.
    if (!opened->QueryValue(name, &stored.type, nullptr, &size).ok()) return std::nullopt;
    stored.data.resize(size);
    if (!opened->QueryValue(name, &stored.type, stored.data.data(), &size).ok()) return std::nullopt;
    return stored;
  }
  // False means that the key could not be opened for reading, whatever the reason.
  static bool KeyExists(std::u16string_view key) {
    return platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, key,
                                         platform::registry::Access::kRead)
        .ok();
  }
  // An id without a string gives an empty text, not a failure.
  static std::u16string Str(std::uint32_t id) { return platform::ui::LoadChainString(id).value_or(u""); }

 private:
  // Declared before satellite_, so that even without TearDown the satellite is destroyed first.
  std::optional<platform::ScopedHostProgram> host_;
  std::unique_ptr<platform::Module> satellite_;
};

}  // namespace torven::useradmin::fixture
