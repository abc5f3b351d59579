// The screen model: the logon-name rule, error texts by their source, the
// message screen, and what an authentication screen loads from the settings.
#include <gtest/gtest.h>

#include "logon/common/module_resources.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/screen/scrn_cred.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/com/hresult.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven {
namespace {

using testing::kGinaKey;
using testing::kSuiteRoot;

constexpr std::u16string_view kComputerNameKey = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

class ScreenTest : public testing::LogonServersTest {
 protected:
  // Modes enabled by LOGON_MODE of the root and LOGON_MODE_MASK.
  static void EnableModes(std::uint32_t modes) {
    // Both values get the same bits, so masking one with the other leaves exactly the modes asked
    // for.
    SetDword(kSuiteRoot, u"LOGON_MODE", modes);
    SetDword(kGinaKey, u"LOGON_MODE_MASK", modes);
  }
  // Expected texts are loaded from the module's own table, so a changed wording does not break
  // these tests.
  static std::u16string Str(std::uint32_t id) { return logon::LoadModuleString(id); }
};

// The at sign wins wherever the backslash stands: a@b\c splits into user a and domain b\c. A name
// without either, or with nothing before the backslash, has an empty domain.
TEST_F(ScreenTest, LogonNamesSplitAtSignFirstThenBackslash) {
  // Stored in lower case to show that the name put in place of the dot comes out in upper case.
  SetText(kComputerNameKey, u"ComputerName", u"host7");
  struct Case {
    std::u16string_view name;
    std::u16string_view domain;
    std::u16string_view user;
  };
  const Case cases[] = {
      {u"bob@corp.example", u"corp.example", u"bob"},
      {u"CORP\\bob", u"CORP", u"bob"},
      {u"bob", u"", u"bob"},
      {u"a@b\\c", u"b\\c", u"a"},
      // A dot names this computer: no record holds the domain ".".
      {u".\\bob", u"HOST7", u"bob"},
      {u"\\bob", u"", u"bob"},
  };
  for (const Case& c : cases) {
    const logon::LogonName parts = logon::SplitLogonName(c.name);
    EXPECT_EQ(parts.domain, c.domain) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(parts.user, c.user);
  }
}

// Codes built from Win32 errors get a system text, here including one from the range of the
// internet functions. 65282 is a string number in the module's table. The full 32 bits must match:
// 0x0001FF02 has the low word 0xFF02, which is 65282, and still gives nothing.
TEST_F(ScreenTest, ErrorTextsComeFromTheirSource) {
  EXPECT_EQ(logon::GetErrorText(static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(2250))),
            u"The network connection could not be found.\r\n");
  EXPECT_EQ(logon::GetErrorText(static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(12007))),
            u"The server name or address could not be resolved\r\n");
  EXPECT_EQ(logon::GetErrorText(static_cast<std::uint32_t>(com::E_ACCESSDENIED)), u"Access is denied.\r\n");
  EXPECT_EQ(logon::GetErrorText(65282), Str(65282));
  // Guards the comparison above, which would also hold if both sides were empty.
  EXPECT_FALSE(Str(65282).empty());
  // In the string range by the low word only: no such string.
  EXPECT_EQ(logon::GetErrorText(0x0001FF02), u"");
  EXPECT_EQ(logon::GetErrorText(0x12345678), u"");
}

// An empty detail adds neither separator nor label. An error code adds its text as the detail,
// then the code in brackets as eight hex digits, so access denied ends in (80070005) and a line
// break.
TEST_F(ScreenTest, MessageJoinsItsDetailThroughString602) {
  GINACOMMON::ScrnMessage screen;
  EXPECT_EQ(screen.SetMessage(65282, u""), Str(65282));
  EXPECT_EQ(screen.SetMessage(65282, u"why"), Str(65282) + u"\n\n詳細: why");
  EXPECT_EQ(screen.message_id(), 65282u);
  EXPECT_EQ(screen.SetErrorMessage(65283, static_cast<std::uint32_t>(com::E_ACCESSDENIED)),
            Str(65283) + u"\n\n詳細: Access is denied.\r\n(80070005)\n");
}

// Number 3 reads TILE_EM and 5 reads TILE_LOCK, while 4 takes the key's unnamed value. Number 0
// gives nothing even though the unnamed value is set, so that value is not a fallback for every
// number.
TEST_F(ScreenTest, TileImagesAreValuesOfTheGinaKey) {
  SetText(kGinaKey, u"TILE_EM", u"em.png");
  SetText(kGinaKey, u"TILE_LOCK", u"lock.png");
  SetText(kGinaKey, u"", u"default.png");
  const GINACOMMON::ScrnCred screen(u"LOGON");
  EXPECT_EQ(screen.GetTileImagePath(3), u"em.png");
  EXPECT_EQ(screen.GetTileImagePath(5), u"lock.png");
  EXPECT_EQ(screen.GetTileImagePath(0), u"");
  EXPECT_EQ(screen.GetTileImagePath(4), u"default.png");
}

