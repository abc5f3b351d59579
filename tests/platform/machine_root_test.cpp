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
  for (const auto& made : {root() / "kernel", folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(ModulesFolder(), root() / "modules");
}

TEST_F(MachineRootFolderTest, AMissingRootIsMadeToo) {
  const auto fresh = root() / "fresh-root";
  setenv("TORVEN_ROOT", fresh.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MachineFolder("registry")));
  EXPECT_TRUE(std::filesystem::is_directory(fresh / "registry"));
}

}  // namespace
}  // namespace torven::platform
