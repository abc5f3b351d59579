/*
 * Checks the lock file that keeps two copies of the program from working in one folder: acquiring
 * it, being refused, and releasing it. Each test gets a fresh temporary folder, so no lock carries
 * over from one to the next. Rival holders are real child processes, which either signal over a
 * link while they hold the lock or end without releasing it. Failed results are also passed
 * through LockFailureMessage, which must tell a lock held elsewhere from other failures.
 */
#include "useradmin/TrvUserAdmin/lock_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace torven::testing {
namespace {

namespace fs = std::filesystem;
using useradmin::CLockFile;
using useradmin::kLockHeldByAnotherCopy;
using useradmin::LockFailureMessage;

constexpr com::HRESULT kPathNotFound = com::HRESULT_FROM_WIN32(3);
constexpr com::HRESULT kAccessDenied = com::HRESULT_FROM_WIN32(5);

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and folder_ can be set
    // only after the call.
    std::string pattern = (fs::temp_directory_path() / "lockfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

 public:  // for the cases' own set-ups
  // Each byte becomes one code unit, which gives the same path only while the temporary folder's
  // name is ASCII.
  std::u16string Folder() const {
    const std::string text = folder_.string();
    return std::u16string(text.begin(), text.end());
  }
  fs::path LockPath() const { return folder_ / useradmin::kLockFileName; }

  fs::path folder_;
};

TEST_F(LockFileTest, HoldsTheFileInItsFolderAndDeletesItOnRelease) {
  CLockFile lock;
  ASSERT_EQ(lock.Acquire(Folder()), com::S_OK);
  EXPECT_EQ(lock.path(), LockPath());
  EXPECT_TRUE(fs::is_regular_file(LockPath()));
  EXPECT_EQ(lock.Acquire(u"/elsewhere"), com::S_FALSE);  // already holding: nothing done
  EXPECT_EQ(lock.path(), LockPath());

  lock.Release();
  EXPECT_FALSE(fs::exists(LockPath()));
  EXPECT_EQ(lock.Acquire(Folder()), com::S_OK);  // free again
}

TEST_F(LockFileTest, AFileHeldByAnotherCopyRefusesWith61985AndStays) {
  const std::u16string folder = Folder();
  ChildProcess other([&](Link& link) {
    CLockFile lock;
    if (lock.Acquire(folder) != com::S_OK) return 1;
    link.Send('L');
    link.Receive();  // hold until told
    lock.Release();
    return 0;
  });
  // Waiting for the child's byte ensures that it already holds the lock; without this the parent
  // could acquire first.
  ASSERT_EQ(other.link().Receive(), 'L');

  CLockFile lock;
  const com::HRESULT result = lock.Acquire(folder);
  EXPECT_EQ(result, kLockHeldByAnotherCopy);
  EXPECT_EQ(LockFailureMessage(result), 61985u);
  EXPECT_TRUE(fs::is_regular_file(LockPath()));  // never deleted from under its holder
  EXPECT_TRUE(lock.path().empty());

  other.link().Send('R');
  // Join comes before the file check because the child deletes the file in Release, after it
  // receives the byte; exit code 0 shows it got that far.
  EXPECT_EQ(other.Join(), 0);
  EXPECT_FALSE(fs::exists(LockPath()));
  EXPECT_EQ(lock.Acquire(folder), com::S_OK);
}

TEST_F(LockFileTest, ACrashedCopysLockEndsWithItsProcess) {
  const std::u16string folder = Folder();
  // _exit without Release, as a killed process would end.
  ChildProcess crashed([&](Link&) {
    // Being static, the object is not destroyed when the lambda returns, so the file is still
    // there when the process ends.
    static CLockFile lock;
    return lock.Acquire(folder) == com::S_OK ? 0 : 1;
  });
  ASSERT_EQ(crashed.Join(), 0);
  ASSERT_TRUE(fs::exists(LockPath()));  // left behind

  CLockFile lock;
  // Success here shows that a leftover file alone does not count as a held lock.
  EXPECT_EQ(lock.Acquire(folder), com::S_OK);
}

TEST_F(LockFileTest, EveryOtherFailureGives61952WithItsCode) {
  const fs::path outside = folder_ / "target";
  std::ofstream(outside) << "keep";
  struct Case {
    const char* name;
    // Puts whatever the case needs at the lock's path and returns the folder to pass to Acquire.
    std::function<std::u16string(LockFileTest&)> prepare;
    com::HRESULT expected;
  };
  const Case cases[] = {
      {"folder missing", [](LockFileTest& t) { return t.Folder() + u"/missing"; }, kPathNotFound},
      {"relative folder", [](LockFileTest&) { return std::u16string(u"relative/folder"); }, kPathNotFound},
      {"empty setting", [](LockFileTest&) { return std::u16string(); }, kPathNotFound},
      {"link at the name",
       [&](LockFileTest& t) {
         fs::create_symlink(outside, t.LockPath());
         return t.Folder();
       },
       kAccessDenied},
      {"folder at the name",
       [](LockFileTest& t) {
         fs::create_directory(t.LockPath());
         return t.Folder();
       },
       kAccessDenied},
      {"FIFO at the name",
       [](LockFileTest& t) {
         // Opening a FIFO for reading or writing alone normally waits for the other end, so this
         // case would also reveal an Acquire that hangs.
         EXPECT_EQ(::mkfifo(t.LockPath().c_str(), 0600), 0);
         return t.Folder();
       },
       kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left at the name. For a symbolic link this removes the link
    // itself, so the target survives for the final check.
    fs::remove_all(LockPath());
    const std::u16string folder = c.prepare(*this);
    CLockFile lock;
    const com::HRESULT result = lock.Acquire(folder);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(LockFailureMessage(result), 61952u);
    EXPECT_TRUE(lock.path().empty());
  }
  std::ifstream in(outside);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");  // the link's target was neither written nor locked
}

}  // namespace
}  // namespace torven::testing
