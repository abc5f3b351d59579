/*
 * Checks that a protected setting is stored as one owner-only file per name in the "protected"
 * folder of a machine root, and that reading refuses what it cannot vouch for. The fixture forces
 * the machine-write permission on, so each test gets past that gate unless it turns it off itself.
 * Tests write through the API, then look at or tamper with the file directly, and expect a
 * particular error for each kind of refusal.
 */
#include "platform/protected_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ProtectedSettingTest : public torven::testing::MachineRootTest {
 protected:
  ProtectedSettingTest() { registry::SetMachineWriteAllowedForTesting(true); }
  // Passing nullopt drops the forced answer, so a test that set it to false does not affect the
  // next one.
  ~ProtectedSettingTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }
  fs::path File(const std::string& name) const { return root() / "protected" / name; }
};

TEST_F(ProtectedSettingTest, WrittenBytesReadBackFromAPrivateFile) {
  // Zero bytes and values above 0x7F would expose storage that treats the secret as text.
  const Bytes secret{0, 1, 2, 0xFF, 0x80};
  ASSERT_TRUE(WriteProtectedSetting("SensorKeyTable", secret).ok());
  const auto read = ReadProtectedSetting("SensorKeyTable", 64);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(Bytes(read->begin(), read->end()), secret);
  EXPECT_EQ(fs::status(File("SensorKeyTable")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(root() / "protected").permissions() & fs::perms::mask, fs::perms::owner_all);

  // Replaced whole, with no temporary file left behind.
  ASSERT_TRUE(WriteProtectedSetting("SensorKeyTable", Bytes{9}).ok());
  EXPECT_EQ(ReadProtectedSetting("SensorKeyTable", 64)->size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root() / "protected"), fs::directory_iterator()), 1);
}

TEST_F(ProtectedSettingTest, BadNamesSizesAndMissingSettingsAreRefused) {
  // The last name has 65 characters, one over the limit; the 64-character name below is accepted.
  const std::vector<std::string> bad_names{"", ".hidden", "a/b", "../escape", "with space", std::string(65, 'x')};
  for (const std::string& name : bad_names) {
    EXPECT_EQ(WriteProtectedSetting(name, Bytes{1}).error(), kErrorInvalidParameter) << name;
    EXPECT_EQ(ReadProtectedSetting(name, 16).error(), kErrorInvalidParameter) << name;
  }
  EXPECT_TRUE(WriteProtectedSetting(std::string(64, 'x'), Bytes{1}).ok());
  EXPECT_EQ(WriteProtectedSetting("Big", Bytes(kMaxProtectedSettingSize + 1)).error(), kErrorInvalidParameter);
  EXPECT_EQ(ReadProtectedSetting("Missing", 16).error(), kErrorFileNotFound);
  ASSERT_TRUE(WriteProtectedSetting("Four", Bytes(4, 1)).ok());
  // A setting larger than the caller's limit is an error, not a shortened result: 4 bytes fail
  // with limit 3 and pass with limit 4.
  EXPECT_EQ(ReadProtectedSetting("Four", 3).error(), kErrorInvalidData);
  EXPECT_TRUE(ReadProtectedSetting("Four", 4));
}

TEST_F(ProtectedSettingTest, OnlyAProcessThatMayWriteMachineSettingsWritesThem) {
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(WriteProtectedSetting("SensorKeyTable", Bytes{1}).error(), kErrorAccessDenied);
  EXPECT_FALSE(fs::exists(File("SensorKeyTable")));
}

TEST_F(ProtectedSettingTest, AFileOthersCouldWriteOrPlantIsNotBelieved) {
  ASSERT_TRUE(WriteProtectedSetting("Opened", Bytes{1}).ok());
  // Added read permission alone is enough to have the file refused.
  fs::permissions(File("Opened"), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(ReadProtectedSetting("Opened", 16).error(), kErrorAccessDenied);

  ASSERT_TRUE(WriteProtectedSetting("Target", Bytes{2}).ok());
  // The target is a valid setting, so only the link can cause the refusal.
  fs::create_symlink(File("Target"), File("Linked"));
  EXPECT_EQ(ReadProtectedSetting("Linked", 16).error(), kErrorAccessDenied);

  if (::geteuid() == 0) {  // only root can give a file away
    ASSERT_TRUE(WriteProtectedSetting("Foreign", Bytes{3}).ok());
    ASSERT_EQ(::chown(File("Foreign").c_str(), 65534, 65534), 0);
    EXPECT_EQ(ReadProtectedSetting("Foreign", 16).error(), kErrorAccessDenied);
  }
}

}  // namespace
}  // namespace torven::platform
