#include "platform/machine_root.h"

#include <sys/stat.h>

#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using MachineRootFolderTest = torven::testing::MachineRootTest;

TEST_F(MachineRootFolderTest, RootFollowsTheEnvironment) { EXPECT_EQ(MachineRoot(), root()); }

TEST_F(MachineRootFolderTest, FoldersAreMadePrivateOnFirstUse) {
  const auto folder = MachineFolder("kernel/mutex");
  EXPECT_EQ(folder, root() / "kernel/mutex");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(ModulesFolder(), root() / "modules");
}

}  // namespace
}  // namespace torven::platform
