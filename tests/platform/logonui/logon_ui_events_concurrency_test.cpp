/*
 * Raises 100 change notices from four threads and checks that LogonUI enumerates the tiles again
 * on the thread that waits for the change, not on those that raised it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/logonui/logon_ui.h"
#include "platform/module_loader.h"
#include "tests/platform/logonui/logon_machine.h"

namespace torven::platform::logonui {
namespace {

class LogonUiEventsTest : public testing::LogonMachineTest {};

TEST_F(LogonUiEventsTest, CredentialsChangedFromOtherThreadsIsHandledOnLogonUisOwnThread) {
  RegisterProvider(u"{5ec0ffee-0001-4000-8000-000000000001}", FAKE_TILE_PROVIDER_MODULE);
  auto fake = Module::Load("FakeTileProvider.dll");
  ASSERT_TRUE(fake.ok());
  const auto raise = reinterpret_cast<void (*)()>((*fake)->Resolve("FakeProviderRaiseChanged"));
  const auto requests = reinterpret_cast<int (*)()>((*fake)->Resolve("FakeProviderCountRequests"));
  ASSERT_TRUE(raise && requests);

  auto logon_ui = LogonUi::Start(com::CPUS_LOGON);
  ASSERT_TRUE(logon_ui.ok());
  // Taken after Start, so readings made during startup do not count.
  const int before = requests();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([raise] {
      for (int i = 0; i < 25; ++i) raise();
    });
  }
  // Joining first means every raise has returned before the count is compared.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(requests(), before) << "nothing is read on the raising threads";
  // With a timeout of zero the change must already be pending; this call does the reading.
  EXPECT_TRUE((*logon_ui)->WaitForCredentialsChanged(0));
  EXPECT_GT(requests(), before);
  EXPECT_FALSE((*logon_ui)->tiles().empty());
}

}  // namespace
}  // namespace torven::platform::logonui
