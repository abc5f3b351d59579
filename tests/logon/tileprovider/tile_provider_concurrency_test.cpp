// The provider's mode and sink under the hot-key thread and the finger
// watcher's notices while LogonUI's thread counts, advises and releases.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/hot_keys.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"

namespace torven {
namespace {

namespace ui = platform::ui;

using ProviderConcurrencyTest = testing::TileProviderTest;

TEST_F(ProviderConcurrencyTest, NoticesFromOtherThreadsMeetLogonUiSafely) {
  SetDword(testing::kGinaKey, u"AUTO_AUTH_ENABLE", 1);
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  std::atomic<bool> stop{false};
  std::thread presser([&] {
    while (!stop.load()) ui::PressHotKey(ui::kModControl | ui::kModAlt, 0x51);
  });
  std::thread watcher([&] {
    while (!stop.load()) impl_->NotifyFingerDetected();
  });
  for (int round = 0; round < 200; ++round) {
    const testing::CredentialCount count = Count();
    EXPECT_TRUE(count.count == 1 || count.count == 3) << count.count;
    if (round % 20 == 0) {
      EXPECT_EQ(provider_->UnAdvise(), com::S_OK);
      EXPECT_EQ(provider_->Advise(events_.get(), 42), com::S_OK);
    }
  }
  provider_events_->AwaitChanges(2);
  stop.store(true);
  watcher.join();
  presser.join();
  provider_.Reset();  // joins the hot-key and watcher threads
  EXPECT_FALSE(ui::PressHotKey(ui::kModControl | ui::kModAlt, 0x51));
}

}  // namespace
}  // namespace torven
