// The sleep states a machine offers, from its settings.
#include "platform/power.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

class PowerSettingsTest : public testing::MachineRootTest {
 protected:
  // Lets SetSleepStatesAllowed write the machine's settings; the destructor withdraws this so that
  // later tests do not inherit it.
  PowerSettingsTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~PowerSettingsTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }
};

TEST_F(PowerSettingsTest, EachSleepStateIsOfferedUnlessItsSettingSaysNo) {
  EXPECT_TRUE(IsPwrSuspendAllowed()) << "nothing set";
  EXPECT_TRUE(IsPwrHibernateAllowed());
  // The two states get opposite values here and again below, so swapping them would fail.
  ASSERT_TRUE(SetSleepStatesAllowed(true, false).ok());
  EXPECT_TRUE(IsPwrSuspendAllowed());
  EXPECT_FALSE(IsPwrHibernateAllowed());
  ASSERT_TRUE(SetSleepStatesAllowed(false, true).ok());
  EXPECT_FALSE(IsPwrSuspendAllowed());
  EXPECT_TRUE(IsPwrHibernateAllowed());

  auto key = registry::Key::Open(registry::Hive::kLocalMachine, kPowerKey, registry::Access::kAll);
  // The string replaces the DWORD 0 written just above, so suspend turns from refused to offered.
  // `key` is tested first, as a failed open leaves nothing to write through.
  ASSERT_TRUE(key && key->SetString("SuspendAllowed", "0").ok());
  EXPECT_TRUE(IsPwrSuspendAllowed()) << "not a DWORD: offered";

  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(SetSleepStatesAllowed(true, true).error(), kErrorAccessDenied);
}

}  // namespace
}  // namespace torven::platform
