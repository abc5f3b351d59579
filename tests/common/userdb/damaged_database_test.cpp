// A damaged, planted or half-written user database: the store reads the
// right records, or the backup's, or gives an error; never other data, and
// a write never carries damage into the backup.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/crypto.h"
#include "platform/event_log.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

namespace fs = std::filesystem;
using platform::Win32Error;
using testing::MakeRecord;
using testing::ReadBytes;
using testing::WriteBytes;
using FileBytes = std::vector<std::uint8_t>;

constexpr Win32Error kBadData = platform::crypto::kNteBadData;

// Plain offsets of the first record ("taro", see MakeRecord): its account
// name's characters and its password's.
constexpr std::size_t kAccountNameAt = 14 + 10;
// Each text is a two-byte length followed by its UTF-16 characters and a zero. "taro" takes (4 +
// 1) * 2 = 10 bytes, two more texts take 2 + 24 and 2 + 14, and the password's own length takes 2,
// which puts its first character at 78.
constexpr std::size_t kPasswordAt = 14 + 10 + 10 + 2 + 24 + 2 + 14 + 2;

// Each test starts from a database of two records whose main copy and backup are equal and have
// digests. Tests then change the files directly and look at what the readers and AddRecord make of
// them.
class DamagedDatabaseTest : public testing::UserDatabaseTest {
 protected:
  // The base class is built first, so the database folder can be used here. The check is an EXPECT
  // because a gtest ASSERT returns from its function, which a constructor does not allow.
  DamagedDatabaseTest() {
    for (auto account : {u"taro", u"hanako"}) {
      TrvDbRecord record = MakeRecord(account);
      EXPECT_EQ(TrvDbFile().AddRecord(&record), 0u);
    }
    good_ = ReadBytes(database().main_file());
  }

  fs::path MainDigest() const { return database().folder() / "torvenDB.mac"; }
  fs::path BackupDigest() const { return database().folder() / "backup" / "torvenDB.mac"; }
  // A write builds the new file under this name before renaming it into place.
  fs::path Temp() const { return database().folder() / "torvenDB.temp"; }

  // The accounts read, or the error of the first read that fails.
  Win32Error ReadAccounts(std::vector<std::u16string>& accounts) const {
    TrvDbFile file;
    std::uint16_t count = 0;
    if (const Win32Error error = file.CountRecords(&count); error != 0) return error;
    // ReadAllRecords fills the room it is given, so the count has to be read first.
    std::vector<TrvDbRecord> records(count);
    if (const Win32Error error = file.ReadAllRecords(records); error != 0) return error;
    std::uint16_t found = 0;
    // The match goes into slot 0 and the later slots keep what ReadAllRecords put there. The list
    // built below is therefore complete only while "taro" is the first record of the database.
    if (const Win32Error error = file.FindRecords(u"taro", nullptr, records, &found); error != 0) return error;
    EXPECT_EQ(records[0].password.Text(), u"secret");
    for (const TrvDbRecord& record : records) accounts.push_back(record.accountName.Text());
    return 0;
  }

  // The list is filled only after the reads have succeeded, so a failed read gives an empty list
  // as well as a recorded failure.
  std::vector<std::u16string> Accounts() const {
    std::vector<std::u16string> accounts;
    EXPECT_EQ(ReadAccounts(accounts), 0u);
    return accounts;
  }

  // The log may already hold earlier events, so callers compare the number before and after a
  // read. A log that cannot be read is a recorded failure and counts as 0.
  static std::size_t BackupUsedEvents() {
    auto events = platform::ReadEvents("TorvenUserDatabase");
    EXPECT_TRUE(events.ok());
    return events ? events->size() : 0;
  }

  FileBytes good_;
  const std::vector<std::u16string> both_ = {u"taro", u"hanako"};
};

// The function edits the bytes in place, so callers hand it a copy of the good file.
struct Damage {
  const char* what;
  std::function<void(FileBytes&)> apply;
};

// The edits are made to the encrypted file. Cutting to 48 bytes leaves six whole blocks of eight
// and ends inside the first record, and the appended block is whole too, so the length alone does
// not give these two away.
const Damage kDamages[] = {
    {"a byte of the header", [](FileBytes& b) { b[3] ^= 0x01; }},
    {"a byte of an account name", [](FileBytes& b) { b[kAccountNameAt + 2] ^= 0x40; }},
    {"a byte of a password", [](FileBytes& b) { b[kPasswordAt + 2] ^= 0x01; }},
    {"the padding", [](FileBytes& b) { b.back() ^= 0x80; }},
    {"truncated to nothing", [](FileBytes& b) { b.clear(); }},
    {"truncated within a record", [](FileBytes& b) { b.resize(48); }},
    {"a block appended", [](FileBytes& b) { b.insert(b.end(), 8, 0); }},
};

