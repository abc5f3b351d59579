/*
 * Checks how the program's reported path and base name behave: the real executable by default, a
 * pretended one while a ScopedHostProgram lives, and the previous one once it ends. The last test
 * reads the name from four threads while the main thread keeps swapping it.
 */
#include "platform/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace torven::platform {
namespace {

TEST(HostProgramTest, IsThisProgramByDefault) {
  const auto path = HostProgramPath();
  EXPECT_TRUE(path.is_absolute()) << path;
  // /proc/self/exe is the kernel's link to the running executable, so it gives the expected path
  // independently of HostProgramPath.
  EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(HostProgramBaseName(), "platform_misc_tests");
}

TEST(HostProgramTest, PretendedProgramsNestAndRestore) {
  const auto real = HostProgramPath();
  {
    ScopedHostProgram admin("/opt/torven/bin/TrvUserAdmin.exe");
    EXPECT_EQ(HostProgramPath(), "/opt/torven/bin/TrvUserAdmin.exe");
    EXPECT_EQ(HostProgramBaseName(), "TrvUserAdmin.exe");
    {
      ScopedHostProgram service("/opt/torven/bin/TrvLogonService");
      EXPECT_EQ(HostProgramBaseName(), "TrvLogonService");
    }
    EXPECT_EQ(HostProgramBaseName(), "TrvUserAdmin.exe");
  }
  EXPECT_EQ(HostProgramPath(), real);
}

TEST(HostProgramTest, ReadersSeeAWholeNameWhileItChanges) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const std::string name = HostProgramBaseName();
        if (name != "platform_misc_tests" && name != "TrvUserAdmin.exe") ++torn;
      }
    });
  }
  // Each pass builds and destroys the override, so the name changes twice per pass, 400 times in
  // all.
  for (int i = 0; i < 200; ++i) ScopedHostProgram pretend("/opt/torven/bin/TrvUserAdmin.exe");
  // Must come before the joins, since the readers loop until they see it.
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace torven::platform
