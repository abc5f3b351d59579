// Several processes and threads on one registry: a change is seen at once,
// a killed writer leaves whole values, and connections follow the machine
// root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/platform/registry/registry_fixture.h"

namespace torven::platform::registry {
namespace {

using testing::Bytes;
using testing::Read;
using testing::RegistryTest;

using ConcurrencyTest = RegistryTest;

// Runs `child` in a forked process; its exit status, or -1 when it died.
int RunInChild(const std::function<bool()>& child) {
  const pid_t pid = fork();
  // _exit ends the child on the spot: no atexit handlers or static destructors run and no output
  // buffered by the parent is flushed twice, so the copy does not go on to run the rest of the
  // tests.
  if (pid == 0) _exit(child() ? 0 : 1);
  int status = 0;
  // The order matters: with a failed fork pid is -1, and waitpid(-1) would wait for any child at
  // all.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status, and -1 cannot be mistaken for one, since those
  // range from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConcurrencyTest, ChangesCrossProcessesAtOnce) {
  auto key = Key::Create(Hive::kLocalMachine, "Software\\Shared", Access::kAll);
  ASSERT_TRUE(key.ok());
  std::uint32_t value = 0;
  // The parent's connection is open before the child writes.
  ASSERT_EQ(key->GetDword("FromChild", &value).error(), kErrorFileNotFound);

  // The child uses the handle it inherited; its connection must be its own.
  ASSERT_EQ(RunInChild([&] { return key->SetDword("FromChild", 42).ok(); }), 0);
  // The parent reads through the handle it opened before the fork, without reopening, so 42 can
  // reach it only if its connection sees another process's write.
  ASSERT_TRUE(key->GetDword("FromChild", &value).ok());
  EXPECT_EQ(value, 42u);

  ASSERT_TRUE(key->SetDword("FromParent", 7).ok());
  // A failed gtest check inside the child would not reach the parent's result, so the child folds
  // its three steps into one bool and the exit status carries it back. The path is spelled in
  // another case than the one used to create the key.
  EXPECT_EQ(RunInChild([] {
              auto fresh = Key::Open(Hive::kLocalMachine, "SOFTWARE\\shared", Access::kRead);
              std::uint32_t seen = 0;
              return fresh.ok() && fresh->GetDword("FromParent", &seen).ok() && seen == 7;
            }),
            0);
}

TEST_F(ConcurrencyTest, AKilledWriterLeavesWholeValues) {
  constexpr std::size_t kSize = 64 * 1024;
  auto key = Key::Create(Hive::kLocalMachine, "Crash", Access::kAll);
  ASSERT_TRUE(key.ok());
  // The blob holds one byte value throughout, here 0. A write cut in half would leave bytes of two
  // rounds side by side, which the check after the kill looks for.
  ASSERT_TRUE(key->SetValue("Blob", kRegBinary, Bytes(kSize, 0)).ok());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    for (unsigned round = 1;; ++round) {
      if (!key->SetValue("Blob", kRegBinary, Bytes(kSize, static_cast<std::uint8_t>(round))).ok()) _exit(1);
      // Three writes have succeeded by now. The child goes on writing after the signal, so the
      // kill can land at any point of a later write.
      if (round == 3 && write(ready[1], "r", 1) != 1) _exit(1);  // kill me from now on
    }
  }
  // With the parent's copy of the write end closed, a child that exits early makes the read below
  // return 0 instead of blocking for good.
  close(ready[1]);
  char signal_byte = 0;
  const bool writing = read(ready[0], &signal_byte, 1) == 1;
  close(ready[0]);
  // SIGKILL cannot be caught, so the child gets no chance to finish or undo its write. The wait
  // that follows makes sure it is gone before the value is examined, and comes before the
  // assertion so that the child is reaped even when the test fails.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(writing) << "the writer failed before it was killed";

  const auto value = Read(*key, "Blob");
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->data.size(), kSize);
  EXPECT_NE(value->data[0], 0) << "committed writes are kept";
  EXPECT_TRUE(std::all_of(value->data.begin(), value->data.end(),
                          [&](std::uint8_t byte) { return byte == value->data[0]; }))
      << "a value is never half written";
  EXPECT_TRUE(key->SetDword("AfterCrash", 1).ok()) << "the database stays writable";
}

TEST_F(ConcurrencyTest, ThreadsWriteSideBySideFromAFreshDatabase) {
  constexpr int kThreads = 4;
  constexpr int kValues = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. Failures
    // are counted in an atomic and checked after the join, since an ASSERT in a thread would leave
    // just that lambda.
    threads.emplace_back([t, &failures] {
      // The test touches the registry nowhere before this, so the threads compete to set up the
      // database and the common parent key "Threads".
      auto own = Key::Create(Hive::kLocalMachine, "Threads\\T" + std::to_string(t), Access::kAll);
      auto shared = Key::Create(Hive::kLocalMachine, "Threads\\Shared", Access::kAll);
      if (!own.ok() || !shared.ok()) {
        ++failures;
        return;
      }
      for (int i = 0; i < kValues; ++i) {
        if (!own->SetDword("v" + std::to_string(i), i).ok()) ++failures;
      }
      if (!shared->SetDword("t" + std::to_string(t), t).ok()) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  auto parent = Key::Open(Hive::kLocalMachine, "Threads", Access::kRead);
  ASSERT_TRUE(parent.ok());
  // T0 to T3 plus Shared make five subkeys; a parent created twice by the race would split them.
  EXPECT_EQ(parent->QueryInfo()->subkey_count, kThreads + 1u);
  // Each thread added one value, t0 to t3, so a lost write would show as a count below four.
  EXPECT_EQ(Key::Open(*parent, "Shared", Access::kRead)->QueryInfo()->value_count, std::uint32_t{kThreads});
  for (int t = 0; t < kThreads; ++t) {
    auto own = Key::Open(*parent, "t" + std::to_string(t), Access::kRead);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->QueryInfo()->value_count, std::uint32_t{kValues});
  }
}

TEST_F(ConcurrencyTest, HandlesKeepTheirMachineRootAndNewOpensFollowTheCurrentOne) {
  auto first = Key::Create(Hive::kLocalMachine, "Rooted", Access::kAll);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->SetDword("v", 1).ok());
  std::uint32_t value = 0;
  {
    torven::testing::ScopedMachineRoot other;
    // The handle from the first root is still open here, yet the lookup by hive must go to the new
    // root, where the key does not exist.
    EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Rooted", Access::kRead).error(), kErrorFileNotFound);
    auto second = Key::Create(Hive::kLocalMachine, "Rooted", Access::kAll);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->SetDword("v", 2).ok());
    // Both roots now hold a "Rooted" key, with 1 and 2; the old handle must still read its own.
    ASSERT_TRUE(first->GetDword("v", &value).ok());
    EXPECT_EQ(value, 1u);
  }
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "Rooted", Access::kRead)->GetDword("v", &value).ok());
  EXPECT_EQ(value, 1u);
}

TEST_F(ConcurrencyTest, ARegistryRemovedUnderneathStartsAfresh) {
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Gone", Access::kAll).ok());
  // On POSIX a deleted file stays usable through an open descriptor, so a connection kept from the
  // first call could still find "Gone" in it. The disposition kCreatedNew below rules that out.
  std::filesystem::remove_all(root() / "registry");
  Disposition disposition{};
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Gone", Access::kRead, &disposition).ok());
  EXPECT_EQ(disposition, Disposition::kCreatedNew);
  EXPECT_TRUE(std::filesystem::exists(root() / "registry" / "machine.db"));
}

}  // namespace
}  // namespace torven::platform::registry
