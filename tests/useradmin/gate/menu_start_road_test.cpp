// The start-up authentication on the real stack: the manager CTRVDbMng as
// the program makes it, over ModalHub.TorvenModalityProvider, the file
// authentication provider, the finger-vein provider and a simulated K-7
// (finger_logon_stack.h). Bob's enrolled finger opens the gate by
// identification and by verification of his name; a stranger's finger is
// not recognised and the dialog stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/host.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/ui_driver.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "useradmin/gate/menu_start.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;
namespace registry = platform::registry;
using vein::testing::kStackComputer;

constexpr std::uint64_t kBob = 0xB0B, kStranger = 0x5EED;
constexpr int kAttempts = 3;  // the modality provider's retries of a failed match
constexpr std::u16string_view kAdminKey = u"SOFTWARE\\NORTAVI SOFT\\TORVEN\\TORVEN";

class GateRoadTest : public vein::testing::FingerLogonStackTest {
 protected:
  GateRoadTest() {
    host_.emplace(std::filesystem::path(TORVEN_BIN_DIR) / "TrvUserAdmin");
    auto satellite = ui::LoadResourceSatellite();
    EXPECT_TRUE(satellite);
    if (satellite) satellite_ = std::move(*satellite);
    auto root = registry::Key::Create(registry::Hive::kLocalMachine, u"SOFTWARE\\NORTAVI SOFT\\TORVEN",
                                      registry::Access::kAll);
    EXPECT_TRUE(root.ok() && root->SetDword(u"LOGON_MODE", 3).ok());
    // The administration settings key, as the installer leaves it.
    EXPECT_TRUE(registry::Key::Create(registry::Hive::kLocalMachine, kAdminKey, registry::Access::kAll).ok());
    state_.logon_domain = kStackComputer;
  }
  ~GateRoadTest() override {
    satellite_.reset();
    host_.reset();
  }

  static std::optional<std::uint32_t> LastManageMode() {
    auto key = registry::Key::Open(registry::Hive::kLocalMachine, kAdminKey, registry::Access::kRead);
    std::uint32_t mode = 0;
    if (!key || !key->GetDword(u"LAST_MANAGE_MODE", &mode).ok()) return std::nullopt;
    return mode;
  }

  // Presses the start button while the person lays `finger`; the guide
  // dialogs answered.
  int PressStart(ui::WindowHandle dialog, std::uint64_t finger, int dialogs, const std::function<void()>& then) {
    return WithPerson(finger, dialogs, [&] {
      ASSERT_TRUE(ui::PostPress(ui::FindControl(dialog, kStartButton)).ok());
      then();
    });
  }

  ProgramState state_;

 private:
  std::optional<platform::ScopedHostProgram> host_;
  std::unique_ptr<platform::Module> satellite_;
};

TEST_F(GateRoadTest, BobsFingerOpensTheGateAndAStrangersDoesNot) {
  Enrol("bob", "Hinoki-77", kBob, 1);
  {
    CMenuStart gate(state_, 0);
    ui::DialogThread thread([&] { return gate.DoModal(); });
    const ui::WindowHandle window = thread.WaitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(PressStart(window, kStranger, kAttempts,
                         [] {
                           EXPECT_EQ(fixture::CloseBox(kIdsNotRecognised),
                                     ui::LoadChainString(kIdsNotRecognised).value_or(u"?") + u"\n");
                         }),
              kAttempts);
    EXPECT_EQ(PressStart(window, kBob, 1, [&] { EXPECT_EQ(thread.Result(), ui::kIdOk); }), 1);
  }
  EXPECT_EQ(LastManageMode(), 2u) << "identification";

  CMenuStart gate(state_, 0);
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  ASSERT_TRUE(ui::Pick(ui::FindControl(window, kAuthTabs), 0).ok());
  ui::WindowHandle user = 0;
  for (const ui::WindowHandle child : ui::ChildWindows(window)) {
    if (const ui::WindowHandle edit = ui::GetDlgItem(child, kUserNameEdit)) user = edit;
  }
  ASSERT_TRUE(ui::Type(user, u"bob").ok());
  EXPECT_EQ(PressStart(window, kBob, 1, [&] { EXPECT_EQ(thread.Result(), ui::kIdOk); }), 1);
  EXPECT_EQ(LastManageMode(), 1u) << "verification";
}

}  // namespace
}  // namespace torven::useradmin