TEST_F(DamagedDatabaseTest, ADamagedDatabaseIsReadFromItsBackupWithAnEvent) {
  for (const Damage& damage : kDamages) {
    FileBytes bytes = good_;
    damage.apply(bytes);
    WriteBytes(database().main_file(), bytes);
    const std::size_t events = BackupUsedEvents();
    EXPECT_EQ(Accounts(), both_) << damage.what;
    // Accounts makes three separate reads and more than one may log, so the test asks for more
    // events and not for exactly one.
    EXPECT_GT(BackupUsedEvents(), events) << damage.what;
  }
  const auto events = platform::ReadEvents("TorvenUserDatabase");
  ASSERT_TRUE(events.ok() && !events->empty());
  EXPECT_EQ(events->back().type, platform::EventType::kWarning);
  // The event names the main copy. The backup's path would not match, as it has another folder
  // between the database folder and the file name.
  EXPECT_NE(events->back().strings.at(0).find(database().main_file().string()), std::string::npos);
}

TEST_F(DamagedDatabaseTest, ADamagedDatabaseWithoutAGoodBackupGivesAnErrorNeverOtherData) {
  // Read before the loop, because the first pass deletes the backup and the second rebuilds a
  // damaged one from these bytes.
  const FileBytes good_backup = ReadBytes(database().backup_file());
  for (const bool backup_damaged : {false, true}) {
    if (backup_damaged) {
      FileBytes backup = good_backup;
      backup[kAccountNameAt] ^= 0x01;
      WriteBytes(database().backup_file(), backup);
    } else {
      fs::remove(database().backup_file());
    }
    for (const Damage& damage : kDamages) {
      FileBytes bytes = good_;
      damage.apply(bytes);
      WriteBytes(database().main_file(), bytes);
      std::vector<std::u16string> accounts;
      // The code is the same whether the backup is missing or damaged: a missing backup does not
      // turn the error into "file not found".
      EXPECT_EQ(ReadAccounts(accounts), kBadData) << damage.what << ", backup damaged: " << backup_damaged;
    }
  }
}

TEST_F(DamagedDatabaseTest, AnotherHeaderIsAnotherFormat) {
  std::vector<std::uint8_t> plain = testing::PlainContent({});
  plain[2] = '4';  // "040000"
  // WriteBuffer takes the content without judging its header, so the stored file is intact. The
  // readers then refuse it with 11, a bad format, and not with the code for damage.
  ASSERT_EQ(TrvDbFile().WriteBuffer(plain), 0u);
  std::vector<std::u16string> accounts;
  EXPECT_EQ(ReadAccounts(accounts), 11u);
}

TEST_F(DamagedDatabaseTest, ADigestFileThatIsNotOneOrTwoValuesFailsItsCopy) {
  fs::remove(database().backup_file());
  // A digest is 32 bytes, so a digest file has 32 or 64. The sizes here are nothing, one byte to
  // either side of a single value, and three whole values. The backup is removed first, since
  // otherwise it would answer for the main copy.
  for (const std::size_t size : {0, 31, 33, 96}) {
    WriteBytes(MainDigest(), FileBytes(size, 0));
    std::vector<std::u16string> accounts;
    EXPECT_EQ(ReadAccounts(accounts), kBadData) << size << " bytes";
  }
}

// With both digests gone the database counts as an older one and is read unchecked. The next write
// gives both copies a digest, and from then on a single missing digest fails its copy.
TEST_F(DamagedDatabaseTest, ADatabaseFromBeforeDigestsIsReadAndGetsThemAtTheNextWrite) {
  fs::remove(MainDigest());
  fs::remove(BackupDigest());
  EXPECT_EQ(Accounts(), both_);
  TrvDbRecord record = MakeRecord(u"jiro");
  ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u);
  EXPECT_TRUE(fs::exists(MainDigest()));
  EXPECT_TRUE(fs::exists(BackupDigest()));

  // Once the copies have digests, removing one does not turn its check off.
  good_ = ReadBytes(database().main_file());
  // The change lies well before the padding at the end of the file, so decrypting need not notice
  // it. It takes the digest check to refuse this copy.
  good_[kPasswordAt + 2] ^= 0x01;
  WriteBytes(database().main_file(), good_);
  fs::remove(MainDigest());
  EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"taro", u"hanako", u"jiro"})) << "from the backup";
  // The backup was the last good copy. With it gone the main copy is still refused, not read
  // unchecked.
  fs::remove(database().backup_file());
  std::vector<std::u16string> accounts;
  EXPECT_EQ(ReadAccounts(accounts), kBadData);
}

