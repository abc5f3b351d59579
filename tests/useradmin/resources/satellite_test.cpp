/*
 * Loads the satellite DLL from the build's bin folder and checks what the resource chain then
 * offers: strings, dialogs, an accelerator table and a bitmap. Each test names a host program
 * before it calls LoadResourceSatellite, because the satellite is looked for beside that program.
 * The returned handle has to stay alive while the chain is queried, since dropping it takes the
 * texts off again. The last test turns this round and requires that a host in another folder loads
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/host.h"
#include "platform/machine_root.h"
#include "platform/module_loader.h"
#include "platform/ui/resource_chain.h"
#include "tests/support/machine_root_fixture.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/main_window_template.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

const fs::path kBin = TORVEN_BIN_DIR;

class SatelliteTest : public torven::testing::MachineRootTest {};

TEST_F(SatelliteTest, TheSatelliteBesideTheProgramPutsItsStringsOnTheChainWhileItIsLoaded) {
  // With or without its ending, the host name has to lead to the same TrvUserAdminJPN.dll, so
  // ".exe" must not find its way into the satellite's name.
  for (const char* program : {"TrvUserAdmin", "TrvUserAdmin.exe"}) {
    SCOPED_TRACE(program);
    const platform::ScopedHostProgram host(kBin / program);
    auto satellite = ui::LoadResourceSatellite();
    ASSERT_TRUE(satellite) << satellite.error() << " " << platform::Module::LastLoadError();
    EXPECT_EQ((*satellite)->path(), kBin / "TrvUserAdminJPN.dll");
    EXPECT_EQ(ui::LoadChainString(kIdsEndedNormally), u"正常に終了しました。");
    EXPECT_EQ(ui::LoadChainString(kIdsRightThumb), u"右手親指");
    // Asks the module itself instead of the chain, which shows that the text comes from this DLL.
    // The pointer is not used after the reset below.
    const ui::ResourceSet* resources = platform::ModuleResources(**satellite);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->LoadString(kIdsThisComputerSuffix), u"(このコンピューター)");
    // Resets the handle inside the result, not the result itself. The string must be gone at once,
    // which also gives the second round an empty chain to start from.
    satellite->reset();
    EXPECT_EQ(ui::LoadChainString(kIdsEndedNormally), std::nullopt);
  }
}

TEST_F(SatelliteTest, ItHoldsATextForEveryNamedString) {
  const platform::ScopedHostProgram host(kBin / "TrvUserAdmin");
  auto satellite = ui::LoadResourceSatellite();
  ASSERT_TRUE(satellite);
  for (const std::uint32_t id :
       {kIdsInitializationFailed, kIdsErrorOccurred, kIdsLogSettingsUnreadable, kIdsRestartToApplyMethod,
        kIdsRunningInOtherSession, kIdsStartupPreprocessing, kIdsEndProcessing, kIdsEndedNormally,
        kIdsNotAdministrator, kIdsServerProductInstalled, kIdsThisComputerSuffix, kIdsItemsNotEntered,
        kIdsFilterConditionMatched, kIdsIdAndFingerVeinTab, kIdsFingerVeinTab, kIdsStartupAuthentication,
        kIdsStartupAuthSucceeded, kIdsNotRecognised, kIdsAccountLine, kIdsEmergencyAuthentication,
        kIdsFilterWarningContinued, kIdsFilterRejected, kIdsFingersExcluded, kIdsLogonToListFailed,
        kIdsEmergencyAuthFailed, kIdsConfirmExit, kIdsNoUsableAdministrator, kIdsGeneralUser, kIdsAdministrator,
        kIdsMarkYes, kIdsMarkNo}) {
    // A missing string and an empty one both end up as u"" here, so either fails.
    EXPECT_NE(ui::LoadChainString(id).value_or(u""), u"") << id;
  }
  for (const std::uint32_t id : kIdsFingerNames) EXPECT_NE(ui::LoadChainString(id).value_or(u""), u"") << id;
  // Walks the column headers as a number range, so their ids must stay contiguous: a gap would
  // fail as a missing text.
  for (std::uint32_t header = kIdsColumnRegistrantName; header <= kIdsColumnSecurityLevel; ++header) {
    EXPECT_NE(ui::LoadChainString(header).value_or(u""), u"") << header;
  }
}

// The gate's dialogs hold the controls their code looks for, and the logo
// they show by default is drawn to the size of its control.
TEST_F(SatelliteTest, TheGatesDialogsHoldTheirControlsAndTheLogoFitsItsPlace) {
  const platform::ScopedHostProgram host(kBin / "TrvUserAdmin");
  auto satellite = ui::LoadResourceSatellite();
  ASSERT_TRUE(satellite);
  // Each dialog is paired with the controls it must hold. An empty list checks only that the
  // dialog exists, and controls beyond those listed go unnoticed.
  const std::pair<std::uint32_t, std::vector<std::uint32_t>> dialogs[] = {
      {kStartupAuthDialog, {kLogoControl, kAuthTabs, kNoTabsPrompt, kStartButton, kExitButton}},
      {kVerifyPageDialog, {kUserNameEdit, 1024}},
      {kIdentifyPageDialog, {}},
      {kEmergencyAuthDialog, {kLogoControl, kEmergencyPasswordEdit, 1, 2}},
      {kMainWindowDialog, {kUserListControl}},
  };
  for (const auto& [id, controls] : dialogs) {
    const ui::DialogTemplate* dialog = ui::FindChainDialog(id);
    ASSERT_NE(dialog, nullptr) << id;
    for (const std::uint32_t control : controls) {
      const bool found = std::any_of(dialog->controls.begin(), dialog->controls.end(),
                                     [&](const ui::ControlTemplate& made) { return made.id == control; });
      EXPECT_TRUE(found) << id << " " << control;
    }
  }
  // The whole table is compared, so a second entry would fail too. The one expected is Ctrl+Alt+Q
  // (virtual key 0x51), which sends command 32853.
  EXPECT_EQ(ui::LoadChainAccelerators(kGateAccelerators),
            (ui::AcceleratorTable{{ui::kFVirtKey | ui::kFNoInvert | ui::kFControl | ui::kFAlt, 0x51, 32853}}));
  const auto logo = ui::LoadChainBitmap(kLogoBitmap);
  ASSERT_NE(logo, nullptr);
  // Relies on the logo being the dialog's first control; the image check below fails if the order
  // changes. The loop above has already asserted that the dialog is found.
  const ui::ControlTemplate& place = ui::FindChainDialog(kStartupAuthDialog)->controls.front();
  EXPECT_EQ(place.image, kLogoBitmap);
  EXPECT_EQ(logo->width, place.rect.Width());
  EXPECT_EQ(logo->height, place.rect.Height());
}

// Only the program's own folder counts: a program elsewhere finds no
// satellite, although one lies in the build's bin folder and another in the
// machine's modules folder.
TEST_F(SatelliteTest, AProgramElsewhereFindsNoSatellite) {
  // Without this file the copy below would fail, and finding no satellite would prove nothing.
  ASSERT_TRUE(fs::is_regular_file(kBin / "TrvUserAdminJPN.dll"));
  fs::create_directories(platform::ModulesFolder());
  fs::copy_file(kBin / "TrvUserAdminJPN.dll", platform::ModulesFolder() / "TrvUserAdminJPN.dll");
  const fs::path elsewhere = root() / "programs";
  fs::create_directories(elsewhere);
  const platform::ScopedHostProgram host(elsewhere / "TrvUserAdmin");
  auto satellite = ui::LoadResourceSatellite();
  ASSERT_FALSE(satellite);
  // Either Win32 code will do: 2 for a file not found or 126 for a module not found.
  EXPECT_TRUE(satellite.error() == 2 || satellite.error() == 126) << satellite.error();
  EXPECT_EQ(ui::LoadChainString(kIdsEndedNormally), std::nullopt);
}

}  // namespace
}  // namespace torven::useradmin
