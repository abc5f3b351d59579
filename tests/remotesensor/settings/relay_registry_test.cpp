// The relay's registry table: the setup file, the provider entries and their
// paths, and the time-outs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "remotesensor/settings/relay_registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::remotesensor {
namespace {

namespace registry = platform::registry;
using namespace std::string_view_literals;

// The bytes stand in the order in which the entry's name prints them: e4 1a 93 57 begins
// "{e41a9357-".
constexpr BioAPI_UUID kX64Provider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                      0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};
constexpr BioAPI_UUID kX86Provider = {0x85, 0xb4, 0x48, 0xbf, 0x36, 0xa6, 0x48, 0x43,
                                      0xb3, 0x4b, 0xbc, 0xdf, 0xef, 0x45, 0xd1, 0xd7};

class RelayRegistryTest : public torven::testing::MachineRootTest {
 protected:
  RelayRegistryTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~RelayRegistryTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Imports the relay's setup file, as the setup program does.
  static void ImportRelayTable() {
    // The ASSERT macros below leave only this helper, not the calling test, so callers still check
    // the keys they open.
    std::ifstream file(RELAY_REG_FILE);
    std::stringstream text;
    text << file.rdbuf();
    platform::tools::RegFileError error;
    platform::Result<platform::tools::RegFile> parsed = platform::tools::ParseRegFile(text.str(), &error);
    ASSERT_TRUE(parsed.ok()) << error.line << ": " << error.message;
    ASSERT_TRUE(platform::tools::ImportRegFile(*parsed, &error).ok()) << error.message;
  }

  // Creates the key if it is missing. A caller may drop the returned handle at once, since the key
  // itself stays in the registry.
  static registry::Key WritableKey(std::string_view path) {
    return registry::Key::Create(registry::Hive::kLocalMachine, path, registry::Access::kAll).value();
  }
};

// Adds no terminating NUL, so the cases below spell out their own and can also leave it off.
std::vector<std::uint8_t> Utf16(std::u16string_view text) { return registry::ToStringData(text); }

// These time-outs equal the fallbacks that the reading functions return for unusable values, so
// the two checks hold whether the file stores them or leaves them out.
TEST_F(RelayRegistryTest, TheSetupFileServesBothProvidersWithDefaultTimeouts) {
  ImportRelayTable();
  platform::Result<registry::Key> root = OpenRBSPRootKey();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(ReadResponseTimeout(*root), 30000u);
  EXPECT_EQ(ReadResponseTimeoutTerminate(*root), 2000u);
  for (const auto& [uuid, name] : {std::pair{&kX64Provider, u"NvVeinSP64.dll"}, std::pair{&kX86Provider, u"NvVeinSP.dll"}}) {
    platform::Result<registry::Key> provider = OpenRBSPProviderKey(*uuid);
    ASSERT_TRUE(provider.ok());
    platform::Result<std::u16string> path = QueryRBSPProviderPath(*provider);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, name);
  }
  // Windows finds a source's message file through its key here, which is why the table must bring
  // one for each module.
  for (const char* source : {"RemoteSensorServer", "RemoteSensorClient"}) {
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + source;
    EXPECT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, key, registry::Access::kRead).ok()) << source;
  }
}

TEST_F(RelayRegistryTest, WithoutTheRelayKeyNothingOpens) {
  EXPECT_EQ(OpenRBSPRootKey().error(), platform::kErrorFileNotFound);
  EXPECT_EQ(OpenRBSPProviderKey(kX64Provider).error(), platform::kErrorFileNotFound);
}

// The name is built from the bytes as they lie in the array. Read as a GUID structure on a
// little-endian machine, the first three fields would be reversed: e4 1a 93 57 becomes 57931AE4,
// and 67 df becomes DF67. Only that second form is created for the x64 provider, so opening it
// must fail.
TEST_F(RelayRegistryTest, ProviderEntriesAreNamedByTheUuidBytesInStorageOrder) {
  WritableKey(std::string(kRBSPRootKeyPath) + "\\{85b448bf-36a6-4843-b34b-bcdfef45d1d7}");
  EXPECT_TRUE(OpenRBSPProviderKey(kX86Provider).ok());
  // The GUID-structure form of the same bytes names another key.
  WritableKey(std::string(kRBSPRootKeyPath) + "\\{57931AE4-DF67-D544-80E3-64935D21B642}");
  EXPECT_FALSE(OpenRBSPProviderKey(kX64Provider).ok());
}