// The writer must start from the backup's records when the main copy is bad. Starting from an
// empty or damaged list would lose "taro" and "hanako" in both copies, since a write replaces the
// backup too.
TEST_F(DamagedDatabaseTest, AddingToADamagedDatabaseKeepsTheBackupsRecords) {
  const FileBytes main_digest = ReadBytes(MainDigest());
  const FileBytes backup_digest = ReadBytes(BackupDigest());
  for (const Damage& damage : kDamages) {
    FileBytes bytes = good_;
    damage.apply(bytes);
    WriteBytes(database().main_file(), bytes);
    TrvDbRecord record = MakeRecord(u"jiro");
    ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u) << damage.what;
    EXPECT_EQ(ReadBytes(database().backup_file()), ReadBytes(database().main_file())) << damage.what;
    EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"taro", u"hanako", u"jiro"})) << damage.what;
    // Back to the two records for the next damage.
    WriteBytes(database().main_file(), good_);
    WriteBytes(database().backup_file(), good_);
    // The digests must go back together with the files: after the add they list only the file of
    // three records, and the restored one would fail against them.
    WriteBytes(MainDigest(), main_digest);
    WriteBytes(BackupDigest(), backup_digest);
  }

  // With both copies damaged nothing is written.
  FileBytes bytes = good_;
  // The two copies are damaged in different places, so each has to fail by its own check. Both are
  // compared afterwards to show that the refused add touched neither.
  bytes[kPasswordAt] ^= 0x01;
  WriteBytes(database().main_file(), bytes);
  FileBytes backup = good_;
  backup[kAccountNameAt] ^= 0x01;
  WriteBytes(database().backup_file(), backup);
  TrvDbRecord record = MakeRecord(u"jiro");
  EXPECT_EQ(TrvDbFile().AddRecord(&record), kBadData);
  EXPECT_EQ(ReadBytes(database().backup_file()), backup);
  EXPECT_EQ(ReadBytes(database().main_file()), bytes);
}

TEST_F(DamagedDatabaseTest, AFailedWriteOfTheDatabaseLeavesTheBackupAsItWas) {
  // A folder at the temporary's name stops the write at its first step, before either copy is
  // changed. It must also still be there afterwards, so the failed write did not clear it away.
  fs::create_directory(Temp());
  TrvDbRecord record = MakeRecord(u"jiro");
  EXPECT_NE(TrvDbFile().AddRecord(&record), 0u);
  EXPECT_EQ(ReadBytes(database().main_file()), good_);
  EXPECT_EQ(ReadBytes(database().backup_file()), good_);
  EXPECT_TRUE(fs::is_directory(Temp()));
  EXPECT_EQ(Accounts(), both_);
}

