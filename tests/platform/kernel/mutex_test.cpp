/*
 * Checks who may acquire and release a mutex, how a dead owner's mutex is handed on, and how names
 * map to mutexes and to files on disk. The ownership rules run on both an unnamed and a named
 * mutex. Since the owning thread can always acquire again, exclusion is visible only from another
 * thread: MutexHolder keeps the mutex on a thread of its own, while WaitFromOtherThread makes a
 * single wait and gives back what it got. The named cases then cover sharing between handles, the
 * end of a name, names that must stay apart, and length limits.
 */
#include "platform/mutex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/kernel/mutex_holder.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;
using testing::MutexHolder;
using testing::WaitFromOtherThread;

// Returns null after recording a failure, so callers assert the result before dereferencing it.
std::unique_ptr<Mutex> MakeMutex(std::string_view name) {
  Result<std::unique_ptr<Mutex>> mutex = Mutex::Create(name);
  EXPECT_TRUE(mutex.ok()) << "error " << mutex.error();
  return mutex.ok() ? std::move(mutex).value() : nullptr;
}

// Every ownership rule holds alike for private and named mutexes.
class MutexOwnershipTest : public torven::testing::MachineRootTest,
                           public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, MutexOwnershipTest, ::testing::Values("", "BioAPI_BSP_MUTEX"));

TEST_P(MutexOwnershipTest, RecursiveOwnerMustReleaseAsOftenAsItAcquired) {
  auto mutex = MakeMutex(GetParam());
  ASSERT_TRUE(mutex);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mutex->Wait(0), WaitResult::kSignalled);

  // Three acquisitions need three releases. After the first and second, the count is still 2 and
  // then 1, so another thread must time out; a wait from this thread would succeed by recursion
  // and prove nothing.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(mutex->Release().ok());
    EXPECT_EQ(WaitFromOtherThread(*mutex), WaitResult::kTimeout) << "still owned after release " << i + 1;
  }
  ASSERT_TRUE(mutex->Release().ok());
  EXPECT_EQ(WaitFromOtherThread(*mutex), WaitResult::kSignalled);
  EXPECT_EQ(mutex->Release().error(), kErrorNotOwner);
}

TEST_P(MutexOwnershipTest, ReleaseByAThreadThatDoesNotOwnItFails) {
  auto mutex = MakeMutex(GetParam());
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Release().error(), kErrorNotOwner) << "never acquired";

  // Declared after the mutex so that it is destroyed first: its destructor releases the mutex and
  // joins the thread while the mutex still exists.
  MutexHolder holder(*mutex);
  ASSERT_EQ(holder.acquired(), WaitResult::kSignalled);
  EXPECT_EQ(mutex->Release().error(), kErrorNotOwner) << "owned by another thread";
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimeout) << "a failed release must not free the mutex";
}

TEST_P(MutexOwnershipTest, OwnerThreadEndingWithoutReleaseAbandonsItOnce) {
  auto mutex = MakeMutex(GetParam());
  ASSERT_TRUE(mutex);
  // Acquires twice and ends without a release. The join makes sure the owner is gone before the
  // next wait, which could otherwise time out.
  std::thread([&] {
    ASSERT_EQ(mutex->Wait(kInfinite), WaitResult::kSignalled);
    ASSERT_EQ(mutex->Wait(kInfinite), WaitResult::kSignalled);
  }).join();

  ASSERT_EQ(mutex->Wait(0), WaitResult::kAbandoned);
  EXPECT_EQ(WaitFromOtherThread(*mutex), WaitResult::kTimeout) << "an abandoned wait acquires";
  // One release is enough although the dead owner had acquired twice: the new owner starts from a
  // count of 1.
  ASSERT_TRUE(mutex->Release().ok());
  EXPECT_EQ(mutex->Release().error(), kErrorNotOwner) << "the dead owner's recursion is not inherited";
  EXPECT_EQ(WaitFromOtherThread(*mutex), WaitResult::kSignalled) << "abandonment is reported once";
}

