/*
 * Checks logons through CheckWindowsPassword against a COM server that is started on demand, and
 * compares each result with the state of the account. The fixture puts two accounts into its own
 * machine root; the test calls once with no class registered, then registers the service and walks
 * a table of logons. The server's socket lies under the same root, so teardown waits for the
 * server before the root can go.
 */
#include "useradmin/utilities/password_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "passwordservice/TRVSVC/service_module.h"
#include "platform/accounts.h"
#include "platform/com/local_server.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/machine_root_fixture.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin {
namespace {

using com::HRESULT;
using com::MakeHresult;

// TRVSVC registered as a plain local server, which COM starts for the
// caller; local accounts alice and dora (disabled).
class PasswordCheckTest : public testing::MachineRootTest {
 protected:
  // Write permission is granted first because the accounts, and later the registration, change
  // machine state. Both accounts get the password "right", so they differ only in the disabled
  // flag.
  PasswordCheckTest() {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    platform::SetPasswordHashIterationsForTesting(1000);
    EXPECT_TRUE(platform::AddAccount({u".", u"alice", u"", 0}, u"right").ok());
    EXPECT_TRUE(platform::AddAccount({u".", u"dora", u"", platform::kAccountDisabled}, u"right").ok());
  }
  // The wait has no time limit; it ends at once when no server was started, since the socket path
  // then does not exist.
  ~PasswordCheckTest() override {
    // The server ends with its last object and removes its socket; the
    // machine root goes only after it.
    const auto socket = platform::MachineRoot() / "com" / "DE00E5CB-D79D-436A-B4C7-3D26F536641E";
    while (std::filesystem::exists(socket)) std::this_thread::yield();
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
    platform::SetPasswordHashIterationsForTesting(0);
  }

  // The LocalServer only satisfies the constructor. A failed ASSERT here leaves this helper but
  // not the test that called it.
  static void RegisterTrvsvc() {
    com::LocalServer unused;
    ASSERT_EQ(trvsvc::CServiceModule(unused).RegisterServer(false, TORVEN_TRVSVC), com::S_OK);
  }
};

TEST_F(PasswordCheckTest, ARightPasswordGivesZeroAWrongOne86AndOtherFailuresTheirHresult) {
  // Has to run before RegisterTrvsvc, as nothing later removes the registration.
  EXPECT_EQ(CheckWindowsPassword(u"alice", u".", u"right"), com::REGDB_E_CLASSNOTREG) << "TRVSVC not registered";
  RegisterTrvsvc();
  std::u16string computer;
  ASSERT_EQ(GetComputerNameText(computer), platform::kSuccess);
  struct Case {
    std::u16string_view user, domain, password;
    HRESULT expected;
  };
  // The domains ".", the computer's name and "" all reach the local account. An unknown user gives
  // the same 86 as a wrong password, and dora's disabled state shows only with the right one:
  // 0x80070533 carries Win32 error 0x533, or 1331.
  const Case cases[] = {
      {u"alice", u".", u"right", com::S_OK},
      {u"alice", computer, u"right", com::S_OK},
      {u"alice", u"", u"right", com::S_OK},
      {u"alice", u".", u"wrong", platform::kErrorInvalidPassword},  // the service's 0x8007052E
      {u"alice", u".", u"", platform::kErrorInvalidPassword},
      {u"nobody", u".", u"right", platform::kErrorInvalidPassword},
      {u"dora", u".", u"right", MakeHresult(0x80070533)},  // disabled
      {u"dora", u".", u"wrong", platform::kErrorInvalidPassword},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckWindowsPassword(c.user, c.domain, c.password), c.expected)
        << platform::text::Utf16ToUtf8Lossy(c.user) << " " << platform::text::Utf16ToUtf8Lossy(c.password);
  }
}

}  // namespace
}  // namespace torven::useradmin
