// Registry access under the switched product root: typed reads, writes
// that never create keys, the server product's switch, and Winlogon's
// GinaDLL.
#include "useradmin/utilities/registry_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/utilities/winlogon_gina.h"

namespace torven::useradmin {
namespace {

namespace registry = platform::registry;
using fixture::kSuiteRoot;

// The root that reads and writes move to once QvxInstalled is 1 in the suite's root.
constexpr std::u16string_view kServerRoot = u"Software\\NortaviSolutions\\QUorvex";
constexpr std::u16string_view kWinlogon = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class RegistryAccessTest : public fixture::UtilitiesTest {};

// Covers the root and the subkey reader with the same stored value. The errors are Win32 codes: 13
// for invalid data, 2 for not found.
TEST_F(RegistryAccessTest, ADwordReadWantsFourBytesOfTypeDword) {
  struct Case {
    const char* name;
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    platform::Win32Error error;
  };
  // The bytes are stored low byte first, so 78 56 34 12 reads as 0x12345678. Both size and type
  // count: four bytes of binary are refused just as two or eight bytes of DWORD are.
  const Case cases[] = {
      {"dword", registry::kRegDword, {0x78, 0x56, 0x34, 0x12}, 0},
      {"short dword", registry::kRegDword, {0x78, 0x56}, 13},
      {"long dword", registry::kRegDword, {1, 0, 0, 0, 0, 0, 0, 0}, 13},
      {"binary", registry::kRegBinary, {1, 0, 0, 0}, 13},
      {"text", registry::kRegSz, registry::ToStringData(u"1\0"), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRaw(kSuiteRoot, u"Value", c.type, c.data);
    // SetRaw creates the LOG key on the way, which the product's own writers would not do.
    SetRaw(std::u16string(kSuiteRoot) + u"\\LOG", u"Value", c.type, c.data);
    // 7 is a marker: a failed read must leave the caller's variable as it was, so a default set
    // beforehand survives.
    std::uint32_t root = 7;
    std::uint32_t subkey = 7;
    EXPECT_EQ(ReadRootDWORD(u"Value", root), c.error);
    EXPECT_EQ(ReadSubkeyDWORD(u"LOG", u"Value", subkey), c.error);
    EXPECT_EQ(root, c.error == 0 ? 0x12345678u : 7u);
    EXPECT_EQ(subkey, root);
  }
  std::uint32_t value = 0;
  // A missing value and a missing key give the same error, so a caller cannot tell them apart.
  EXPECT_EQ(ReadRootDWORD(u"Missing", value), 2u);
  EXPECT_EQ(ReadSubkeyDWORD(u"NoSuchKey", u"Value", value), 2u);
}

TEST_F(RegistryAccessTest, ReadsAndWritesFollowTheRootSwitch) {
  // The server root has to be made here, because the fixture makes only the suite's root and the
  // writers create no keys.
  MakeKey(kServerRoot);
  SetText(kSuiteRoot, u"PATH", u"suite");
  SetText(kServerRoot, u"PATH", u"server");
  // From here on the root functions work on the server's key. Both roots hold a PATH with
  // different text, so the string read shows which one was used.
  SetDword(kSuiteRoot, u"QvxInstalled", 1);
  std::u16string text;
  EXPECT_EQ(ReadRootString(u"PATH", text), 0u);
  EXPECT_EQ(text, u"server");
  EXPECT_EQ(WriteRootDWORD(u"LOGON_MODE", 3), 0u);
  EXPECT_EQ(Read(kServerRoot, u"LOGON_MODE")->data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
  // The write went to one root only; it is not mirrored into the suite's key.
  EXPECT_FALSE(Read(kSuiteRoot, u"LOGON_MODE"));
}

TEST_F(RegistryAccessTest, StringsAreStoredWithTheirTypeAndTerminator) {
  EXPECT_EQ(WriteRootString(u"PATH", u"%ProgramFiles%\\Torven", registry::kRegExpandSz), 0u);
  const auto stored = Read(kSuiteRoot, u"PATH");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, registry::kRegExpandSz);
  // The added zero is part of the expected data: the stored size must include the terminator.
  EXPECT_EQ(stored->data, registry::ToStringData(std::u16string(u"%ProgramFiles%\\Torven") + u'\0'));
  std::u16string text;
  EXPECT_EQ(ReadRootString(u"PATH", text), 0u);
  EXPECT_EQ(text, u"%ProgramFiles%\\Torven");  // not expanded
  // A null string is refused with 13 and does not act as a delete.
  EXPECT_EQ(WriteRootString(u"PATH", nullptr), 13u);
  SetDword(kSuiteRoot, u"Number", 1);
  EXPECT_EQ(ReadRootString(u"Number", text), 13u);
}

TEST_F(RegistryAccessTest, WritersNeverCreateKeys) {
  // The suite's root exists but LOG does not, so the write fails with 2. The same call succeeds
  // below once the key is there.
  EXPECT_EQ(WriteSubkeyDWORD(u"LOG", u"LogGinaSetting", 1), 2u);
  EXPECT_FALSE(KeyExists(std::u16string(kSuiteRoot) + u"\\LOG"));
  MakeKey(std::u16string(kSuiteRoot) + u"\\LOG");
  EXPECT_EQ(WriteSubkeyDWORD(u"LOG", u"LogGinaSetting", 1), 0u);
  std::uint32_t value = 0;
  EXPECT_EQ(ReadSubkeyDWORD(u"LOG", u"LogGinaSetting", value), 0u);
  EXPECT_EQ(value, 1u);

  // Removes the root that the fixture made in SetUp, so that the root writers meet a missing key
  // as well.
  ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, u"Software", registry::Access::kAll)
                  ->DeleteTree(u"NORTAVI SOFT")
                  .ok());
  EXPECT_EQ(WriteRootDWORD(u"LOGON_MODE", 1), 2u);
  EXPECT_EQ(WriteRootString(u"PATH", u"x"), 2u);
  EXPECT_FALSE(KeyExists(kSuiteRoot));
}

TEST_F(RegistryAccessTest, TheSetupFileMakesEveryKeyTheWritersNeed) {
  // The fixture's root is deleted first, so the keys found afterwards can only come from the setup
  // file.
  ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, u"Software", registry::Access::kAll)
                  ->DeleteTree(u"NORTAVI SOFT")
                  .ok());
  std::ifstream file(TORVEN_SETUP_REG_FILE);
  std::stringstream text;
  text << file.rdbuf();
  platform::tools::RegFileError error;
  auto parsed = platform::tools::ParseRegFile(text.str(), &error);
  ASSERT_TRUE(parsed.ok()) << error.line << ": " << error.message;
  ASSERT_TRUE(platform::tools::ImportRegFile(*parsed, &error).ok()) << error.message;

  EXPECT_EQ(WriteRootDWORD(u"LOGON_MODE", 3), 0u);
  // The write to each of these needs its key to exist already; a key left out of the setup file
  // would show here as error 2, with the index in the trace.
  const std::u16string_view subkeys[] = {u"TORVEN", u"TORVEN\\MODE\\0", u"TORVEN\\MODE\\1", u"TORVEN\\DLG\\MESSAGE",
                                         u"LOG"};
  for (std::size_t i = 0; i < std::size(subkeys); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WriteSubkeyDWORD(subkeys[i], u"Value", 1), 0u);
  }
  // No value is set: the server product's switch stays off.
  EXPECT_FALSE(IsServerProductInstalled());
}

