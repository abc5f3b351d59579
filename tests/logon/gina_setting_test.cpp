/*
 * Checks how the logon settings are read from and written to the registry: which key each setting
 * class uses, what it does with a missing or mistyped value, and how raw data becomes text. The
 * tests store values with the fixture's helpers, then read them through the setting classes, or
 * write through the classes and read the raw value back. Getters fall into two groups, those that
 * put a default in place of an unreadable value and those that hand the error to the caller, and a
 * change must keep each in its group.
 */
#include "logon/common/settings/gina_setting.h"

#include <gtest/gtest.h>

#include "logon/common/settings/screen_settings.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven {
namespace {

namespace registry = platform::registry;
using testing::kGinaKey;
using testing::kServerRoot;
using testing::kSuiteRoot;

class GinaSettingTest : public testing::LogonTest {};

// The suite root holds decoys. Read there, the modes would be 0xF & 0xF = 0xF; under the server
// root they are 0x3 & 0x6 = 0x2, so the 2 proves that both values moved.
TEST_F(GinaSettingTest, QvxInstalledMovesEveryKeyUnderTheServerRoot) {
  SetDword(kSuiteRoot, u"QvxInstalled", 1);
  SetDword(kSuiteRoot, u"LOGON_MODE", 0xF);
  SetDword(kGinaKey, u"LOGON_MODE_MASK", 0xF);
  const std::u16string server_gina = std::u16string(kServerRoot) + u"\\GINA";
  SetDword(kServerRoot, u"LOGON_MODE", 0x3);
  SetDword(server_gina, u"LOGON_MODE_MASK", 0x6);
  SetDword(std::u16string(kServerRoot) + u"\\LOG", u"LogGinaSetting", 0x10);

  std::uint32_t modes = 0;
  EXPECT_EQ(MHubGinaSetting().GetLogonMode(modes), 0u);
  EXPECT_EQ(modes, 0x2u);
  EXPECT_EQ(LogSetting().GetLogGinaSetting(), 0x10u);
  EXPECT_EQ(logon::ScrnCredSetting(u"LOGON").GetKeyPath(), server_gina + u"\\SCREEN\\LOGON");
  EXPECT_EQ(MHub::CFilterSetting().GetKeyPath(), std::u16string(kServerRoot) + u"\\Filter");
}

TEST_F(GinaSettingTest, EnabledModesAreTheInstalledModesUnderTheMask) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> installed, mask;
    platform::Win32Error error;
    std::uint32_t modes;
    std::optional<bool> group;
  };
  // In the first row 0x0B & 0x06 leaves 0x02, and the mask lacks bit 0x8, so group mode is off. In
  // the second, 0x03 & 0x0A leaves 0x02 too, but the mask has bit 0x8 and group mode is on
  // although the installed modes lack it. An empty group means that GetGroupMode must fail.
  const Case cases[] = {
      {"both", 0x0B, 0x06, 0, 0x02, false},
      {"group bit is not masked by LOGON_MODE", 0x03, 0x0A, 0, 0x02, true},
      {"mask missing", 0x0B, std::nullopt, platform::kErrorFileNotFound, 0, std::nullopt},
      {"installed modes missing", std::nullopt, 0x0F, platform::kErrorFileNotFound, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh root for each row, so no value from the row before can hide a missing one. The key
    // itself is made, which leaves only the value to be absent.
    testing::ScopedMachineRoot root;
    MakeKey(kGinaKey);
    if (c.installed) SetDword(kSuiteRoot, u"LOGON_MODE", *c.installed);
    if (c.mask) SetDword(kGinaKey, u"LOGON_MODE_MASK", *c.mask);
    std::uint32_t modes = 0;
    EXPECT_EQ(MHubGinaSetting().GetLogonMode(modes), c.error);
    if (c.error == 0) {
      EXPECT_EQ(modes, c.modes);
    }
    bool group = false;
    // Group mode depends on the mask alone: it is still readable in the last row, where
    // GetLogonMode fails.
    EXPECT_EQ(MHubGinaSetting().GetGroupMode(group) == 0, c.group.has_value());
    if (c.group) {
      EXPECT_EQ(group, *c.group);
    }
  }
}