// A stored 0 comes back as 0 and is not mistaken for a missing value.
TEST_F(RelayRegistryTest, TimeoutsAreReadOnlyFromDwords) {
  registry::Key root = WritableKey(kRBSPRootKeyPath);
  ASSERT_TRUE(root.SetDword("ResponseTimeout", 5000).ok());
  ASSERT_TRUE(root.SetDword("ResponseTimeoutTerminate", 0).ok());
  EXPECT_EQ(ReadResponseTimeout(*OpenRBSPRootKey()), 5000u);
  EXPECT_EQ(ReadResponseTimeoutTerminate(*OpenRBSPRootKey()), 0u);

  // The same values are now overwritten with other types. The binary one has exactly a DWORD's
  // four bytes and would read as 1 if only the size were checked, so getting 2000 shows that the
  // type counts.
  ASSERT_TRUE(root.SetString("ResponseTimeout", "5000").ok());
  const std::vector<std::uint8_t> four_bytes{1, 0, 0, 0};
  ASSERT_TRUE(root.SetValue("ResponseTimeoutTerminate", registry::kRegBinary, four_bytes).ok());
  EXPECT_EQ(ReadResponseTimeout(*OpenRBSPRootKey()), 30000u);
  EXPECT_EQ(ReadResponseTimeoutTerminate(*OpenRBSPRootKey()), 2000u);
}

TEST_F(RelayRegistryTest, ProviderPathIsCheckedAndUsedAsStored) {
  struct Case {
    const char* name;
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    std::optional<std::u16string> path;  // nothing: fails with `error`
    platform::Win32Error error = 0;
  };
  // The limit is 260 characters with the NUL: 259 + 1 fit in 520 bytes, while one more character
  // needs 522 and gives kErrorMoreData.
  const std::u16string longest(259, u'a');
  // The literals carry the sv suffix so that their explicit \0 is counted; converted from a plain
  // pointer, the text would end before it. Data of length zero is accepted as an empty path, but
  // data that is present must be an even number of bytes and end in a NUL.
  const std::vector<Case> cases = {
      {"REG_SZ", registry::kRegSz, Utf16(u"C:\\Torven\\NvVeinSP64.dll\0"sv), u"C:\\Torven\\NvVeinSP64.dll"},
      {"REG_EXPAND_SZ, not expanded", registry::kRegExpandSz, Utf16(u"%SystemRoot%\\NvVeinSP64.dll\0"sv),
       u"%SystemRoot%\\NvVeinSP64.dll"},
      {"259 characters and the NUL", registry::kRegSz, Utf16(longest + u'\0'), longest},
      {"260 characters and the NUL fail to read", registry::kRegSz, Utf16(longest + u'a' + u'\0'), std::nullopt,
       platform::kErrorMoreData},
      {"empty", registry::kRegSz, {}, u""},
      {"the NUL alone", registry::kRegSz, {0, 0}, u""},
      {"odd length", registry::kRegSz, {'a', 0, 0}, std::nullopt, platform::kErrorInvalidData},
      {"no NUL at the end", registry::kRegSz, Utf16(u"ab"), std::nullopt, platform::kErrorInvalidData},
      {"another type", registry::kRegBinary, Utf16(u"a\0"sv), std::nullopt, platform::kErrorInvalidData},
  };
  registry::Key provider = WritableKey(std::string(kRBSPRootKeyPath) + "\\{e41a9357-67df-44d5-80e3-64935d21b642}");
  // Has to come before the loop, while the entry exists without a Path value.
  EXPECT_EQ(QueryRBSPProviderPath(*OpenRBSPProviderKey(kX64Provider)).error(), platform::kErrorFileNotFound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces both type and data of the previous case, so no case depends on the one before it.
    ASSERT_TRUE(provider.SetValue(u"Path", c.type, c.data).ok());
    const platform::Result<std::u16string> path = QueryRBSPProviderPath(*OpenRBSPProviderKey(kX64Provider));
    if (c.path) {
      ASSERT_TRUE(path.ok()) << path.error();
      EXPECT_EQ(*path, *c.path);
    } else {
      EXPECT_EQ(path.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace torven::remotesensor