TEST_F(ScreenTest, ModeSettingsGiveTitlesOfEnabledModesOnly) {
  // Mode 1 has a stored title but its bit is clear, so its title stays empty. Modes 0 and 2 are
  // enabled without a stored title and fall back to strings 1103 and 1105.
  EnableModes(0b100101);  // modes 0, 2 and 5
  SetText(std::u16string(kGinaKey) + u"\\MODE\\5", u"TITLE", u"five");
  SetText(std::u16string(kGinaKey) + u"\\MODE\\1", u"TITLE", u"one");
  SetDword(kGinaKey, u"LAST_LOGON_MODE", 1);
  SetDword(kGinaKey, u"USE_ALGORITHM", 1);
  ScrnModalHubAuthCred screen(u"LOGON");
  EXPECT_TRUE(screen.Load());
  EXPECT_EQ(screen.mode_title(0), Str(1103));
  EXPECT_EQ(screen.mode_title(1), u"");
  EXPECT_EQ(screen.mode_title(2), Str(1105));
  EXPECT_EQ(screen.mode_title(5), u"five");
  EXPECT_EQ(screen.GetMode(), -1);  // the last mode is not enabled
  EXPECT_EQ(screen.inputs().bsp_uuid, u"{BF48B485-A636-4348-B34B-BCDFEF45D1D7}");

  // A new screen is loaded for the changed value. Bit 2 is set in 100101, so this last mode is
  // accepted where 1 was not.
  SetDword(kGinaKey, u"LAST_LOGON_MODE", 2);
  ScrnModalHubAuthCred again(u"LOGON");
  again.Load();
  EXPECT_EQ(again.GetMode(), 2);
}

TEST_F(ScreenTest, LabelsAndLastUserFallBack) {
  // Only the account label is stored; the password and group labels come from the string table,
  // which shows that each label falls back on its own.
  SetText(std::u16string(kGinaKey) + u"\\SCREEN\\UNLOCK\\CTRL", u"ACCOUNT", u"社員番号");
  SetDword(kGinaKey, u"LOGON_MODE_MASK", 0);
  SetText(kGinaKey, u"LAST_GROUP_NAME", u"sales");
  ScrnModalHubAuthCred screen(u"UNLOCK");
  screen.Load();
  EXPECT_EQ(screen.GetAccountLabel(), u"社員番号");
  EXPECT_EQ(screen.GetPasswordLabel(), Str(1102));
  EXPECT_EQ(screen.GetGroupLabel(), Str(1112));
  EXPECT_EQ(screen.inputs().group, u"sales");
  // The operation type follows the screen name: 3 for UNLOCK, 2 for LOGON in any mix of case as
  // "Logon" shows, and 0 for a name it does not know.
  EXPECT_EQ(screen.GetOperationType(), 3);
  EXPECT_EQ(ScrnModalHubAuthCred(u"Logon").GetOperationType(), 2);
  EXPECT_EQ(ScrnModalHubAuthCred(u"OTHER").GetOperationType(), 0);
}

TEST_F(ScreenTest, GuidanceDefaultsFollowModeScreenAndGroupMode) {
  struct Case {
    std::u16string_view screen;
    std::uint32_t mode;
    bool group_mode;
    std::uint32_t id;
  };
  // Group mode changes the text of mode 1 on both screens, from 1207 to 1213 for LOGON and from
  // 1203 to 1212 for UNLOCK. Mode 3, and a screen other than these two, get the general string
  // 1205.
  const Case cases[] = {
      {u"LOGON", 0, false, 1206},  {u"UNLOCK", 0, false, 1202}, {u"LOGON", 1, false, 1207},
      {u"LOGON", 1, true, 1213},   {u"UNLOCK", 1, false, 1203}, {u"UNLOCK", 1, true, 1212},
      {u"LOGON", 2, false, 1208},  {u"UNLOCK", 2, false, 1204}, {u"LOGON", 3, false, 1205},
      {u"EMPWD", 0, false, 1205},
  };
  for (const Case& c : cases) {
    // Bit 0x8 of the mask is what switches group mode on. It is written before the screen is made,
    // so the screen cannot see the previous row's value.
    SetDword(kGinaKey, u"LOGON_MODE_MASK", c.group_mode ? 0x8 : 0);
    ScrnModalHubAuthCred screen{std::u16string(c.screen)};
    screen.Load();
    EXPECT_EQ(screen.GetModeGuidance(c.mode), Str(c.id)) << c.id;
  }
  // A stored guidance wins over the default string, and it is found without a call to Load.
  SetText(std::u16string(kGinaKey) + u"\\SCREEN\\LOGON\\MODE\\0", u"GUIDANCE", u"first\\nsecond");
  EXPECT_EQ(ScrnModalHubAuthCred(u"LOGON").GetModeGuidance(0), u"first\nsecond");
}

TEST_F(ScreenTest, EmergencyScreenTextFallsBackToItsString) {
  ScrnModalHubAuthCred screen(u"LOGON");
  screen.emergency().LoadText();
  EXPECT_EQ(screen.emergency().GetText(), Str(1210));
  SetText(std::u16string(kGinaKey) + u"\\SCREEN\\EMPWD", u"TEXT", u"call\\nthe desk");
  // The same object picks up the new text, so LoadText reads the registry on each call. The second
  // text keeps its default because only TEXT was stored.
  screen.emergency().LoadText();
  EXPECT_EQ(screen.emergency().GetText(), u"call\nthe desk");
  EXPECT_EQ(screen.emergency().GetSecondText(), Str(1211));
}

}  // namespace
}  // namespace torven