TEST_F(GinaSettingTest, DefaultingGettersTakeTheirDefaultForMissingOrMistypedValues) {
  MakeKey(kGinaKey);
  const MHubGinaSetting setting;
  // Starts from 0xDEAD so that a getter which reports success without writing its output is
  // caught.
  auto read = [&](auto getter) {
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ((setting.*getter)(value), 0u);
    return value;
  };
  EXPECT_EQ(read(&MHubGinaSetting::GetLockThreshold), 10u);
  EXPECT_EQ(read(&MHubGinaSetting::GetThreadSleepTime), 2000u);
  EXPECT_EQ(read(&MHubGinaSetting::GetThreadTerminateTime), 10000u);
  EXPECT_EQ(read(&MHubGinaSetting::GetAutoAuthEnable), 0u);
  std::uint64_t units = 0;
  EXPECT_EQ(setting.GetLockPeriod(units), 0u);
  // The stored number is multiplied by 10,000,000, so this default equals a stored 300. A stored
  // 600 gives 6,000,000,000, which no longer fits in 32 bits, hence the 64-bit output.
  EXPECT_EQ(units, 3'000'000'000u);

  // A value of another type is unreadable (13) and so takes the default too.
  SetText(kGinaKey, u"LOCK_THRESHOLD", u"5");
  SetDword(kGinaKey, u"LOCK_PERIOD", 600);
  EXPECT_EQ(read(&MHubGinaSetting::GetLockThreshold), 10u);
  EXPECT_EQ(setting.GetLockPeriod(units), 0u);
  EXPECT_EQ(units, 6'000'000'000u);
  // The sequential mode has no default. A missing value and one of the wrong type come back as
  // different errors.
  std::uint32_t mode = 0;
  EXPECT_EQ(setting.GetSequentialMode(mode), platform::kErrorFileNotFound);
  SetText(kGinaKey, u"SEQUENTIAL_MODE", u"1");
  EXPECT_EQ(setting.GetSequentialMode(mode), platform::kErrorInvalidData);
  // The last mode reports its error and still sets the output to -1, so a caller that ignores the
  // error sees no valid mode.
  std::int32_t last = 0;
  EXPECT_EQ(setting.GetLastLogonMode(last), platform::kErrorFileNotFound);
  EXPECT_EQ(last, -1);
}

// The getter returns 0 even when it replaces the value, so a caller cannot tell a stored 63 from a
// corrected one. The rows cover both edges, 0 and 64, and the largest DWORD.
TEST_F(GinaSettingTest, DomainListFlagOutsideOneToSixtyThreeIsSixtyThree) {
  MakeKey(kGinaKey);
  for (auto [stored, expected] : {std::pair{0u, 63u}, {64u, 63u}, {0xFFFFFFFFu, 63u}, {5u, 5u}, {63u, 63u}}) {
    SetDword(kGinaKey, u"DOMAIN_LIST_FLAG", stored);
    std::uint32_t flags = 0;
    EXPECT_EQ(GINACOMMON::GinaSetting().GetDomainListFlag(flags), 0u);
    EXPECT_EQ(flags, expected) << stored;
  }
}

TEST_F(GinaSettingTest, ReadTextTurnsEscapesAndStringListsIntoLines) {
  struct Case {
    const char* what;
    registry::ValueType type;
    std::u16string data;  // stored code units, terminators included
    platform::Win32Error error;
    std::u16string text;
  };
  // The lengths are explicit because the data contains terminators, at which a string built from
  // the pointer alone would end. In the string list, a, 0, b, 0, 0 are 5 units and become two
  // lines, each closed by its own line break. Cut to 3 units, the list is refused with 13.
  const Case cases[] = {
      {"backslash n", registry::kRegSz, std::u16string(u"a\\nb\0", 5), 0, u"a\nb"},
      {"expandable text too", registry::kRegExpandSz, std::u16string(u"\\n\\n\0", 5), 0, u"\n\n"},
      {"a lone backslash stays", registry::kRegSz, std::u16string(u"a\\b\0", 4), 0, u"a\\b"},
      {"string list", registry::kRegMultiSz, std::u16string(u"a\0b\0\0", 5), 0, u"a\nb\n"},
      {"list stops at its first empty string", registry::kRegMultiSz, std::u16string(u"a\0\0b\0\0", 6), 0, u"a\n"},
      {"list without its last terminator", registry::kRegMultiSz, std::u16string(u"a\0b", 3), 13, u""},
      {"another type", registry::kRegDword, std::u16string(u"\x1\0", 2), 13, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRaw(kGinaKey, u"TEXT", c.type, registry::ToStringData(c.data));
    // Starts with old text, so the rows with error 13 also show that a failed read empties the
    // output.
    std::u16string text = u"old";
    EXPECT_EQ(GINACOMMON::GinaSetting().ReadText(u"TEXT", text), c.error);
    EXPECT_EQ(text, c.text);
  }
  // Three bytes are not a whole number of 16-bit units, so the GINA setting calls the value
  // invalid. MHub::Setting does not look under the GINA key and reports it missing.
  SetRaw(kGinaKey, u"ODD", registry::kRegMultiSz, {'a', 0, 0});
  std::vector<std::u16string> list;
  EXPECT_EQ(MHub::Setting().ReadMultiString(u"ODD", list), platform::kErrorFileNotFound);
  EXPECT_EQ(GINACOMMON::GinaSetting().ReadMultiString(u"ODD", list), platform::kErrorInvalidData);
  EXPECT_TRUE(list.empty());
}

// Each writer needs its key to exist already and returns the not-found error otherwise. Reading
// the mask back shows that the failed write left nothing behind.
TEST_F(GinaSettingTest, WritersNeverCreateKeys) {
  const MHubGinaSetting setting;
  EXPECT_EQ(setting.SetLogonModeMask(3), platform::kErrorFileNotFound);
  EXPECT_EQ(setting.SetLastGroupName(u"g"), platform::kErrorFileNotFound);
  EXPECT_EQ(MHub::CFilterSetting().SetEnable(1), platform::kErrorFileNotFound);
  EXPECT_FALSE(Dword(kGinaKey, u"LOGON_MODE_MASK"));

  MakeKey(kGinaKey);
  // A null name is refused as invalid data even though the key now exists.
  EXPECT_EQ(setting.SetLastGroupName(nullptr), platform::kErrorInvalidData);
  EXPECT_EQ(setting.SetLastGroupName(u"営業部"), 0u);
  EXPECT_EQ(setting.SetLastLogonMode(-1), 0u);
  std::u16string name;
  EXPECT_EQ(setting.GetLastGroupName(name), 0u);
  EXPECT_EQ(name, u"営業部");
  // The value is stored as an unsigned DWORD, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(Dword(kGinaKey, u"LAST_LOGON_MODE"), 0xFFFFFFFFu);
}

// An empty name adds no path element and no trailing backslash: the screen key is then SCREEN
// itself, the parent of every named screen.
TEST_F(GinaSettingTest, KeyPathsOfModesScreensAndDialogs) {
  const std::u16string gina(kGinaKey);
  EXPECT_EQ(logon::AuthModeSetting(2).GetKeyPath(), gina + u"\\MODE\\2");
  EXPECT_EQ(logon::ScrnCredSetting(u"").GetKeyPath(), gina + u"\\SCREEN");
  EXPECT_EQ(logon::AuthModeScreenSetting(u"UNLOCK", 15).GetKeyPath(), gina + u"\\SCREEN\\UNLOCK\\MODE\\15");
  EXPECT_EQ(logon::GinaDialogSetting(u"").GetKeyPath(), gina + u"\\DLG");
  EXPECT_EQ(logon::GinaDialogSetting(u"EMPWD").GetKeyPath(), gina + u"\\DLG\\EMPWD");

  // The doubled backslash stores a backslash and the letter n, which ReadText turns into one line
  // break.
  SetText(gina + u"\\SCREEN\\EMPWD", u"TEXT", u"x\\ny");
  std::u16string text;
  EXPECT_EQ(logon::ScrnCredSetting(u"EMPWD").ReadText(u"TEXT", text), 0u);
  EXPECT_EQ(text, u"x\ny");
}

// Only the exact value 1 turns remote authentication on; a missing value and 2 both leave it off.
TEST_F(GinaSettingTest, SmallSwitchesAndChoices) {
  EXPECT_FALSE(IsRemoteAuthEnabled());
  SetDword(kSuiteRoot, u"REMOTE_AUTH", 2);
  EXPECT_FALSE(IsRemoteAuthEnabled());
  SetDword(kSuiteRoot, u"REMOTE_AUTH", 1);
  EXPECT_TRUE(IsRemoteAuthEnabled());

  EXPECT_EQ(BspUuidTextOfUseAlgorithm(1), u"{BF48B485-A636-4348-B34B-BCDFEF45D1D7}");
  EXPECT_EQ(BspUuidTextOfUseAlgorithm(2), u"{57931AE4-DF67-D544-80E3-64935D21B642}");
  // A number without a provider gives an empty text, not the text of another algorithm.
  EXPECT_EQ(BspUuidTextOfUseAlgorithm(3), u"");

  // Without a stored value every bit of the log setting is on.
  EXPECT_EQ(LogSetting().GetLogGinaSetting(), 0xFFFFFFFFu);
  EXPECT_EQ(MHubGinaSetting().GetApplication(), u"Torven CredProv");
  SetText(kGinaKey, u"APPLICATION", u"Custom Source");
  EXPECT_EQ(MHubGinaSetting().GetApplication(), u"Custom Source");
}

}  // namespace
}  // namespace torven
