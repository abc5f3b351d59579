/*
 * Runs the service manager against a real child program: services are installed, started, queried,
 * stopped and deleted, and process ids show whether the program really lives or ended. Every test
 * uses the one name TestSvc, so a service must be deleted before another configuration can be
 * installed. The program takes its behaviour from an environment variable that the fixture sets to
 * "run", and installing or deleting needs machine writes to be allowed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::service {
namespace {

class ServiceManagerTest : public testing::MachineRootTest {
 protected:
  ServiceManagerTest() : mode_("TORVEN_TEST_SERVICE", "run") { registry::SetMachineWriteAllowedForTesting(true); }
  // The service is stopped first, while the test's machine root and environment still stand, since
  // members and the base class go only after this body. The result is dropped because many tests
  // end with nothing running.
  ~ServiceManagerTest() override {
    (void)StopService(u"TestSvc");
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
  }

  static ServiceConfig Config(std::u16string image, std::uint32_t start = SERVICE_DEMAND_START) {
    ServiceConfig config;
    config.name = u"TestSvc";
    config.display_name = u"Test service";
    config.start = start;
    // No test here installs these two, and a start must succeed all the same.
    config.dependencies = {u"RPCSS", u"Other"};
    config.image_path = std::move(image);
    return config;
  }

  testing::ScopedEnvironment mode_;
};

TEST_F(ServiceManagerTest, AServiceStartsReportsRunningAndStopsAtTheStopControl) {
  ASSERT_TRUE(InstallService(Config(TORVEN_SERVICE_PROGRAM)).ok());
  EXPECT_EQ(InstallService(Config(TORVEN_SERVICE_PROGRAM)).error(), kErrorServiceExists);
  auto config = QueryServiceConfig(u"TestSvc");
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->dependencies, (std::vector<std::u16string>{u"RPCSS", u"Other"}));
  EXPECT_EQ(config->type, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(config->image_path, std::filesystem::path(TORVEN_SERVICE_PROGRAM).u16string());

  EXPECT_EQ(QueryServiceStatus(u"TestSvc")->state, ServiceState::kStopped);
  EXPECT_EQ(StopService(u"TestSvc").error(), kErrorServiceNotActive);
  ASSERT_TRUE(StartService(u"TestSvc").ok());
  // StartService returns once the service has reported running, so no wait is needed here. This
  // copy keeps the process id for the check after the stop.
  const auto running = QueryServiceStatus(u"TestSvc");
  EXPECT_EQ(running->state, ServiceState::kRunning);
  EXPECT_FALSE(ProcessEnded(running->pid));
  EXPECT_EQ(StartService(u"TestSvc").error(), kErrorServiceAlreadyRunning);
  ASSERT_TRUE(StopService(u"TestSvc").ok());
  EXPECT_TRUE(ProcessEnded(running->pid));
  EXPECT_EQ(QueryServiceStatus(u"TestSvc")->state, ServiceState::kStopped);
}

TEST_F(ServiceManagerTest, AStartFailsAtOnceWhenTheProgramEndsFirstOrCannotBeRun) {
  testing::ScopedEnvironment failing("TORVEN_TEST_SERVICE", "fail");
  ASSERT_TRUE(InstallService(Config(TORVEN_SERVICE_PROGRAM)).ok());
  int exit_code = -1;
  // The limit of an hour makes a start that merely waits for a report hang the test: the manager
  // has to notice that the program ended. The code starts at -1, so 3 proves it was filled in.
  EXPECT_EQ(StartService(u"TestSvc", std::chrono::hours(1), &exit_code).error(), kErrorProcessAborted);
  EXPECT_EQ(exit_code, 3);

  struct ImageCase {
    std::u16string image;
    Win32Error expected;
  };
  const ImageCase cases[] = {
      {u"/nonexistent/program", kErrorFileNotFound},
      {u"folder/program", kErrorFileNotFound},  // neither absolute nor a bare name: no search
      {u"program", kErrorFileNotFound},         // a bare name is looked up in the programs folder only
      {u"", kErrorFileNotFound},
  };
  for (const ImageCase& c : cases) {
    ASSERT_TRUE(DeleteService(u"TestSvc").ok());
    ASSERT_TRUE(InstallService(Config(c.image)).ok());
    EXPECT_EQ(StartService(u"TestSvc").error(), c.expected);
  }
  ASSERT_TRUE(DeleteService(u"TestSvc").ok());
  ASSERT_TRUE(InstallService(Config(TORVEN_SERVICE_PROGRAM, SERVICE_DISABLED)).ok());
  // The environment still says "fail", so running the program would give kErrorProcessAborted;
  // this error shows it was not run.
  EXPECT_EQ(StartService(u"TestSvc").error(), kErrorServiceDisabled);
  EXPECT_EQ(StartService(u"Missing").error(), kErrorServiceDoesNotExist);
}

TEST_F(ServiceManagerTest, AutomaticServicesStartFromTheProgramsFolderAndDeletionStopsThem) {
  std::filesystem::copy_file(TORVEN_SERVICE_PROGRAM, ProgramsFolder() / "service_program");
  ASSERT_TRUE(InstallService(Config(u"service_program", SERVICE_AUTO_START)).ok());
  ASSERT_TRUE(StartAutomaticServices().ok());
  const auto running = QueryServiceStatus(u"TestSvc");
  ASSERT_EQ(running->state, ServiceState::kRunning);
  ASSERT_TRUE(StartAutomaticServices().ok());  // one that runs is left alone
  EXPECT_EQ(QueryServiceStatus(u"TestSvc")->pid, running->pid);

  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(DeleteService(u"TestSvc").error(), kErrorAccessDenied);
  // TestSvc still exists, yet the answer is not kErrorServiceExists: permission is checked before
  // the name.
  EXPECT_EQ(InstallService(Config(u"x")).error(), kErrorAccessDenied);
  registry::SetMachineWriteAllowedForTesting(true);
  ASSERT_TRUE(DeleteService(u"TestSvc").ok());
  EXPECT_TRUE(ProcessEnded(running->pid));
  EXPECT_EQ(QueryServiceStatus(u"TestSvc").error(), kErrorServiceDoesNotExist);
}

}  // namespace
}  // namespace torven::platform::service