TEST_F(DamagedDatabaseTest, NothingPlantedAsTheTemporaryIsWrittenThroughOrRenamedIntoPlace) {
  const fs::path victim = root() / "victim";
  const FileBytes victim_bytes = {'v', 'i', 'c', 't', 'i', 'm'};
  // What stands at the temporary's name is removed (a link, never its
  // target) and a new file made in its place; a folder cannot be removed
  // and fails the write.
  struct Plant {
    const char* what;
    std::function<void(const fs::path& temp, const fs::path& victim)> make;
    Win32Error result;
  };
  const Plant plants[] = {
      {"a link", [](const fs::path& temp, const fs::path& to) { fs::create_symlink(to, temp); }, 0},
      {"a hard link to another file", [](const fs::path& temp, const fs::path& to) { fs::create_hard_link(to, temp); },
       0},
      {"a FIFO", [](const fs::path& temp, const fs::path&) { ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0); }, 0},
      {"another user's file",
       [](const fs::path& temp, const fs::path&) {
         WriteBytes(temp, {1, 2, 3});
         // Giving a file to another user needs root.
         ASSERT_EQ(::chown(temp.c_str(), 4242, 4242), 0);  // the tests run as root
       },
       0},
      {"a writer's leftover", [](const fs::path& temp, const fs::path&) { WriteBytes(temp, {1, 2, 3}); }, 0},
      {"a folder", [](const fs::path& temp, const fs::path&) { fs::create_directory(temp); }, 5},
  };
  // Each plant that does not stop the write adds one more "jiro", so the list grows from round to
  // round. Repeated accounts are accepted.
  std::vector<std::u16string> expected = both_;
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    WriteBytes(victim, victim_bytes);
    plant.make(Temp(), victim);
    struct stat planted {};
    // An ASSERT that fails inside a plant's function leaves only that function, so this check ends
    // the test if nothing was planted. It is lstat because a link must be measured itself, not the
    // file it points to.
    ASSERT_EQ(::lstat(Temp().c_str(), &planted), 0);
    // A second name keeps the planted inode in use, so a file the writer
    // makes after removing the plant cannot be given its number.
    const fs::path kept = Temp().string() + ".kept";
    // A folder cannot have a second hard link.
    const bool keeps = !S_ISDIR(planted.st_mode);
    if (keeps) ASSERT_EQ(::link(Temp().c_str(), kept.c_str()), 0);
    // Taken before the add, as the backup has to be these same bytes if the write fails.
    const FileBytes backup = ReadBytes(database().backup_file());
    TrvDbRecord record = MakeRecord(u"jiro");
    EXPECT_EQ(TrvDbFile().AddRecord(&record), plant.result);
    if (plant.result == 0) expected.push_back(u"jiro");
    EXPECT_EQ(ReadBytes(victim), victim_bytes);
    EXPECT_EQ(Accounts(), expected);
    EXPECT_EQ(ReadBytes(database().backup_file()), plant.result == 0 ? ReadBytes(database().main_file()) : backup);
    struct stat store {};
    ASSERT_EQ(::lstat(database().main_file().c_str(), &store), 0);
    EXPECT_TRUE(S_ISREG(store.st_mode));
    EXPECT_NE(store.st_ino, planted.st_ino) << "the planted file became the database";
    // The owner has to be the user who writes; the planted file given to user 4242 would show here
    // if it were taken over.
    EXPECT_EQ(store.st_uid, ::geteuid());
    // After a successful write the name is already free, and removing a missing file is no error.
    // In the folder's round this clears the empty folder.
    fs::remove(Temp());
    if (keeps) fs::remove(kept);
  }
}

// Opening a FIFO for reading normally waits for a writer, so a reader that did not check the
// file's type would hang here instead of failing.
TEST_F(DamagedDatabaseTest, AFifoOrDeviceInPlaceOfTheDatabaseIsRefusedAtOnce) {
  struct Plant {
    const char* what;
    std::function<int(const char*)> make;
  };
  const Plant plants[] = {
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); }},
      {"a device", [](const char* path) { return ::mknod(path, S_IFCHR | 0600, makedev(1, 3)); }},
  };
  for (const Plant& plant : plants) {
    fs::remove(database().main_file());
    ASSERT_EQ(plant.make(database().main_file().c_str()), 0) << plant.what;
    // Something planted is reported, not covered up by the backup.
    std::vector<std::u16string> accounts;
    // The good backup is still in place, yet the answer is 5, access denied. Damaged content leads
    // to the backup; the wrong kind of file does not.
    EXPECT_EQ(ReadAccounts(accounts), 5u) << plant.what;
    TrvDbRecord record = MakeRecord(u"jiro");
    EXPECT_EQ(TrvDbFile().AddRecord(&record), 5u) << plant.what;
  }
  // One planted as the backup is never read, and the next write puts a
  // backup in its place rather than writing into it.
  fs::remove(database().main_file());
  // The old bytes still match their digest, because both adds above were refused and wrote none.
  WriteBytes(database().main_file(), good_);
  fs::remove(database().backup_file());
  ASSERT_EQ(::mkfifo(database().backup_file().c_str(), 0600), 0);
  EXPECT_EQ(Accounts(), both_);
  TrvDbRecord record = MakeRecord(u"jiro");
  ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u);
  // Reading the backup here also shows that the FIFO is gone, since reading from one with no
  // writer would wait.
  EXPECT_EQ(ReadBytes(database().backup_file()), ReadBytes(database().main_file()));
}

}  // namespace
}  // namespace torven
