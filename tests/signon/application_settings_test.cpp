// The sign-on settings: ranges and defaults of the machine values, the
// user's switch, the server-product root, and the emergency-key digest.
#include "signon/settings/application_settings.h"

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/ui/window.h"
#include "tests/signon/signon_fixture.h"

namespace torven::signon {
namespace {

using fixture::Dword;
using fixture::kMissing;
using fixture::Stored;
using fixture::Text;
using platform::registry::Hive;

// Gives each test the settings object next to the fixture's Store, which puts values into the
// registry.
class ApplicationSettingsTest : public fixture::SignOnTest {
 protected:
  // One shared instance serves all tests here. Tests change a value between two calls of the same
  // getter, so a getter that kept its first answer would fail them.
  const CApplicationSettings& settings = CApplicationSettings::Instance();
};

TEST_F(ApplicationSettingsTest, MachineValuesOutsideTheirRangeOrOfAnotherTypeGiveTheDefault) {
  using Getter = std::uint32_t (CApplicationSettings::*)() const;
  // One row stores a value under a name and gives the getter's expected answer.
  struct Case {
    std::u16string_view name;
    Getter get;
    Stored stored;
    std::uint32_t expected;
  };
  // The rows step across the limits. REGIST_APP_NUM keeps 55 and 100, but 101 falls back to 10 and
  // is not clamped to 100. Its lower limit equals its default, so 9 and 10 both give 10 for
  // different reasons. The last row shows that a stored 0 is a value in range there and not a sign
  // of a missing one.
  const Case cases[] = {
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, kMissing, 10},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Dword(9), 10},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Dword(10), 10},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Dword(55), 55},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Dword(100), 100},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Dword(101), 10},
      {u"REGIST_APP_NUM", &CApplicationSettings::GetRegistLimit, Text(u"50"), 10},
      {u"REGIST_PROC_NUM", &CApplicationSettings::GetRegistProcLimit, Dword(19), 20},
      {u"REGIST_PROC_NUM", &CApplicationSettings::GetRegistProcLimit, Dword(50), 50},
      {u"REGIST_PROC_NUM", &CApplicationSettings::GetRegistProcLimit, Dword(51), 20},
      {u"MANAGE_MODE", &CApplicationSettings::GetManageMode, Dword(1), 1},
      {u"MANAGE_MODE", &CApplicationSettings::GetManageMode, Dword(2), 0},
      {u"MANAGE_MODE", &CApplicationSettings::GetManageMode, Text(u"1"), 0},
      {u"REGISTER_MACHINE", &CApplicationSettings::GetRegisterMachine, Dword(1), 1},
      {u"REGISTER_MACHINE", &CApplicationSettings::GetRegisterMachine, Dword(0xFFFFFFFF), 0},
      {u"NumOfEditDirectUiHwnd", &CApplicationSettings::GetNumOfEditDirectUiHwnd, kMissing, 2},
      {u"NumOfEditDirectUiHwnd", &CApplicationSettings::GetNumOfEditDirectUiHwnd, Dword(5), 5},
      {u"MaxRetryCountDirectUiHwnd", &CApplicationSettings::GetMaxRetryCountDirectUiHwnd, kMissing, 10},
      {u"IntervalRetryDirectUiHwnd", &CApplicationSettings::GetIntervalRetryDirectUiHwnd, Text(u"7"), 100},
      {u"IntervalRetryDirectUiHwnd", &CApplicationSettings::GetIntervalRetryDirectUiHwnd, Dword(0), 0},
  };
  // Rows with the same name overwrite each other's value, so their order matters where a row
  // expects a missing value.
  for (const Case& c : cases) {
    Store(fixture::kVaultrixKey, c.name, c.stored);
    // The names are plain ASCII, so narrowing each character for the failure text loses nothing.
    EXPECT_EQ((settings.*c.get)(), c.expected) << std::string(c.name.begin(), c.name.end()) << " "
                                               << c.stored.dword.value_or(0) << (c.stored.text ? " (text)" : "");
  }
}

TEST_F(ApplicationSettingsTest, TheSettingsKeyFollowsTheServerProductSwitchOfTheRoot) {
  // Both keys hold a limit, and the two differ, so the number that comes back tells which key was
  // read.
  Store(fixture::kVaultrixKey, u"REGIST_APP_NUM", Dword(30));
  Store(u"Software\\NortaviSolutions\\QUorvex\\Vaultrix", u"REGIST_APP_NUM", Dword(40));
  EXPECT_EQ(settings.GetRegistLimit(), 30u);
  // Nothing but the switch changes here. The same object must go to the other key at its next
  // read.
  Store(fixture::kSuiteRoot, u"QvxInstalled", Dword(1));
  EXPECT_EQ(settings.GetRegistLimit(), 40u);
}

