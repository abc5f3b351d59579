// A machine root for the sign-on tests: the process may write machine
// settings, and the helpers below store values of any type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::signon::fixture {

inline constexpr std::u16string_view kSuiteRoot = u"Software\\NORTAVI SOFT\\TORVEN";
inline constexpr std::u16string_view kVaultrixKey = u"Software\\NORTAVI SOFT\\TORVEN\\Vaultrix";
inline constexpr std::u16string_view kLogKey = u"Software\\NORTAVI SOFT\\TORVEN\\LOG";

// What a value holds: a DWORD, a REG_SZ, or nothing (the value is removed).
struct Stored {
  std::optional<std::uint32_t> dword;
  std::optional<std::u16string_view> text;
};
inline constexpr Stored kMissing{};
inline Stored Dword(std::uint32_t value) { return {value, std::nullopt}; }
inline Stored Text(std::u16string_view text) { return {std::nullopt, text}; }

class SignOnTest : public torven::testing::MachineRootTest {
 protected:
  void SetUp() override { platform::registry::SetMachineWriteAllowedForTesting(true); }
  void TearDown() override { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  static void Store(std::u16string_view key, std::u16string_view name, const Stored& stored,
                    platform::registry::Hive hive = platform::registry::Hive::kLocalMachine) {
    auto opened = platform::registry::Key::Create(hive, key, platform::registry::Access::kAll);
    ASSERT_TRUE(opened);
    if (stored.dword) {
      ASSERT_TRUE(opened->SetDword(name, *stored.dword).ok());
    } else if (stored.text) {
      ASSERT_TRUE(opened->SetString(name, *stored.text).ok());
    } else {
      (void)opened->DeleteValue(name);
    }
  }
};

}  // namespace torven::signon::fixture