TEST_F(RegistryAccessTest, WritesNeedTheRightToWriteMachineSettings) {
  // Key and value are prepared while writing is still allowed, because the fixture's helpers need
  // the permission too. With the keys present, the 5 (access denied) below cannot be mistaken for
  // a missing key.
  MakeKey(kWinlogon);
  SetText(kWinlogon, u"GinaDLL", u"msgina.dll");
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(WriteRootDWORD(u"LOGON_MODE", 1), 5u);
  EXPECT_EQ(WriteRootString(u"PATH", u"x"), 5u);
  EXPECT_EQ(WriteGinaDll(u"ClassicLogonShim.dll"), 5u);
  EXPECT_EQ(DeleteGinaDll(), 5u);
  std::u16string file;
  // Reading needs no write permission, and the old text shows that neither the refused write nor
  // the refused delete changed the value.
  EXPECT_EQ(ReadGinaDll(file), 0u);
  EXPECT_EQ(file, u"msgina.dll");
}

TEST_F(RegistryAccessTest, TheServerProductCountsAsInstalledByItsOwnFixedKey) {
  // The flag has the same value name as the root switch but lies one key deeper, in TORVEN below
  // the suite's root.
  const std::u16string key = std::u16string(kSuiteRoot) + u"\\TORVEN";
  EXPECT_FALSE(IsServerProductInstalled());
  // The switch stays on for the rest of the test, so the cases below also show that the flag is
  // still looked up under the suite's root and does not follow the switch.
  SetDword(kSuiteRoot, u"QvxInstalled", 1);  // the root switch is not this flag
  EXPECT_FALSE(IsServerProductInstalled());
  struct Case {
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    bool installed;
  };
  // All four bytes count: 00 00 00 01 is 0x01000000 and means installed, though its low byte is
  // zero. The eight-byte value is refused for its size even though it is not zero.
  const Case cases[] = {
      {registry::kRegDword, {0, 0, 0, 0}, false},
      {registry::kRegDword, {1, 0, 0, 0}, true},
      {registry::kRegDword, {0, 0, 0, 1}, true},
      {registry::kRegBinary, {2, 0, 0, 0}, true},  // four bytes of any type
      {registry::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SetRaw(key, u"QvxInstalled", c.type, c.data);
    EXPECT_EQ(IsServerProductInstalled(), c.installed) << static_cast<int>(c.type) << " " << int{c.data[0]};
  }
}

TEST_F(RegistryAccessTest, GinaDllIsReadWrittenAndDeletedInWinlogonsKey) {
  // Unlike the DWORD readers, ReadGinaDll clears its output on failure, so an old file name cannot
  // be taken for the current one.
  std::u16string file = u"stale";
  EXPECT_EQ(ReadGinaDll(file), 2u);
  EXPECT_EQ(file, u"");
  EXPECT_EQ(WriteGinaDll(u"ClassicLogonShim.dll"), 2u);  // Winlogon's key is not made here
  EXPECT_FALSE(KeyExists(kWinlogon));

  MakeKey(kWinlogon);
  // With the key present but no value in it, a delete reports 2, the same as for a missing key.
  EXPECT_EQ(DeleteGinaDll(), 2u);
  EXPECT_EQ(WriteGinaDll(nullptr), 13u);
  EXPECT_EQ(WriteGinaDll(u"ClassicLogonShim.dll"), 0u);
  EXPECT_EQ(Read(kWinlogon, u"GinaDLL")->type, registry::kRegSz);
  EXPECT_EQ(ReadGinaDll(file), 0u);
  EXPECT_EQ(file, u"ClassicLogonShim.dll");
  EXPECT_EQ(DeleteGinaDll(), 0u);
  EXPECT_EQ(ReadGinaDll(file), 2u);
  EXPECT_EQ(file, u"");
}

}  // namespace
}  // namespace torven::useradmin
