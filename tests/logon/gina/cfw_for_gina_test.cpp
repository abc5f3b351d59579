// A finger on the sensor runs the dialog's authentication on the dialog's
// own thread: the watcher only posts.
#include "logon/gina/cfw_for_gina.h"

#include <gtest/gtest.h>

#include "logon/gina/credential_handover.h"
#include "logon/gina/unlock_dialog.h"
#include "logon/resources/logon_resources.h"
#include "platform/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_driver.h"
#include "tests/logon/gina/gina_fixture.h"
#include "tests/logon/gina/gina_fixture_doubles.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/modalhub/modality_provider_double.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

namespace ui = platform::ui;

// Runs a real UnlockDialog on a thread of its own, with doubles for the sensor and the modality
// provider, while the test thread plays the person. The adapter double tells when the watch is
// waiting, and run_thread_ tells where authentication ran.
class WatchedDialogTest : public testing::GinaTest {
 protected:
  void SetUp() override {
    testing::InstallModalHubServers();
    // Bit 0 in both values leaves mode 0 alone on offer. That mode authenticates a named user,
    // which the DefaultUserName below supplies.
    SetDword(testing::kSuiteRoot, u"LOGON_MODE", 1);
    SetDword(testing::kGinaKey, u"LOGON_MODE_MASK", 1);
    SetDword(testing::kGinaKey, u"AUTO_AUTH_ENABLE", 1);
    SetText(testing::kWinlogonKey, u"DefaultUserName", u"alice");
    provider_ = testing::ModalityProviderDouble::Make(&provider_double_);
    adapter_ = testing::DeviceAdapterDouble::Make(&adapter_double_);
    shim.gina.create_provider = [this](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
      // Creating the provider is the first step of an authentication, so the thread noted here is
      // the one that runs it.
      run_thread_ = platform::CurrentThreadId();
      *out = provider_;
      return com::S_OK;
    };
    shim.gina.create_adapter = [this](com::ComPtr<modalhub::IMHubDeviceAdapter>* out) {
      *out = adapter_;
      return com::S_OK;
    };
    // Each queued answer lets the dialog really run instead of returning a canned result.
    for (int i = 0; i < 4; ++i) testing::Winlogon().answers.push_back([] { return testing::kRunDialog; });
  }

  testing::InitialisedGina shim;
  com::ComPtr<modalhub::IMHubModalityProvider> provider_;
  testing::ModalityProviderDouble* provider_double_ = nullptr;
  com::ComPtr<modalhub::IMHubDeviceAdapter> adapter_;
  testing::DeviceAdapterDouble* adapter_double_ = nullptr;
  // Stays 0 as long as no provider has been created.
  std::uint32_t run_thread_ = 0;
};

TEST_F(WatchedDialogTest, AFingerUnlocksThroughTheDialogsOwnThread) {
  std::uint32_t dialog_thread = 0;
  // DoModal blocks until the dialog closes, so it needs its own thread. dialog_thread is read only
  // after Result(), when that thread has finished writing it.
  ui::DialogThread thread([&] {
    dialog_thread = platform::CurrentThreadId();
    UnlockDialog dialog(&shim.Context(), &logon::GinaResources(), shim.gina);
    return dialog.DoModal();
  });
  ASSERT_NE(thread.WaitForWindow(), 0u);
  adapter_double_->AwaitWait(1);
  adapter_double_->GiveWaitOutcome(com::S_OK);
  EXPECT_EQ(thread.Result(), GINACOMMON::kResultOk);
  // The adapter's wait ends on the watcher's thread, yet the provider must be created on the
  // dialog's.
  EXPECT_EQ(run_thread_, dialog_thread);
  EXPECT_EQ(gina::StoredCredentials::Process().userName, u"alice");
  // The stored account belongs to the whole process and would otherwise reach the next test.
  gina::StoredCredentials::Process().Clear();
}

TEST_F(WatchedDialogTest, ADialogClosedWhileTheWatchWaitsStopsItsWatcher) {
  ui::DialogThread thread([&] {
    UnlockDialog dialog(&shim.Context(), &logon::GinaResources(), shim.gina);
    return dialog.DoModal();
  });
  const ui::WindowHandle window = thread.WaitForWindow();
  // Cancel is pressed only once the watch is blocked. As no finger is ever given, closing the
  // dialog has to end the wait itself, and the zero below shows that no authentication began.
  adapter_double_->AwaitWait(1);
  ASSERT_TRUE(ui::Press(ui::FindControl(window, ui::kIdCancel)).ok());
  EXPECT_EQ(thread.Result(), GINACOMMON::kResultCancel);
  EXPECT_EQ(run_thread_, 0u);
}

}  // namespace
}  // namespace torven