TEST_P(MutexOwnershipTest, TimedWaitAcquiresOnceTheOwnerReleases) {
  auto mutex = MakeMutex(GetParam());
  ASSERT_TRUE(mutex);
  MutexHolder holder(*mutex);
  // Finish races with the wait below, and either order passes: the wait finds the mutex free or
  // sleeps until the release.
  std::thread releaser([&] { holder.Finish(MutexHolder::Ending::kRelease); });
  // A plain expectation, because leaving the test here would destroy a std::thread that is still
  // joinable and terminate the program.
  EXPECT_EQ(mutex->Wait(60'000), WaitResult::kSignalled);
  // Must come before the holder's destructor, which calls Finish too; by then the holder's thread
  // is joined and that second call returns at once.
  releaser.join();
  EXPECT_TRUE(mutex->Release().ok());
}

class NamedMutexTest : public torven::testing::MachineRootTest {};

TEST_F(NamedMutexTest, HandlesToOneNameShareOneMutex) {
  auto first = MakeMutex("FINGER_VEIN_CAPTURE_MUTEX_0000abcd");
  auto second = MakeMutex("FINGER_VEIN_CAPTURE_MUTEX_0000abcd");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->OpenedExisting());
  EXPECT_TRUE(second->OpenedExisting());

  ASSERT_EQ(first->Wait(0), WaitResult::kSignalled);
  // The count belongs to the mutex, not to the handle. It reaches 2 here through two handles, and
  // both releases below go through the second one.
  ASSERT_EQ(second->Wait(0), WaitResult::kSignalled) << "same owner, other handle: recursion";
  EXPECT_EQ(WaitFromOtherThread(*second), WaitResult::kTimeout);
  ASSERT_TRUE(second->Release().ok());
  EXPECT_EQ(WaitFromOtherThread(*first), WaitResult::kTimeout);
  ASSERT_TRUE(second->Release().ok());
  EXPECT_EQ(WaitFromOtherThread(*first), WaitResult::kSignalled);
}

TEST_F(NamedMutexTest, NamedMutexEndsWithItsLastHandle) {
  auto first = MakeMutex("Global\\TrvService");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Wait(0), WaitResult::kSignalled);
  ASSERT_TRUE(first->Release().ok());
  // Released before closing, so this case is about the name's last handle alone; closing while
  // still owning is tested separately.
  first.reset();

  auto again = MakeMutex("Global\\TrvService");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->OpenedExisting());
  EXPECT_EQ(again->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(again->Release().ok());
}

TEST_F(NamedMutexTest, OwnerClosingItsHandleStillAbandonsTheMutexWhenItEnds) {
  auto observer = MakeMutex("BioAPI_BSP_MUTEX");
  ASSERT_TRUE(observer);
  // The thread's handle is destroyed as the lambda returns, while the thread still owns the mutex.
  // The observer keeps the mutex open, so the abandonment can be seen afterwards.
  std::thread([] {
    auto own = MakeMutex("BioAPI_BSP_MUTEX");
    ASSERT_TRUE(own);
    ASSERT_EQ(own->Wait(0), WaitResult::kSignalled);
  }).join();
  EXPECT_EQ(observer->Wait(0), WaitResult::kAbandoned);
  EXPECT_TRUE(observer->Release().ok());
}

// The lock must outlive a handle closed by its owner; a sanitizer build shows
// any use of freed memory when the owner thread ends.
TEST(UnnamedMutexTest, HandleDroppedByItsOwnerIsSafe) {
  std::thread([] {
    auto mutex = MakeMutex("");
    ASSERT_TRUE(mutex);
    ASSERT_EQ(mutex->Wait(0), WaitResult::kSignalled);
    // Leaves the count at 2, so the handle goes away while the mutex is held recursively.
    ASSERT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  }).join();
}

// Two names that must not lead to the same mutex. They are std::string so that a name can contain
// a NUL byte.
struct NamePair {
  const char* label;
  std::string first;
  std::string second;
};

// Tests are listed by their label.
void PrintTo(const NamePair& c, std::ostream* out) { *out << c.label; }

class DistinctNamesTest : public torven::testing::MachineRootTest,
                          public ::testing::WithParamInterface<NamePair> {};

