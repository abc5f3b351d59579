/*
 * Checks where a process gets its session id from, how object names become private to a session,
 * and how SessionHost gives out ids. A living ScopedSession comes before the environment variable,
 * and without a usable value there the console session is taken. The host tests look at session
 * folders and ids to see what creating and destroying a host leaves behind.
 */
#include "platform/session.h"

#include <unistd.h>

#include "platform/remote_desktop/session_host.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using remote_desktop::SessionHost;
using testing::MachineRootTest;
using testing::ScopedEnvironment;

TEST(SessionTest, TheEnvironmentNamesTheSessionAndAnythingElseIsTheConsole) {
  struct Case {
    const char* value;
    std::uint32_t id;
  };
  // The whole text must be a number above 0 that fits: "3x" is not read as 3, and 99999999999
  // exceeds 32 bits, so both give the console's id 1.
  for (const Case& c : {Case{"7", 7}, Case{"1", 1}, Case{"0", 1}, Case{"x", 1}, Case{"3x", 1}, Case{"", 1},
                        Case{"99999999999", 1}}) {
    ScopedEnvironment environment(kSessionIdVariable, c.value);
    EXPECT_EQ(CurrentSessionId(), c.id) << c.value;
    EXPECT_EQ(IsRemoteSession(), c.id != kConsoleSessionId) << c.value;
  }
}

TEST(SessionTest, AnInjectedSessionWinsAndLooksUpOnlyTheCallingProcess) {
  ScopedEnvironment environment(kSessionIdVariable, "5");
  {
    ScopedSession session(kConsoleSessionId);
    EXPECT_FALSE(IsRemoteSession());
    EXPECT_EQ(ProcessIdToSessionId(CurrentProcessId()).value(), kConsoleSessionId);
    EXPECT_EQ(ProcessIdToSessionId(CurrentProcessId() + 1).error(), kErrorInvalidParameter);
  }
  // With the block's session gone, the 5 from the environment counts again.
  EXPECT_EQ(ProcessIdToSessionId(static_cast<std::uint32_t>(getpid())).value(), 5u);
  ScopedSession failing(9, kErrorAccessDenied);
  EXPECT_EQ(ProcessIdToSessionId(CurrentProcessId()).error(), kErrorAccessDenied);
}

TEST(SessionTest, LocalObjectNamesArePrivateToTheSession) {
  ScopedSession session(4);
  // Only the "Local\" prefix is replaced by the session's own; other names pass unchanged.
  EXPECT_EQ(SessionObjectName("Local\\RbspServer"), "Sessions\\4\\RbspServer");
  EXPECT_EQ(SessionObjectName("Global\\X"), "Global\\X");
  EXPECT_EQ(SessionObjectName("Plain"), "Plain");
}

class SessionHostTest : public MachineRootTest {};

TEST_F(SessionHostTest, RemoteSessionsTakeTheNextFreeIdFromTwoAndGiveItBack) {
  auto first = SessionHost::Create();
  auto second = SessionHost::Create();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)->session_id(), 2u);
  EXPECT_EQ((*second)->session_id(), 3u);
  const auto folder = SessionFolder(2);
  EXPECT_TRUE(std::filesystem::exists((*first)->client_socket_path()));
  // Destroying the host removes its folder and frees id 2, which the third host then gets although
  // 3 is still in use.
  first.value().reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
  auto third = SessionHost::Create();
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)->session_id(), 2u);
}

TEST_F(SessionHostTest, AFolderLeftByAHostThatDiedIsTakenAgain) {
  // A folder alone does not reserve the id; no host is alive behind this one.
  std::filesystem::create_directories(SessionFolder(2));
  auto host = SessionHost::Create();
  ASSERT_TRUE(host);
  EXPECT_EQ((*host)->session_id(), 2u);
}

}  // namespace
}  // namespace torven::platform
