/*
 * Tests the Windows version check and the restart request against a simulated machine whose
 * version, accounts and privileges the tests set themselves. The version test runs one table
 * twice, before and after it changes the machine's version in the registry. The restart test goes
 * from no logon through a filtered token to a full one, and its steps build on each other. A
 * counter of requests takes the place of a real restart.
 */
#include "useradmin/utilities/windows_system.h"

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/version_info.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::useradmin {
namespace {

namespace registry = platform::registry;

class WindowsSystemTest : public testing::MachineRootTest {
 protected:
  WindowsSystemTest() { registry::SetMachineWriteAllowedForTesting(true); }
  // The three overrides are not members of the fixture, so they would otherwise last into the next
  // test.
  ~WindowsSystemTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    platform::SetPasswordHashIterationsForTesting(0);
    platform::ResetPrivilegesForTesting();
  }

  static void LogOnAlice() {
    // The low iteration count is set before the account is added, so that hashing the password
    // stays quick.
    platform::SetPasswordHashIterationsForTesting(1000);
    ASSERT_TRUE(platform::AddAccount(platform::Account{u".", u"alice", u"", 0}, u"right").ok());
    // The logon gives the process its token. RestartWindows fails without one.
    ASSERT_EQ(platform::lsa::LogonInteractive(u".", u"alice", u"right").status, platform::lsa::STATUS_SUCCESS);
  }
};

// The test before the restart questions, "Windows 6.0 or later", against
// the version the machine claims (6.1 until its setting says otherwise).
TEST_F(WindowsSystemTest, TheVersionTestComparesWithTheMachinesSetting) {
  using platform::kVerGreaterEqual, platform::kVerLess, platform::kVerEqual;
  constexpr std::uint32_t kMajor = platform::kVerMajorVersion;
  // With all three fields, the service pack decides only when major and minor are equal.
  constexpr std::uint32_t kAll = kMajor | platform::kVerMinorVersion | platform::kVerServicePackMajor;
  struct Case {
    std::uint32_t fields;
    std::uint8_t comparison;
    std::uint32_t major, minor;
    std::uint16_t service_pack;
    platform::Win32Error on_6_1, on_10_0_sp2;
  };
  // The machine's version stands on the left of the comparison: "less than 7" succeeds on 6.1. On
  // 10.0 with service pack 2, asking for at least 10.0.2 succeeds, while 10.0.3 fails because 2 is
  // below 3. With no field chosen there is nothing to compare, which is an invalid parameter on
  // either machine.
  const Case cases[] = {
      {kMajor, kVerGreaterEqual, 6, 0, 0, platform::kSuccess, platform::kSuccess},
      {kMajor, kVerGreaterEqual, 7, 0, 0, platform::kErrorOldWinVersion, platform::kSuccess},
      {kMajor, kVerLess, 7, 0, 0, platform::kSuccess, platform::kErrorOldWinVersion},
      {kAll, kVerEqual, 6, 1, 0, platform::kSuccess, platform::kErrorOldWinVersion},
      {kAll, kVerGreaterEqual, 10, 0, 2, platform::kErrorOldWinVersion, platform::kSuccess},
      {kAll, kVerGreaterEqual, 10, 0, 3, platform::kErrorOldWinVersion, platform::kErrorOldWinVersion},
      {0, kVerGreaterEqual, 6, 0, 0, platform::kErrorInvalidParameter, platform::kErrorInvalidParameter},
  };
  const auto check = [](const Case& c) {
    return CheckWindowsVersion(c.fields, c.comparison, c.major, c.minor, c.service_pack);
  };
  for (const Case& c : cases) EXPECT_EQ(check(c), c.on_6_1) << c.major << "." << c.minor << " sp" << c.service_pack;

  // The values are written between the two runs in one process; the second run passes only if each
  // check reads the setting anew.
  auto key = registry::Key::Create(registry::Hive::kLocalMachine, std::u16string_view(platform::kWindowsVersionKey),
                                   registry::Access::kWrite);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetDword(u"CurrentMajorVersionNumber", 10).ok());
  ASSERT_TRUE(key->SetDword(u"CurrentMinorVersionNumber", 0).ok());
  ASSERT_TRUE(key->SetDword(u"CurrentServicePackMajor", 2).ok());
  for (const Case& c : cases) {
    EXPECT_EQ(check(c), c.on_10_0_sp2) << c.major << "." << c.minor << " sp" << c.service_pack;
  }
}

TEST_F(WindowsSystemTest, ARestartIsRequestedOnlyWhereTheProcessMayShutDown) {
  EXPECT_EQ(RestartWindows(), platform::kErrorNotLoggedOn) << "no logon, no token";
  LogOnAlice();

  // Alice is not logged on again: the permission at the time of the call decides, not the one at
  // logon.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(RestartWindows(), platform::kErrorNotAllAssigned) << "a filtered token lacks the privilege";
  registry::SetMachineWriteAllowedForTesting(true);
  // Neither refused call may leave a request behind.
  EXPECT_EQ(platform::RestartRequestCount().value(), 0u);

  EXPECT_EQ(RestartWindows(), platform::kSuccess);
  // Exactly one, so the successful call does not repeat the request.
  EXPECT_EQ(platform::RestartRequestCount().value(), 1u);
}

}  // namespace
}  // namespace torven::useradmin
