// The services share one SQLite layer but keep the error numbers their
// callers know: a database that cannot be opened is "path not found" (3) to
// the event log and "registry I/O failed" (1016) to the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

TEST(ErrorNumbersTest, ADatabaseThatCannotBeOpenedGivesEachServiceItsOwnNumber) {
  struct Case {
    const char* what;
    const char* database;  // below the machine root
    std::function<Win32Error()> call;
    Win32Error expected;
  };
  const std::vector<Case> cases = {
      {"event log report", "eventlog/events.db",
       [] { return ReportEvent(EventHeader{.source = "NvBioAPI", .user = ""}).error(); }, kErrorPathNotFound},
      {"event log read", "eventlog/events.db", [] { return ReadEvents().error(); }, kErrorPathNotFound},
      {"registry open", "registry/machine.db",
       [] { return registry::Key::Open(registry::Hive::kLocalMachine, "", registry::Access::kRead).error(); },
       registry::kErrorRegistryIoFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    torven::testing::ScopedMachineRoot root;
    // A folder where the database file belongs: SQLite cannot open it.
    ASSERT_TRUE(fs::create_directories(root.path() / c.database));
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_TRUE(fs::is_directory(root.path() / c.database)) << "left as it was";
  }
}

}  // namespace
}  // namespace torven::platform
