/*
 * Opens the machine hive for writing while a test runs and gives tests typed access to it. The
 * setters encode their argument as registry bytes and pass it to SetRaw, which creates the key;
 * Dword, Text and Multi decode again and return nullopt when the key or value cannot be read. The
 * constructor's two settings are not held in the fixture object, so the destructor has to withdraw
 * them.
 */
#include "tests/logon/support/logon_fixture.h"

#include "logon/common/module_resources.h"
#include "logon/resources/logon_resources.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::testing {

namespace registry = platform::registry;

LogonTest::LogonTest() {
  registry::SetMachineWriteAllowedForTesting(true);
  logon::SetModuleResources(&logon::CredProvResources());
}

std::string ModalityComponentDoublesPath() { return TORVEN_MODALITY_COMPONENT_DOUBLES; }

// Runs after the constructor, so the servers are registered while the hive is writable.
void LogonServersTest::SetUp() { InstallModalHubServers(); }

LogonTest::~LogonTest() {
  logon::SetModuleResources(nullptr);
  registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

void LogonTest::SetRaw(std::u16string_view key, std::u16string_view name, registry::ValueType type,
                       const std::vector<std::uint8_t>& data) {
  auto opened = registry::Key::Create(registry::Hive::kLocalMachine, key, registry::Access::kAll);
  // A failed assertion leaves only this function: the test is marked failed but its body runs on.
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(opened->SetValue(name, type, data).ok());
}

void LogonTest::SetDword(std::u16string_view key, std::u16string_view name, std::uint32_t value) {
  // A REG_DWORD is stored low byte first: 0x10 gives the bytes 10 00 00 00.
  SetRaw(key, name, registry::kRegDword,
         {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 24)});
}

void LogonTest::SetText(std::u16string_view key, std::u16string_view name, std::u16string_view text,
                        registry::ValueType type) {
  // The terminator is part of a registry string's stored data, and a string_view does not promise
  // one.
  SetRaw(key, name, type, registry::ToStringData(std::u16string(text) + u'\0'));
}

void LogonTest::SetMulti(std::u16string_view key, std::u16string_view name, const std::vector<std::u16string>& strings) {
  std::u16string units;
  // For a and b this gives a, 0, b, 0 and the final 0; an empty list is a single 0.
  for (const std::u16string& text : strings) units.append(text).push_back(u'\0');
  units.push_back(u'\0');
  SetRaw(key, name, registry::kRegMultiSz, registry::ToStringData(units));
}

void LogonTest::MakeKey(std::u16string_view key) {
  ASSERT_TRUE(registry::Key::Create(registry::Hive::kLocalMachine, key, registry::Access::kAll).ok());
}

std::optional<std::uint32_t> LogonTest::Dword(std::u16string_view key, std::u16string_view name) {
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, key, registry::Access::kRead);
  std::uint32_t value = 0;
  if (!opened || !opened->GetDword(name, &value).ok()) return std::nullopt;
  return value;
}

std::optional<std::u16string> LogonTest::Text(std::u16string_view key, std::u16string_view name) {
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, key, registry::Access::kRead);
  if (!opened) return std::nullopt;
  auto text = opened->GetString(name);
  if (!text) return std::nullopt;
  return *text;
}

std::optional<std::vector<std::u16string>> LogonTest::Multi(std::u16string_view key, std::u16string_view name) {
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, key, registry::Access::kRead);
  if (!opened) return std::nullopt;
  std::uint32_t size = 0;
  registry::ValueType type = registry::kRegNone;
  // Asked without a buffer, the call gives only type and size, and the size sets the buffer for
  // the second call.
  if (!opened->QueryValue(name, &type, nullptr, &size).ok()) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  if (!opened->QueryValue(name, &type, bytes.data(), &size).ok()) return std::nullopt;
  const std::u16string units = registry::FromStringData(bytes);
  std::vector<std::u16string> strings;
  // An empty string marks the end. With a, 0, b, 0, 0 the strings start at 0 and 2, and the 0 at
  // position 4 stops the loop.
  for (std::size_t at = 0; at < units.size() && units[at] != u'\0';) {
    const std::size_t end = units.find(u'\0', at);
    strings.push_back(units.substr(at, end - at));
    at = end + 1;
  }
  return strings;
}

std::vector<std::u16string> LogonTest::ValueNames(std::u16string_view key) {
  std::vector<std::u16string> names;
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, key, registry::Access::kRead);
  if (!opened) return names;
  for (std::uint32_t index = 0;; ++index) {
    char16_t name[256];
    // EnumValue takes the buffer's size here and returns the name's length, so it is set anew in
    // each round.
    std::uint32_t length = 256;
    std::uint32_t size = 0;
    const platform::Status status = opened->EnumValue(index, name, &length, nullptr, nullptr, &size);
    // No data buffer is passed, so a value may report more data although its name has been read.
    // Another error, such as the end of the values, stops the loop.
    if (!status.ok() && status.error() != platform::kErrorMoreData) break;
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace torven::testing
