/*
 * Checks where the machine's folders are placed and which permissions they get when they are first
 * asked for. The root comes from the TORVEN_ROOT variable, and asking for a folder also makes its
 * missing parents. The per-user folder is held to stricter terms: it is given out only while the
 * path is private and free of links, and an empty path means refusal.
 */
#include "platform/machine_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/user_folders.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using MachineRootFolderTest = torven::testing::MachineRootTest;

TEST_F(MachineRootFolderTest, RootFollowsTheEnvironment) { EXPECT_EQ(MachineRoot(), root()); }

TEST_F(MachineRootFolderTest, FoldersAreMadePrivateOnFirstUse) {
  const auto folder = MachineFolder("kernel/mutex");
  EXPECT_EQ(folder, root() / "kernel/mutex");
  // The folder in between is made by the same call and must be as private as the last one.
  for (const auto& made : {root() / "kernel", folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(ModulesFolder(), root() / "modules");
}

TEST_F(MachineRootFolderTest, AMissingRootIsMadeToo) {
  const auto fresh = root() / "fresh-root";
  // The variable is read again on later calls, so the change takes effect at once, while root()
  // still names the fixture's own folder.
  setenv("TORVEN_ROOT", fresh.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MachineFolder("registry")));
  EXPECT_TRUE(std::filesystem::is_directory(fresh / "registry"));
}

// Others may pass through the root and a passable folder, never list or
// change one, whatever the umask.
TEST_F(MachineRootFolderTest, FoldersGetTheirModesWhateverTheUmask) {
  // A mask of 077 would cut 0711 down to 0700, so the modes cannot be left to the creation call
  // alone.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const auto fresh = root() / ("root-" + std::to_string(mask)) / "machine";
    setenv("TORVEN_ROOT", fresh.c_str(), 1);
    // The umask belongs to the whole process, so it is put back right after the one call it is
    // meant for.
    const mode_t previous = ::umask(mask);
    MachineFolder("shared/reader", kPassableFolderMode);
    ::umask(previous);
    // The requested mode applies to the last folder only; the one between stays private.
    const std::pair<std::filesystem::path, mode_t> expected[] = {
        {fresh, 0711}, {fresh / "shared", 0700}, {fresh / "shared/reader", 0711}};
    for (const auto& [folder, mode] : expected) {
      struct stat info {};
      ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
      // The wider mask also catches set-user-ID, set-group-ID and sticky bits.
      EXPECT_EQ(info.st_mode & 07777, mode) << folder;
    }
  }
}

TEST_F(MachineRootFolderTest, TheLocalAppDataFolderIsTheUsersOwnAndPrivate) {
  namespace fs = std::filesystem;
  const fs::path user = root() / "users" / std::to_string(::geteuid());
  const fs::path folder = LocalAppDataFolder();
  EXPECT_EQ(folder, user / "AppData" / "Local");
  for (const fs::path& made : {user, user / "AppData", folder}) {
    struct stat info {};
    // lstat does not follow links, so a link in place of a folder would show its own mode.
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(LocalAppDataFolder(), folder);

  // Just one call fails; the next one finds the folder again.
  FailLocalAppDataFolderForTesting(1);
  EXPECT_TRUE(LocalAppDataFolder().empty());
  EXPECT_EQ(LocalAppDataFolder(), folder);

  // A folder others may use, or a link in place of one, is not the user's.
  fs::permissions(user / "AppData", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  EXPECT_TRUE(LocalAppDataFolder().empty());
  // The old folder has to go before a link can take its name. The link leads to a real directory,
  // so only a check for links can refuse it.
  fs::remove_all(user / "AppData");
  fs::create_directory(root() / "elsewhere");
  fs::create_directory_symlink(root() / "elsewhere", user / "AppData");
  EXPECT_TRUE(LocalAppDataFolder().empty());
}

}  // namespace
}  // namespace torven::platform