// "a/b" against "a%2Fb" catches an escape that leaves '%' itself alone, since both would then give
// the same file name. The explicit length 3 keeps the bytes after the NUL; without it the string
// would be just "a", the same as its partner.
INSTANTIATE_TEST_SUITE_P(
    Names, DistinctNamesTest,
    ::testing::Values(NamePair{"TwoUnnamed", "", ""}, NamePair{"CaseMatters", "Capture", "capture"},
                      NamePair{"SlashAndBackslash", "a/b", "a\\b"}, NamePair{"SlashAndItsEscape", "a/b", "a%2Fb"},
                      NamePair{"GlobalPrefixKept", "Global\\Trv", "Trv"}, NamePair{"DotAndItsEscape", ".", "%2E"},
                      NamePair{"EmbeddedNul", std::string("a\0b", 3), "a"}),
    [](const ::testing::TestParamInfo<NamePair>& info) { return info.param.label; });

TEST_P(DistinctNamesTest, AreDistinctMutexes) {
  auto first = MakeMutex(GetParam().first);
  auto second = MakeMutex(GetParam().second);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(second->OpenedExisting());
  // Held on another thread on purpose: if this thread owned the first mutex, a shared one would
  // let the wait below succeed by recursion.
  MutexHolder holder(*first);
  ASSERT_EQ(holder.acquired(), WaitResult::kSignalled);
  EXPECT_EQ(second->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(second->Release().ok());
}

// Does not follow a symbolic link. The mask keeps the setuid, setgid and sticky bits, so an exact
// comparison rules those out too.
fs::perms PermissionsOf(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

TEST_F(NamedMutexTest, NamesBecomePrivateFilesInsideTheMutexFolder) {
  const std::vector<std::string> names = {
      "..",  "../../escape", "/etc/passwd", "Global\\Name", ".hidden", "100%", "tab\tnew\nline",
      "\x7F", "caf\xC3\xA9", std::string("nul\0", 4), "plain-Name_1.2"};
  // Keeps the handles open until the files have been counted.
  std::vector<std::unique_ptr<Mutex>> open;
  for (const std::string& name : names) {
    open.push_back(MakeMutex(name));
    ASSERT_TRUE(open.back()) << name;
    EXPECT_FALSE(open.back()->OpenedExisting()) << name;
  }

  const fs::path folder = root() / "kernel" / "mutex";
  EXPECT_EQ(PermissionsOf(root() / "kernel"), fs::perms::owner_all);
  EXPECT_EQ(PermissionsOf(folder), fs::perms::owner_all);
  std::size_t files = 0;
  // Starts at the root, not at the mutex folder, to catch stray files: "../../escape" taken
  // literally from kernel/mutex would land directly in the root.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root())) {
    if (entry.is_directory()) continue;
    EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(PermissionsOf(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
    ++files;
  }
  // With 11 names there must be 11 files. Fewer would mean that two names share a file or that one
  // ended up outside the root.
  EXPECT_EQ(files, names.size());
}

// The error is kSuccess for a name that must be accepted.
struct NameLengthCase {
  const char* label;
  std::string name;
  Win32Error error;
};

// Tests are listed by their label.
void PrintTo(const NameLengthCase& c, std::ostream* out) { *out << c.label; }

class NameLengthTest : public torven::testing::MachineRootTest,
                       public ::testing::WithParamInterface<NameLengthCase> {};

// A file name holds 255 bytes; an escaped byte takes three.
INSTANTIATE_TEST_SUITE_P(
    Lengths, NameLengthTest,
    ::testing::Values(NameLengthCase{"PlainAtLimit", std::string(255, 'm'), kSuccess},
                      NameLengthCase{"PlainOverLimit", std::string(256, 'm'), kErrorInvalidParameter},
                      NameLengthCase{"EscapedAtLimit", std::string(85, '/'), kSuccess},
                      NameLengthCase{"EscapedOverLimit", std::string(85, '/') + "m", kErrorInvalidParameter}),
    [](const ::testing::TestParamInfo<NameLengthCase>& info) { return info.param.label; });

// Covers both sides of the limit: 85 slashes escape to 85 * 3 = 255 bytes and fit, and one more
// plain letter makes 256.
TEST_P(NameLengthTest, LongNamesAreRefused) {
  EXPECT_EQ(Mutex::Create(GetParam().name).error(), GetParam().error);
}

}  // namespace
}  // namespace torven::platform
