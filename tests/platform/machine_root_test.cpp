#include "platform/machine_root.h"

#include <sys/stat.h>

#include <string>
#include <utility>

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

// Others may pass through the root and a passable folder, never list or
// change one, whatever the umask.
TEST_F(MachineRootFolderTest, FoldersGetTheirModesWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const auto fresh = root() / ("root-" + std::to_string(mask)) / "machine";
    setenv("TORVEN_ROOT", fresh.c_str(), 1);
    const mode_t previous = ::umask(mask);
    MachineFolder("shared/reader", kPassableFolderMode);
    ::umask(previous);
    const std::pair<std::filesystem::path, mode_t> expected[] = {
        {fresh, 0711}, {fresh / "shared", 0700}, {fresh / "shared/reader", 0711}};
    for (const auto& [folder, mode] : expected) {
      struct stat info {};
      ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
      EXPECT_EQ(info.st_mode & 07777, mode) << folder;
    }
  }
}

}  // namespace
}  // namespace torven::platform