TEST_F(ApplicationSettingsTest, TheUsersSwitchIsWrittenIntoAKeyMadeForItAndReadInItsRange) {
  // Without a stored value the switch reads as 0.
  EXPECT_EQ(settings.GetFunctionLimitEnable(), 0u);
  ASSERT_EQ(settings.SetFunctionLimitEnable(1), 0u);
  EXPECT_EQ(settings.GetFunctionLimitEnable(), 1u);
  std::uint32_t machine = 0;
  // Error 2 is file not found: the value just written went to the user's hive and not to the
  // machine's.
  EXPECT_EQ(settings.ReadDWORD(Hive::kLocalMachine, u"FUNCTION_LIMIT_ENABLE", machine), 2u);
  // Writing 2 succeeds, but reading it gives 0. The range is applied on reading, so a successful
  // set does not mean that the value takes effect.
  ASSERT_EQ(settings.SetFunctionLimitEnable(2), 0u);
  EXPECT_EQ(settings.GetFunctionLimitEnable(), 0u);
}

TEST_F(ApplicationSettingsTest, TheVerificationAccountNeedsBothNames) {
  Store(fixture::kVaultrixKey, u"Account", Text(u"alice"));
  // An account without a domain gives no result at all, not a half-filled pair.
  EXPECT_FALSE(settings.GetVerifyAccount());
  Store(fixture::kVaultrixKey, u"Domain", Text(u"NORTAVI"));
  const auto names = settings.GetVerifyAccount();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->account, u"alice");
  EXPECT_EQ(names->domain, u"NORTAVI");
}

TEST_F(ApplicationSettingsTest, SwitchesOfAnotherTypeCountAsUnreadable) {
  // 0xFFFFFFFF stands for unreadable, whether the value is missing or, as below, is text. Callers
  // must tell it apart from a real setting.
  EXPECT_EQ(settings.GetLogVXSetting(), 0xFFFFFFFFu);
  Store(fixture::kLogKey, u"LogVXSetting", Text(u"0"));
  EXPECT_EQ(settings.GetLogVXSetting(), 0xFFFFFFFFu);
  Store(fixture::kLogKey, u"LogVXSetting", Dword(2));
  // A DWORD other than 0 or 1 comes back unchanged here, unlike the limited switches above.
  EXPECT_EQ(settings.GetLogVXSetting(), 2u);

  const std::u16string_view product_switch = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN";
  // The text "1" does not turn the switch on; the type has to be DWORD.
  Store(product_switch, u"QvxInstalled", Text(u"1"));
  EXPECT_FALSE(settings.IsServerProductInstalled());
  Store(product_switch, u"QvxInstalled", Dword(1));
  EXPECT_TRUE(settings.IsServerProductInstalled());

  // 2 does not count as on, so the filter switch is no plain test for nonzero.
  Store(u"Software\\NORTAVI SOFT\\TORVEN\\Filter", u"Enable", Dword(2));
  EXPECT_FALSE(settings.IsFilterEnabled());
  Store(u"Software\\NORTAVI SOFT\\TORVEN\\Filter", u"Enable", Dword(1));
  EXPECT_TRUE(settings.IsFilterEnabled());
}

// The digest's known answer: SHA-1 over the GUID's bytes in memory order
// and the key's UTF-8, computed outside the code.
TEST_F(ApplicationSettingsTest, TheEmergencyDigestIsTakenUnderTheInstallationGuid) {
  // The old content shows that a failed call empties the output, so a caller cannot take an
  // earlier digest for a new one.
  std::u16string digest = u"stale";
  // Error 2 is file not found, since no GUID is stored yet. A GUID that cannot be parsed gives a
  // different error below.
  EXPECT_EQ(settings.MakeEmergencyDigest(u"緊急key", digest), com::HRESULT_FROM_WIN32(2));
  EXPECT_EQ(digest, u"");
  Store(fixture::kSuiteRoot, u"GUID", Text(u"not a guid"));
  EXPECT_EQ(settings.MakeEmergencyDigest(u"緊急key", digest), com::CO_E_CLASSSTRING);
  // In memory order the first three fields have their bytes reversed, so the hash begins with 3C
  // 2D 1E 0F, 5A 4B, 78 69 and goes on with 87 96 as written.
  Store(fixture::kSuiteRoot, u"GUID", Text(u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
  EXPECT_EQ(settings.MakeEmergencyDigest(u"緊急key", digest), com::S_OK);
  // 40 lower-case digits are the 20 bytes of a SHA-1.
  EXPECT_EQ(digest, u"fcdbaa49b0d0e9c073675671b3cab1c92aaeff03");
  EXPECT_EQ(settings.GetGuidText(), u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
}

TEST_F(ApplicationSettingsTest, AWindowsProcessIsAskedForItsBitnessAndNoWindowIsAnError) {
  auto made = platform::ui::CreateWindow({});
  ASSERT_TRUE(made);
  const platform::ui::OwnedWindow window(*made);
  // Starts as true so that the false below must have been written by the call.
  bool wow64 = true;
  EXPECT_EQ(settings.IsWow64Window(window.Get(), wow64), com::S_OK);
  EXPECT_FALSE(wow64);
  // Error 87 is an invalid parameter.
  EXPECT_EQ(settings.IsWow64Window(0, wow64), com::HRESULT_FROM_WIN32(87));
}

}  // namespace
}  // namespace torven::signon
