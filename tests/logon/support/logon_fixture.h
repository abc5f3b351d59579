// A machine root for the logon modules' tests: the machine hive writable,
// the credential provider's string table as the module's, and helpers that
// write and read values of the settings tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr std::u16string_view kSuiteRoot = u"Software\\NORTAVI SOFT\\TORVEN";
inline constexpr std::u16string_view kServerRoot = u"Software\\NortaviSolutions\\QUorvex";
inline constexpr std::u16string_view kGinaKey = u"Software\\NORTAVI SOFT\\TORVEN\\GINA";

class LogonTest : public MachineRootTest {
 protected:
  LogonTest();
  ~LogonTest() override;

  // Writes a value, creating its key.
  static void SetRaw(std::u16string_view key, std::u16string_view name, platform::registry::ValueType type,
                     const std::vector<std::uint8_t>& data);
  static void SetDword(std::u16string_view key, std::u16string_view name, std::uint32_t value);
  static void SetText(std::u16string_view key, std::u16string_view name, std::u16string_view text,
                      platform::registry::ValueType type = platform::registry::kRegSz);
  // A REG_MULTI_SZ of `strings`, each with its terminator, then a final one.
  static void SetMulti(std::u16string_view key, std::u16string_view name, const std::vector<std::u16string>& strings);
  static void MakeKey(std::u16string_view key);

  static std::optional<std::uint32_t> Dword(std::u16string_view key, std::u16string_view name);
  static std::optional<std::u16string> Text(std::u16string_view key, std::u16string_view name);
  // The strings of a REG_MULTI_SZ, nullopt when it is missing.
  static std::optional<std::vector<std::u16string>> Multi(std::u16string_view key, std::u16string_view name);
  // The names of a key's values in order.
  static std::vector<std::u16string> ValueNames(std::u16string_view key);
};

// The test doubles' server module (tests/modalhub), for classes a test
// registers itself.
std::string ModalityComponentDoublesPath();

// With the framework's servers registered and the data modules of error
// texts installed, for runs against scripted modality providers.
class LogonServersTest : public LogonTest {
 protected:
  void SetUp() override;
};

}  // namespace torven::testing
