// The emergency password's input (dialog 161): the right key lets the
// administrator in, a wrong one or an unreadable EMKEY is told, clears the
// field and leaves the dialog for another try, each under its event switch;
// the logo comes from LOGO when it names a picture.
#include "useradmin/gate/emergency_auth_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/static_images.h"
#include "tests/logon/support/emergency_key_vectors.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/emergency_password.h"

namespace torven::useradmin {
namespace {

using platform::EventType;
using namespace fixture;
namespace ui = platform::ui;

class EmergencyAuthDialogTest : public fixture::GateTest {
 protected:
  void SetUp() override {
    GateTest::SetUp();
    SetText(fixture::kSuiteRoot, u"GUID", torven::testing::kEmergencyKeyGuid);
    ASSERT_EQ(WriteEmergencyKey(u"emergency"), com::S_OK);
  }

  // Types `key` and presses OK; the box it brings, if any, is left to the caller.
  static void Enter(ui::WindowHandle dialog, std::u16string_view key) {
    ASSERT_TRUE(ui::Type(ui::FindControl(dialog, kEmergencyPasswordEdit), key).ok());
    ASSERT_TRUE(ui::PostPress(ui::FindControl(dialog, ui::kIdOk)).ok());
  }
};

TEST_F(EmergencyAuthDialogTest, WrongKeysAreToldAndClearedUntilTheRightOneLetsTheAdministratorIn) {
  CEmergencyAuthDlg dialog(state_, 0);
  ui::DialogThread thread([&] { return dialog.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  ASSERT_NE(window, 0u);
  for (const char16_t* wrong : {u"Emergency", u"emergenc", u""}) {
    Enter(window, wrong);
    EXPECT_EQ(CloseBox(kIdsEmergencyAuthFailed), Str(kIdsEmergencyAuthFailed) + u"\n") << "no detail";
    ASSERT_TRUE(thread.Settle());
    EXPECT_EQ(ui::TextOf(ui::FindControl(window, kEmergencyPasswordEdit)), u"");
  }
  Enter(window, u"emergency");
  EXPECT_EQ(thread.Result(), ui::kIdOk);

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  const std::u16string category = Str(kIdsEmergencyAuthentication) + u"\n\n";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].type, EventType::kWarning);
    EXPECT_EQ(entries[i].text, category + Coded(kIdsEmergencyAuthFailed));
  }
  EXPECT_EQ(entries[3].type, EventType::kInformation);
  std::u16string succeeded = Str(kIdsStartupAuthSucceeded);
  succeeded.replace(succeeded.find(u"%s"), 2, u"");
  EXPECT_EQ(entries[3].text, category + succeeded + Fill(u"(%08x)", kIdsStartupAuthSucceeded));
}

// Without EMKEY the registry's not-found error is shown as the code; with
// the switches off nothing is logged, and cancelling gives IDCANCEL.
TEST_F(EmergencyAuthDialogTest, AnUnreadableKeyShowsItsCodeAndTheSwitchesDecideTheEntries) {
  ASSERT_TRUE(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, fixture::kSuiteRoot,
                                            platform::registry::Access::kAll)
                  ->DeleteValue(u"EMKEY")
                  .ok());
  state_.log_man_setting = ~kLogStartupFailure;
  CEmergencyAuthDlg dialog(state_, 0);
  ui::DialogThread thread([&] { return dialog.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  Enter(window, u"emergency");
  EXPECT_EQ(CloseBox(kIdsErrorOccurred), Str(kIdsErrorOccurred) + u"\n\n" + Coded(2) + u"\n");
  ASSERT_TRUE(thread.Settle());
  EXPECT_EQ(ui::TextOf(ui::FindControl(window, kEmergencyPasswordEdit)), u"");
  ASSERT_TRUE(ui::Press(ui::FindControl(window, ui::kIdCancel)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
  EXPECT_TRUE(Entries().empty());
}

// LOGO naming a picture takes the logo's place; one that names no picture
// leaves picture 157.
TEST_F(EmergencyAuthDialogTest, TheLogoSettingReplacesPicture157OnlyWithAPicture) {
  const std::filesystem::path bmp = root() / "logo.bmp";
  const std::filesystem::path text = root() / "logo.txt";
  std::ofstream(text) << "not a picture";
  {
    std::ofstream out(bmp, std::ios::binary);
    const std::uint8_t header[54] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                     0,   0,   1,  0, 0, 0, 1, 0, 24, 0};
    const std::uint8_t pixel[4] = {0x10, 0x20, 0x30, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixel), sizeof pixel);
  }
  for (const bool picture : {true, false}) {
    SetText(std::u16string(fixture::kSuiteRoot) + u"\\TORVEN", u"LOGO", (picture ? bmp : text).u16string());
    CEmergencyAuthDlg dialog(state_, 0);
    ui::DialogThread thread([&] { return dialog.DoModal(); });
    const ui::WindowHandle window = thread.WaitForWindow();
    const ui::WindowHandle logo = ui::FindControl(window, kLogoControl);
    const ui::StaticImages shown = ui::StaticImagesOf(logo);
    ASSERT_EQ(shown.bitmap != nullptr, picture);
    if (picture) EXPECT_EQ(shown.bitmap->ColourAt(0, 0), 0x302010u);
    EXPECT_NE(ui::ControlImage(logo), nullptr) << "picture 157 underneath";
    ASSERT_TRUE(ui::EndDialog(window, ui::kIdCancel).ok());
    EXPECT_EQ(thread.Result(), ui::kIdCancel);
  }
}

}  // namespace
}  // namespace torven::useradmin
