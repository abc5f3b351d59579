/*
 * Checks which name, account and SID the process reports for its user, before and after an
 * interactive logon. The fixture creates the local account alice; logging her on changes the
 * session state that the three getters read. Without a logon, or with a failure injected, the
 * names give error 1245 and the SID falls back to one built from the effective Unix user id.
 */
#include "platform/process_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

// For effective user id 1000 this gives S-1-22-1-1000.
std::u16string UnixUserSid() { return u"S-1-22-1-" + text::Utf8ToUtf16Lossy(std::to_string(::geteuid())); }

class ProcessUserTest : public testing::MachineRootTest {
 protected:
  ProcessUserTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    // Comes before AddAccount so that alice's password is already hashed with the short count.
    SetPasswordHashIterationsForTesting(1000);
    EXPECT_TRUE(AddAccount(Account{u".", u"alice", u"", 0}, u"right").ok());
  }
  ~ProcessUserTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    SetPasswordHashIterationsForTesting(0);
    FailProcessUserForTesting(0, kSuccess);
  }

  static std::u16string Computer() {
    char16_t name[16] = {};
    std::uint32_t size = 16;
    EXPECT_EQ(GetComputerNameW(name, &size), kSuccess);
    return std::u16string(name, size);
  }
};

TEST_F(ProcessUserTest, WithoutALogonThereIsNoNameAndTheSidIsTheUnixUsers) {
  EXPECT_EQ(GetProcessUserName().error(), 1245u);
  EXPECT_EQ(GetProcessUserAccount().error(), 1245u);
  EXPECT_EQ(GetProcessUserSid().Text(), UnixUserSid());
}

TEST_F(ProcessUserTest, TheSessionsLogonNamesTheUserWithTheComputerForItsDomain) {
  ASSERT_EQ(lsa::LogonInteractive(u".", u"alice", u"right").status, lsa::STATUS_SUCCESS);
  EXPECT_EQ(*GetProcessUserName(), u"alice");
  const auto account = GetProcessUserAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, u"alice");
  EXPECT_EQ(account->domain, Computer());

  Sid sid;
  std::u16string domain;
  SidNameUse use{};
  ASSERT_EQ(LookupAccountNameW(nullptr, u"alice", &sid, &domain, &use), kSuccess);
  EXPECT_EQ(GetProcessUserSid(), sid);

  // A failing computer name fails the account; an injected failure fails
  // both names and leaves the SID to the Unix user.
  FailComputerNameForTesting(1, 5);
  // This call uses up the single injected computer name failure, whose code 5 comes through
  // unchanged.
  EXPECT_EQ(GetProcessUserAccount().error(), 5u);
  // The SID call uses up one of the three failures too, though it reports none; that is why the
  // fourth call gives alice again.
  FailProcessUserForTesting(3, 1245);
  EXPECT_EQ(GetProcessUserName().error(), 1245u);
  EXPECT_EQ(GetProcessUserAccount().error(), 1245u);
  EXPECT_EQ(GetProcessUserSid().Text(), UnixUserSid());
  EXPECT_EQ(*GetProcessUserName(), u"alice");
}

}  // namespace
}  // namespace torven::platform
