// Atomic writes through a temporary beside the store: whatever another user
// put at the temporary's name is neither written through nor renamed into
// place. Reads take a regular file only, and never wait on a FIFO or device
// put in its place.
#include "platform/settings/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/machine_root_fixture.h"

namespace torven::platform::files {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrivateFileTest : public torven::testing::MachineRootTest {
 protected:
  PrivateFileTest() {
    fs::create_directory(folder_);
    fs::create_directory(elsewhere_);
    std::ofstream(victim_) << "not yours";
  }

  // Writes the store through the named temporary, as the user database does.
  Status Write(std::string_view text) {
    return WriteFileAtomically(folder_, "store", AsBytes(text), S_IRUSR | S_IWUSR, "store.temp");
  }

  const fs::path folder_ = root() / "store-folder";
  const fs::path elsewhere_ = root() / "elsewhere";
  const fs::path victim_ = elsewhere_ / "victim";
  const fs::path temp_ = folder_ / "store.temp";
};

TEST_F(PrivateFileTest, WhatStandsAtTheTemporarysNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& temp, const fs::path& victim)> plant;
  };
  const Case cases[] = {
      {"a symbolic link to another file", [](const fs::path& temp, const fs::path& victim) {
         fs::create_symlink(victim, temp);
       }},
      // A hard link: writing through the planted file would change the victim.
      {"another user's file", [](const fs::path& temp, const fs::path& victim) {
         fs::create_hard_link(victim, temp);
         if (::geteuid() == 0) ASSERT_EQ(::chown(victim.c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"a temporary left by a crash", [](const fs::path& temp, const fs::path&) { std::ofstream(temp) << "half"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(temp_);  // each case on its own, whatever the last one left
    c.plant(temp_, victim_);
    ASSERT_TRUE(Write("the new store").ok());
    EXPECT_EQ(Contents(folder_ / "store"), "the new store");
    EXPECT_EQ(Contents(victim_), "not yours");
    struct stat store {};
    struct stat victim {};
    ASSERT_EQ(::lstat((folder_ / "store").c_str(), &store), 0);
    ASSERT_EQ(::stat(victim_.c_str(), &victim), 0);
    EXPECT_TRUE(S_ISREG(store.st_mode));
    EXPECT_NE(store.st_ino, victim.st_ino) << "the planted file became the store";
    EXPECT_EQ(store.st_uid, ::geteuid());
    EXPECT_EQ(store.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_)));
  }
}

TEST_F(PrivateFileTest, AFolderAtTheTemporarysNameFailsTheWriteAndLeavesTheStore) {
  ASSERT_TRUE(Write("the old store").ok());
  fs::create_directory(temp_);
  EXPECT_EQ(Write("the new store").error(), kErrorAccessDenied);
  EXPECT_EQ(Contents(folder_ / "store"), "the old store");
  EXPECT_TRUE(fs::is_directory(temp_));
}

TEST_F(PrivateFileTest, AReadTakesAWholeRegularFileWithinItsRoom) {
  const fs::path store = folder_ / "store";
  EXPECT_EQ(ReadPrivateFile(store, 16).error(), kErrorFileNotFound);
  ASSERT_TRUE(Write("sixteen bytes!!!").ok());
  const auto read = ReadPrivateFile(store, 16);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), "sixteen bytes!!!");
  EXPECT_TRUE(PrivateToOwner(read->info));
  EXPECT_EQ(ReadPrivateFile(store, 15).error(), kErrorInvalidData) << "one byte above its room";
}

// A reader opening a FIFO would wait for a writer that never comes: each is
// refused at once, the FIFO case by never being opened.
TEST_F(PrivateFileTest, AReadRefusesAnythingButARegularFileAtOnce) {
  struct Case {
    const char* what;
    std::function<int(const fs::path& path, const fs::path& regular)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& path, const fs::path&) { return ::mkfifo(path.c_str(), 0600); }},
      {"a device", [](const fs::path& path, const fs::path&) {
         return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));  // the tests run as root
       }},
      {"a folder", [](const fs::path& path, const fs::path&) { return ::mkdir(path.c_str(), 0700); }},
      {"a symbolic link to a private file", [](const fs::path& path, const fs::path& regular) {
         return ::symlink(regular.c_str(), path.c_str());
       }},
  };
  ASSERT_TRUE(Write("a private file").ok());
  const fs::path planted = folder_ / "planted";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.make(planted, folder_ / "store"), 0);
    EXPECT_EQ(ReadPrivateFile(planted, 64).error(), kErrorAccessDenied);
    fs::remove(planted);
  }
}

}  // namespace
}  // namespace torven::platform::files
