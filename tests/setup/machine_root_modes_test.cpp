// The modes a set-up leaves on a new machine root: nothing in it writable by
// group or others, secrets readable by their owner alone, and the machine
// hive readable by an ordinary user, who sees root's latest commits and can
// change nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/tools/tool_messages.h"
#include "tests/setup/installer_fixture.h"
#include "tests/support/child_process.h"

namespace torven::platform::tools {
namespace {

namespace fs = std::filesystem;
using registry::Access;
using registry::Hive;
using registry::Key;

constexpr uid_t kNobody = 65534;
constexpr char kKey[] = "Software\\Torven\\Modes";

class MachineRootModesTest : public testing::InstallerTest {
 protected:
  // The machine root is made by the set-up itself, inside the test's scratch
  // folder, which others may pass through.
  MachineRootModesTest() { fs::permissions(root(), fs::perms::owner_all | fs::perms::others_exec); }

  const fs::path machine_ = root() / "machine";
  torven::testing::ScopedEnvironment environment_{"TORVEN_ROOT", machine_.string()};
};

// Runs `work` on a thread of its own, so its registry connections are closed
// when it returns, as a set-up program's are when it ends.
void OnItsOwnThread(const std::function<void()>& work) { std::thread(work).join(); }

void SetRevision(std::uint32_t revision) {
  auto key = Key::Create(Hive::kLocalMachine, kKey, Access::kAll);
  ASSERT_TRUE(key) << key.error();
  ASSERT_TRUE(key->SetDword("Revision", revision).ok());
}

// In a child that has dropped to uid 65534: 0 when the machine value reads
// `revision`, else the step that failed.
int ReadsRevision(std::uint32_t revision) {
  auto key = Key::Open(Hive::kLocalMachine, kKey, Access::kRead);
  if (!key) return 10;
  std::uint32_t value = 0;
  if (!key->GetDword("Revision", &value).ok()) return 11;
  return value == revision ? 0 : 12;
}

// Every attempt to change the machine hive fails, even with our own policy
// out of the way: the files refuse it.
int CannotWrite() {
  registry::SetMachineWriteAllowedForTesting(true);
  if (Key::Create(Hive::kLocalMachine, "Software\\Planted", Access::kAll)) return 20;
  auto key = Key::Open(Hive::kLocalMachine, kKey, Access::kAll);
  if (key && key->SetDword("Revision", 666).ok()) return 21;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = (MachineRoot() / "registry" / "machine.db").string() + suffix;
    if (::open(file.c_str(), O_WRONLY | O_CLOEXEC) >= 0) return 22;
  }
  return 0;
}

TEST_F(MachineRootModesTest, AnOrdinaryUserReadsTheMachineHiveAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another uid";
  // A module of ours whose own mode lets anyone write it.
  const fs::path module = root() / "Loose.dll";
  fs::copy_file(fs::path(TORVEN_MODULE_DIR) / "netmsg.dll", module);
  fs::permissions(module, fs::perms::all);
  OnItsOwnThread([&] {
    ASSERT_EQ(Run({}), kExitOk) << err_.str();
    ASSERT_EQ(Run({"--install-modules", module.string()}), kExitOk) << err_.str();
    SetRevision(1);
  });

  // Nothing is writable by others; what only root reads is private.
  for (const auto& entry : fs::recursive_directory_iterator(machine_)) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << entry.path();
  }
  EXPECT_EQ(fs::status(machine_ / "protected").permissions() & fs::perms::others_all, fs::perms::none);
  EXPECT_EQ(fs::status(machine_ / "modules").permissions() & fs::perms::others_all, fs::perms::none);

  torven::testing::ChildProcess child([](torven::testing::Link& link) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      return 2;
    }
    if (const int read = ReadsRevision(1); read != 0) return read;
    if (const int written = CannotWrite(); written != 0) return written;
    // Root commits a new revision while this reader's connection is open.
    link.Send('r');
    if (link.Receive() != 'w') return 30;
    return ReadsRevision(2);
  });
  ASSERT_EQ(child.link().Receive(), 'r');
  OnItsOwnThread([] { SetRevision(2); });
  child.link().Send('w');
  EXPECT_EQ(child.Join(), 0);

  std::uint32_t revision = 0;
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, kKey, Access::kRead)->GetDword("Revision", &revision).ok());
  EXPECT_EQ(revision, 2u);
  EXPECT_FALSE(Key::Open(Hive::kLocalMachine, "Software\\Planted", Access::kRead));
}

}  // namespace
}  // namespace torven::platform::tools
