// Shared test fixture of the registry suites: a fresh machine root whose
// machine hive this process may write, whichever user runs the tests, and
// small readers that return a value's type and bytes in one go.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::registry::testing {

using Bytes = std::vector<std::uint8_t>;

struct StoredValue {
  ValueType type = kRegNone;
  Bytes data;
  bool operator==(const StoredValue&) const = default;
};

// Type and data of a value through either text form; nullopt when the
// query fails.
template <class NameView>
std::optional<StoredValue> Read(const Key& key, NameView name) {
  std::uint32_t size = 0;
  StoredValue value;
  if (!key.QueryValue(name, &value.type, nullptr, &size).ok()) return std::nullopt;
  value.data.resize(size + 1);  // never empty: a null buffer asks for the size only
  if (!key.QueryValue(name, &value.type, value.data.data(), &size).ok()) return std::nullopt;
  value.data.resize(size);
  return value;
}

inline std::optional<StoredValue> Read(const Key& key, const char* name) {
  return Read(key, std::string_view(name));
}
inline std::optional<StoredValue> Read(const Key& key, const char16_t* name) {
  return Read(key, std::u16string_view(name));
}

class RegistryTest : public torven::testing::MachineRootTest {
 protected:
  RegistryTest() { SetMachineWriteAllowedForTesting(true); }
  ~RegistryTest() override { SetMachineWriteAllowedForTesting(std::nullopt); }
};

}  // namespace torven::platform::registry::testing
