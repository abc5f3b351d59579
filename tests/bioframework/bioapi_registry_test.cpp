/*
 * Exercises the registry wrapper of the biometric framework against a throwaway machine root, so
 * that no test touches the real registry. CBioAPIRegistry holds a path in two parts, a base under
 * Software and a subkey below it, and most tests follow its order of use: SetKeyPath, then
 * CreateKey or OpenKey, then typed reads and writes. The last test drives the lower-level
 * CRegKeyForBioAPI directly and checks its error codes. Several expectations pin results that are
 * easy to misread, such as a call that succeeds and reports a size of zero.
 */
#include "bioframework/bioapi_registry/bioapi_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::bioframework {
namespace {

using platform::registry::Hive;
using platform::registry::Key;

// Machine-wide writes are switched on for the life of each test, and the destructor passes nullopt
// to drop the override, so the setting does not leak into later tests in the same process.
class BioApiRegistryTest : public torven::testing::MachineRootTest {
 protected:
  BioApiRegistryTest() { platform::registry::SetMachineWriteAllowedForTesting(true); }
  ~BioApiRegistryTest() override { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Opens the key directly through the platform layer, so what CBioAPIRegistry did is checked
  // without relying on CBioAPIRegistry itself.
  static bool Exists(const char* path) { return Key::Open(Hive::kLocalMachine, path, platform::registry::Access::kRead).ok(); }
};

TEST_F(BioApiRegistryTest, KeyPathNeedsBothParts) {
  CBioAPIRegistry registry;
  EXPECT_FALSE(registry.SetKeyPath(nullptr, "NORTAVI\\BioAPI"));
  EXPECT_FALSE(registry.SetKeyPath("BSP", nullptr));
  // The failed calls each supplied one usable part, yet neither part is kept, so there is nothing
  // to create.
  EXPECT_FALSE(registry.CreateKey()) << "no paths left after a failed SetKeyPath";
  EXPECT_TRUE(registry.SetKeyPath("BSP", "NORTAVI\\BioAPI"));
  registry.ClearKeyPath();
  EXPECT_FALSE(registry.OpenKey(kKeyRead));
}

TEST_F(BioApiRegistryTest, CreateKeyMakesTheTreeAndValuesReadBack) {
  CBioAPIRegistry writer;
  ASSERT_TRUE(writer.SetKeyPath("BSP\\{00010203-0405-0607-0809-0a0b0c0d0e0f}", "NORTAVI\\BioAPI"));
  ASSERT_TRUE(writer.CreateKey());
  // The full path is "Software\", then the second argument, then the first: the base comes last in
  // the SetKeyPath call but first in the tree.
  EXPECT_TRUE(Exists("Software\\NORTAVI\\BioAPI\\BSP\\{00010203-0405-0607-0809-0a0b0c0d0e0f}"));
  const std::uint8_t bytes[3] = {1, 2, 3};
  EXPECT_TRUE(writer.SetDWORD("SpecVersion", 0x20));
  EXPECT_TRUE(writer.SetString("Vendor", "Nortavi, Ltd."));
  EXPECT_TRUE(writer.SetBinary("Blob", bytes, sizeof bytes));
  EXPECT_FALSE(writer.SetDWORD(nullptr, 1));

  CBioAPIRegistry reader;
  // The same path in different letter case must reach the same key, since registry key names
  // ignore case.
  ASSERT_TRUE(reader.SetKeyPath("bsp\\{00010203-0405-0607-0809-0A0B0C0D0E0F}", "nortavi\\bioapi"));
  ASSERT_TRUE(reader.OpenKey(kKeyRead));
  EXPECT_EQ(reader.GetDWORD("SpecVersion", 7), 0x20u);
  EXPECT_EQ(reader.GetDWORD("Missing", 7), 7u);
  EXPECT_EQ(reader.GetString("Vendor", "x"), "Nortavi, Ltd.");
  EXPECT_EQ(reader.GetString("Missing", "fallback"), "fallback");
  EXPECT_EQ(reader.GetString("Missing", nullptr), "");
  std::uint8_t read[8] = {};
  std::uint32_t size = sizeof read;
  EXPECT_TRUE(reader.GetBinary("Blob", read, &size));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(read[2], 3);
  // Two bytes cannot hold the three stored ones. The call still returns true and only the size of
  // 0 tells that nothing was delivered, so callers must look at the size as well as the result.
  size = 2;
  EXPECT_TRUE(reader.GetBinary("Blob", read, &size)) << "a short buffer is not a failure of the call";
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(reader.SetDWORD("SpecVersion", 1)) << "opened for reading";
  std::uint32_t largest = 0;
  EXPECT_TRUE(reader.GetMaxValueSize(&largest));
  // The string has 13 characters and is stored with its terminator, which makes 14 bytes, more
  // than the 4 of the DWORD and the 3 of the blob.
  EXPECT_EQ(largest, 14u) << "\"Nortavi, Ltd.\" with its terminator";
}

TEST_F(BioApiRegistryTest, StringsLongerThan259CharactersReadAsTheDefault) {
  CBioAPIRegistry registry;
  ASSERT_TRUE(registry.SetKeyPath("BSP\\{x}", "NORTAVI\\BioAPI"));
  ASSERT_TRUE(registry.CreateKey());
  // Writing has no such limit: both strings are stored, and only reading tells them apart. With
  // the terminator, 259 characters take 260 bytes and 260 take 261.
  ASSERT_TRUE(registry.SetString("Fits", std::string(259, 'a').c_str()));
  ASSERT_TRUE(registry.SetString("TooLong", std::string(260, 'a').c_str()));
  EXPECT_EQ(registry.GetString("Fits", nullptr).size(), 259u);
  EXPECT_EQ(registry.GetString("TooLong", nullptr), "");
}

TEST_F(BioApiRegistryTest, OpenKeyCreatesOnlyTheBaseAndOnlyWhenWriting) {
  CBioAPIRegistry registry;
  ASSERT_TRUE(registry.SetKeyPath("BSP", "NORTAVI\\BioAPI"));
  EXPECT_FALSE(registry.OpenKey(kKeyRead));
  EXPECT_FALSE(Exists("Software\\NORTAVI\\BioAPI"));
  // Opening for writing creates the base as a side effect even though the call itself fails, which
  // the next two lines confirm.
  EXPECT_FALSE(registry.OpenKey(kKeyAllAccess)) << "the subkey must exist";
  EXPECT_TRUE(Exists("Software\\NORTAVI\\BioAPI"));
  EXPECT_FALSE(Exists("Software\\NORTAVI\\BioAPI\\BSP"));
}

TEST_F(BioApiRegistryTest, SubkeysAreCountedEnumeratedAndDeleted) {
  // Gives BSP three immediate subkeys: {a}, {b} and the 40-digit name. Custom lies below {b}, so
  // the count leaves it out.
  for (const char* name : {"BSP\\{a}", "BSP\\{b}", "BSP\\{b}\\Custom", "BSP\\0123456789012345678901234567890123456789"}) {
    CBioAPIRegistry registry;
    ASSERT_TRUE(registry.SetKeyPath(name, "NORTAVI\\BioAPI"));
    ASSERT_TRUE(registry.CreateKey());
  }
  CBioAPIRegistry list;
  ASSERT_TRUE(list.SetKeyPath("BSP", "NORTAVI\\BioAPI"));  // opened with full access by the first use
  std::uint32_t count = 0;
  ASSERT_TRUE(list.GetSubKeyCount(&count));
  EXPECT_EQ(count, 3u);

  char name[40];
  std::uint32_t size = sizeof name;
  // Index 0 is the 40-digit name although it was created last, so the indexes do not follow the
  // order of creation. The name needs 41 bytes with its terminator.
  EXPECT_FALSE(list.EnumSubKey(0, name, &size)) << "a 40-character name does not fit 40 bytes";
  size = sizeof name;
  ASSERT_TRUE(list.EnumSubKey(1, name, &size));
  EXPECT_EQ(std::string(name, size), "{a}");
  size = sizeof name;
  // The end of the list is not an error: the call succeeds with size 0, so a loop over the subkeys
  // has to stop on the size.
  ASSERT_TRUE(list.EnumSubKey(3, name, &size));
  EXPECT_EQ(size, 0u) << "past the end";

  EXPECT_FALSE(list.DeleteSubKey("{b}")) << "it still has a subkey";
  EXPECT_TRUE(list.DeleteSubKey("{a}"));
  EXPECT_FALSE(list.DeleteSubKey("{a}"));
  EXPECT_FALSE(list.DeleteSubKey("{b}\\Custom")) << "only immediate subkeys";
}

TEST(RegKeyForBioApiTest, DwordReadsAtMostFourBytes) {
  torven::testing::ScopedMachineRoot root;
  platform::registry::SetMachineWriteAllowedForTesting(true);
  CRegKeyForBioAPI key;
  std::uint32_t disposition = 0;
  ASSERT_EQ(key.Create(Hive::kLocalMachine, "Software\\Test", nullptr, 0, kKeyAllAccess, nullptr, &disposition), 0u);
  EXPECT_EQ(disposition, kRegCreatedNewKey);
  const std::uint8_t two[2] = {0x34, 0x12};
  const std::uint8_t eight[8] = {};
  ASSERT_EQ(key.SetBinaryValue("Two", two, sizeof two), 0u);
  ASSERT_EQ(key.SetBinaryValue("Eight", eight, sizeof eight), 0u);
  std::uint32_t value = 0;
  // The two bytes are read in little-endian order, so 0x34, 0x12 gives 0x1234. A value shorter
  // than a DWORD is accepted, while the eight-byte one is refused instead of being cut to four.
  EXPECT_EQ(key.QueryDWORDValue("Two", value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(key.QueryDWORDValue("Eight", value), platform::kErrorMoreData);
  EXPECT_EQ(key.QueryDWORDValue("Missing", value), platform::kErrorFileNotFound);

  // The first handle is still open here; a second Create on the same path succeeds and reports
  // through the disposition that the key already existed.
  CRegKeyForBioAPI again;
  ASSERT_EQ(again.Create(Hive::kLocalMachine, "Software\\Test", nullptr, 0, kKeyAllAccess, nullptr, &disposition), 0u);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  EXPECT_EQ(again.Close(), 0u);
  EXPECT_EQ(again.Close(), 0u) << "closing a closed key";
  EXPECT_EQ(again.SetDWORDValue("x", 1), platform::kErrorInvalidHandle);
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

}  // namespace
}  // namespace torven::bioframework
