// The store over a real database file: reading, finding, updating, adding,
// the backup, the folder setting and files that must not be believed.
#include "common/userdb/trv_db_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/crypt/data_key.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

namespace fs = std::filesystem;
using platform::Win32Error;
using testing::ItemBytes;
using testing::MakeRecord;
using testing::PlainContent;
using testing::ReadBytes;
using testing::WriteBytes;

// The mask drops the file type and keeps the twelve permission bits, so comparing with 0600 also
// fails when a setuid, setgid or sticky bit is set. If stat fails, the zeroed struct gives mode 0
// beside the failed expectation.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Each helper builds its own TrvDbFile, so a later step sees what an earlier one left on disk and
// depends on no state kept in a store object.
class TrvDbFileTest : public testing::UserDatabaseTest {
 protected:
  // Adds a record of `account` and returns its number.
  std::uint16_t Add(std::u16string_view account, std::u16string_view domain = u"\\localhost\\") {
    // AddRecord picks the number and writes it back into the record, so recordId has its meaning
    // only after the call.
    TrvDbRecord record = MakeRecord(account, domain);
    EXPECT_EQ(TrvDbFile().AddRecord(&record), 0u);
    return record.recordId;
  }

  // Gives the account names in stored order, which lets tests check where an item was placed. It
  // needs at least one record, because a search that finds none returns 1317 and would fail the
  // expectation here.
  std::vector<std::u16string> Accounts() {
    // Sixteen is the room offered to the search. A test storing more would get 87 instead of a
    // shortened list.
    std::vector<TrvDbRecord> records(16);
    std::uint16_t count = 0;
    EXPECT_EQ(TrvDbFile().FindRecords(nullptr, nullptr, records, &count), 0u);
    std::vector<std::u16string> accounts;
    for (std::uint16_t i = 0; i < count; ++i) accounts.push_back(records[i].accountName.Text());
    return accounts;
  }

  // Writes `plain` as the database, encrypted as the store does.
  void WritePlain(const std::vector<std::uint8_t>& plain) { ASSERT_EQ(TrvDbFile().WriteBuffer(plain), 0u); }
};

TEST_F(TrvDbFileTest, NoFileCountsNoneAndReadingGives24) {
  TrvDbFile file;
  // The count starts at 9 so that a 0 afterwards proves the call wrote it.
  std::uint16_t count = 9;
  EXPECT_EQ(file.CountRecords(&count), 0u);
  EXPECT_EQ(count, 0);
  std::vector<TrvDbRecord> records(1);
  // A missing file counts as zero records, but reading, finding and updating report 24. A caller
  // can therefore count first without treating a new installation as an error.
  EXPECT_EQ(file.ReadAllRecords(records), 24u);
  EXPECT_EQ(file.FindRecords(nullptr, nullptr, records, &count), 24u);
  EXPECT_EQ(file.UpdateRecords(records), 24u);
  EXPECT_FALSE(fs::exists(database().main_file())) << "an update never creates the database";
  // An empty file is damage: no writer leaves one.
  WriteBytes(database().main_file(), {});
  // A file of no bytes is not taken for a missing one: even counting fails, where the absent file
  // above gave 0.
  EXPECT_EQ(file.CountRecords(&count), platform::crypto::kNteBadData);
  EXPECT_EQ(file.ReadAllRecords(records), platform::crypto::kNteBadData);
}

TEST_F(TrvDbFileTest, HeaderOnlyHoldsNoRecords) {
  WritePlain(PlainContent({}));
  TrvDbFile file;
  std::uint16_t count = 9;
  EXPECT_EQ(file.CountRecords(&count), 0u);
  EXPECT_EQ(count, 0);
  // Room for one record while none is stored: the search reports 1317 because nothing matched,
  // while reading all succeeds because there was nothing to read.
  std::vector<TrvDbRecord> records(1);
  EXPECT_EQ(file.FindRecords(nullptr, nullptr, records, &count), 1317u);
  EXPECT_EQ(file.ReadAllRecords(records), 0u);
  // Thirteen bytes is one short of the 14-byte header. Writing accepts such content; the length is
  // judged when it is read back.
  WritePlain(std::vector<std::uint8_t>(13, 0));
  EXPECT_EQ(file.CountRecords(&count), 87u);
}

TEST_F(TrvDbFileTest, AddingTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::uint16_t> stored;
    std::uint16_t next;
  };
  // Neither order nor duplicates matter: {5, 0, 0, 1} uses 0, 1 and 5, so 2 is the smallest free
  // number, although four items are stored.
  const Case cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 1, 2}, 3}, {{5, 0, 0, 1}, 2}};
  for (const Case& c : cases) {
    std::vector<std::vector<std::uint8_t>> items;
    for (const std::uint16_t id : c.stored) {
      TrvDbRecord record = MakeRecord(u"a");
      // The number is set by hand and the item written directly, because AddRecord would choose
      // its own number and could never produce gaps or duplicates such as {1, 2} or {0, 0}.
      record.recordId = id;
      items.push_back(testing::ItemBytes(record));
    }
    WritePlain(PlainContent(items));
    std::uint16_t id = 0xFFFF;
    // Asking for the next number does not reserve it, so the add that follows must arrive at the
    // same one.
    EXPECT_EQ(TrvDbFile().NextRecordId(&id), 0u);
    EXPECT_EQ(id, c.next);
    EXPECT_EQ(Add(u"new"), c.next);
  }
}

TEST_F(TrvDbFileTest, AddingToNoFileCreatesItPrivateWithABackup) {
  EXPECT_EQ(Add(u"taro"), 0);
  EXPECT_EQ(Add(u"hanako"), 1);
  TrvDbRecord record = MakeRecord(u"jiro");
  TrvDbFile file;
  ASSERT_EQ(file.AddRecord(&record), 0u);
  EXPECT_EQ(record.recordId, 2);
  EXPECT_EQ(record.itemLength, record.ComputedItemLength());
  EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"taro", u"hanako", u"jiro"}));

  // The content is encrypted in blocks of 8 bytes. The backup is compared as ciphertext, which
  // shows it holds the same bytes as the database and not merely the same records.
  const auto ciphertext = ReadBytes(database().main_file());
  EXPECT_EQ(ciphertext.size() % 8, 0u);
  EXPECT_EQ(ReadBytes(database().backup_file()), ciphertext);
  EXPECT_EQ(ModeOf(database().main_file()), 0600u);
  EXPECT_EQ(ModeOf(database().backup_file()), 0600u);
  EXPECT_EQ(ModeOf(database().folder() / "backup"), 0700u);
  // Both copies are written under a temporary name first. A temporary still present after success
  // would mean that its rename did not happen.
  EXPECT_FALSE(fs::exists(database().folder() / "torvenDB.temp"));
  EXPECT_FALSE(fs::exists(database().folder() / "backup" / "torvenDB.temp"));
}

TEST_F(TrvDbFileTest, AFailedBackupCopyKeepsThePreviousBackup) {
  Add(u"taro");
  // Kept as ciphertext, so the check below proves that the failed copy did not touch even one byte
  // of the old backup.
  const auto previous = ReadBytes(database().backup_file());
  // The copy's temporary cannot be made: a folder stands in its place.
  fs::create_directory(database().folder() / "backup" / "torvenDB.temp");
  TrvDbRecord record = MakeRecord(u"hanako");
  // The database is replaced before the backup, so an error from AddRecord does not prove that
  // nothing was stored. A caller that simply repeats the add after this error would store the
  // record twice.
  EXPECT_NE(TrvDbFile().AddRecord(&record), 0u) << "the copy's failure is the result";
  EXPECT_EQ(ReadBytes(database().backup_file()), previous);
  EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"taro", u"hanako"})) << "the database itself is new";
}

TEST_F(TrvDbFileTest, UpdateMovesTheNewVersionToTheEnd) {
  for (auto account : {u"one", u"two", u"three"}) Add(account);
  TrvDbRecord changed = MakeRecord(u"two-changed");
  // The three adds took the numbers 0, 1 and 2, so 1 names "two". An update matches by number and
  // not by account, which is why the name itself can change.
  changed.recordId = 1;
  TrvDbFile file;
  ASSERT_EQ(file.UpdateRecords(std::span(&changed, 1)), 0u);
  EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"one", u"three", u"two-changed"}));
  EXPECT_EQ(ReadBytes(database().backup_file()), ReadBytes(database().main_file()));

  TrvDbRecord absent = MakeRecord(u"four");
  // No item has number 40, so there is nothing to remove, and the new version is still appended:
  // three records become four. An update of an unknown number thus acts as an insert that keeps
  // the caller's number.
  absent.recordId = 40;
  ASSERT_EQ(file.UpdateRecords(std::span(&absent, 1)), 0u);
  EXPECT_EQ(Accounts().size(), 4u);
}

TEST_F(TrvDbFileTest, DeletingRemovesTheFirstItemOfEachNumberGiven) {
  TrvDbFile file;
  const std::uint32_t zero[] = {0};
  EXPECT_EQ(file.DeleteRecordsById(zero), 24u) << "no database";
  EXPECT_FALSE(fs::exists(database().main_file()));
  for (auto account : {u"zero", u"one", u"two", u"three"}) Add(account);
  // An empty list is refused with 87 even though a database exists, so callers with nothing to
  // delete must skip the call.
  EXPECT_EQ(file.DeleteRecordsById({}), 87u);

  // Only the low 16 bits are the number; one not stored is passed over.
  const std::uint32_t two_and_one[] = {2, 0x00010001, 0xFFFF};
  ASSERT_EQ(file.DeleteRecordsById(two_and_one), 0u);
  EXPECT_EQ(Accounts(), (std::vector<std::u16string>{u"zero", u"three"}));
  EXPECT_EQ(ReadBytes(database().backup_file()), ReadBytes(database().main_file()));
  std::uint16_t next = 0;
  ASSERT_EQ(file.NextRecordId(&next), 0u);
  EXPECT_EQ(next, 1) << "a freed number is taken again";

  // Deleting the last records leaves a file with only its header, not a missing file. That is why
  // counting gives 0 and the next add starts again from number 0.
  const std::uint32_t all[] = {0, 3};
  ASSERT_EQ(file.DeleteRecordsById(all), 0u);
  std::uint16_t count = 9;
  EXPECT_EQ(file.CountRecords(&count), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Add(u"again"), 0) << "the header is kept";
}

TEST_F(TrvDbFileTest, AContentShorterThanTheHeaderGives87AndIsLeftAsItIs) {
  // Covers each length from 1 to 13, all below the 14-byte header. Length 0 is not among them.
  for (std::size_t size = 1; size < 14; ++size) {
    SCOPED_TRACE(size);
    // Both copies are short: there is no good backup to fall back on.
    WritePlain(std::vector<std::uint8_t>(size, '0'));
    // WritePlain has written both copies. They are saved here because each refused operation must
    // return before it writes anything, or a damaged database would be replaced by one built from
    // unusable content.
    const auto main_before = ReadBytes(database().main_file());
    const auto backup_before = ReadBytes(database().backup_file());
    TrvDbFile file;
    TrvDbRecord record = MakeRecord(u"taro");
    EXPECT_EQ(file.AddRecord(&record), 87u);
    std::uint16_t id = 0;
    EXPECT_EQ(file.NextRecordId(&id), 87u);
    const std::uint32_t zero[] = {0};
    EXPECT_EQ(file.DeleteRecordsById(zero), 87u);
    TrvDbRecord changed = MakeRecord(u"taro");
    EXPECT_EQ(file.UpdateRecords(std::span(&changed, 1)), 87u);
    EXPECT_EQ(ReadBytes(database().main_file()), main_before);
    EXPECT_EQ(ReadBytes(database().backup_file()), backup_before);
  }
}

TEST_F(TrvDbFileTest, FindComparesAsciiCaseOnly) {
  Add(u"Taro", u"CORP");
  Add(u"taro", u"\\localhost\\");
  Add(u"\u00c9mile", u"CORP");
  Add(u"hanako", u"corp");
  struct Case {
    const char16_t* account;
    const char16_t* domain;
    Win32Error result;
    std::uint16_t count;
  };
  // Folding covers A to Z only: "TARO" finds "Taro" and "taro", and "Corp" finds the three CORP
  // records in either spelling. U+00E9 does not match the stored U+00C9, while "MILE" after the
  // right first letter still matches "mile". A null account or domain matches everything.
  const Case cases[] = {
      {u"TARO", nullptr, 0, 2},   {u"taro", u"corp", 0, 1},     {nullptr, u"Corp", 0, 3},
      {nullptr, nullptr, 0, 4},   {u"\u00e9mile", nullptr, 1317, 0}, {u"\u00c9MILE", nullptr, 0, 1},
      {u"nobody", nullptr, 1317, 0},
  };
  TrvDbFile file;
  for (const Case& c : cases) {
    // Room for exactly the four stored records, so the case with both filters null also shows that
    // a full buffer is not an error.
    std::vector<TrvDbRecord> records(4);
    std::uint16_t count = 9;
    EXPECT_EQ(file.FindRecords(c.account, c.domain, records, &count), c.result);
    // The count is written on failure too: the cases ending in 1317 turn the 9 into 0.
    EXPECT_EQ(count, c.count);
  }
  std::vector<TrvDbRecord> two(2);
  std::uint16_t count = 0;
  // Three records have this domain and there is room for two. The search fails instead of
  // returning the first two, so a caller never takes a partial list for the whole.
  EXPECT_EQ(file.FindRecords(nullptr, u"corp", two, &count), 87u) << "more matches than room";
  EXPECT_EQ(file.ReadAllRecords(std::span(two)), 87u);
}

TEST_F(TrvDbFileTest, ReadingIntoABufferNeverPassesItsCapacity) {
  Add(u"taro");
  TrvDbFile file;
  std::uint64_t size = 0;
  // With a null buffer the call only reports the room a read needs.
  ASSERT_EQ(file.ReadDecrypted(nullptr, &size), 0u);
  std::vector<std::uint8_t> buffer(size);
  // The file grows between the size query and the read.
  Add(u"hanako");
  std::uint64_t in_out = buffer.size();
  // The buffer was sized for one record and the file now holds two. The room passed in is compared
  // with the file as it is at the read, so growth in between gives 234 and no write past the end.
  // The caller then asks for the size again and retries.
  EXPECT_EQ(file.ReadDecrypted(buffer.data(), &in_out), 234u);
  ASSERT_EQ(file.ReadDecrypted(nullptr, &size), 0u);
  buffer.resize(size);
  in_out = size;
  ASSERT_EQ(file.ReadDecrypted(buffer.data(), &in_out), 0u);
  // The size query gives an upper bound. The read replaces it with the real length of the content,
  // which is smaller because the encrypted form carries padding, so only in_out bytes of the
  // buffer are content.
  EXPECT_LT(in_out, size);
  EXPECT_EQ(buffer[0], '0');

  // Sixteen bytes are already whole blocks, yet padding adds another block of 8, giving 24.
  // Encryption in place therefore needs more room than the plain length, and 16 bytes of room are
  // refused. A null buffer asks for the needed length only.
  std::uint32_t length = 16;
  EXPECT_EQ(TrvDbFile::EncryptBuffer(buffer.data(), &length, 16, u"TorvenUserDB"), 234u);
  EXPECT_EQ(TrvDbFile::EncryptBuffer(nullptr, &length, 16, u"TorvenUserDB"), 0u);
  EXPECT_EQ(length, 24u);
}

TEST_F(TrvDbFileTest, AFileOneByteLargerThanItsRoomIsRefused) {
  Add(u"taro");
  TrvDbFile file;
  std::uint64_t size = 0;
  ASSERT_EQ(file.ReadDecrypted(nullptr, &size), 0u);
  std::vector<std::uint8_t> buffer(size);
  // One byte below the queried size is refused although the content itself is shorter than that
  // size: the room must hold what the query asked for. A refusal also sets the length to 0, so it
  // cannot be mistaken for bytes read.
  std::uint64_t in_out = size - 1;
  EXPECT_EQ(file.ReadDecrypted(buffer.data(), &in_out), 234u);
  EXPECT_EQ(in_out, 0u);
  in_out = size;
  EXPECT_EQ(file.ReadDecrypted(buffer.data(), &in_out), 0u);

  fs::remove_all(database().folder() / "backup");
  // Truncating upwards extends the file to 67,108,865 bytes. That is not a whole number of blocks
  // either, so the result 8 shows that the size cap is checked before the block length.
  ASSERT_EQ(::truncate(database().main_file().c_str(), (64 << 20) + 1), 0);
  std::uint16_t count = 0;
  EXPECT_EQ(file.CountRecords(&count), 8u) << "one byte above the cap";
}

// A folder of exactly `length` characters below `root`, made.
std::u16string FolderOfLength(const fs::path& root, std::size_t length) {
  std::string path = root.string() + "/";
  while (length - path.size() > 202) path += std::string(200, 'a') + "/";
  path += std::string(length - path.size() - 1, 'b') + "/";
  fs::create_directories(path);
  return fs::path(path).u16string();
}

TEST_F(TrvDbFileTest, AFolderSettingAtTheLengthLimitIsUsedAndOneAboveIsNot) {
  const std::u16string longest = FolderOfLength(root(), 1023);
  ASSERT_EQ(longest.size(), 1023u);
  testing::UserDatabaseSetup::SetPath(longest);
  EXPECT_EQ(Add(u"taro"), 0);
  EXPECT_EQ(Accounts(), std::vector<std::u16string>{u"taro"});
  EXPECT_TRUE(fs::exists(fs::path(longest) / "torvenDB.dat"));

  // The folder exists on disk, so the error 3 below comes from the length of the setting and not
  // from a missing folder.
  const std::u16string too_long = FolderOfLength(root() / "x", 1024);
  ASSERT_EQ(too_long.size(), 1024u);
  testing::UserDatabaseSetup::SetPath(too_long);
  TrvDbRecord record = MakeRecord(u"hanako");
  EXPECT_EQ(TrvDbFile().AddRecord(&record), 3u);
  EXPECT_FALSE(fs::exists(fs::path(too_long) / "torvenDB.dat"));
}

TEST_F(TrvDbFileTest, ABadFolderSettingFailsEveryOperationWith3) {
  // A good database is in place first, so the failures below are due to the setting alone.
  Add(u"taro");
  const std::u16string too_long = u"/" + std::u16string(1100, u'a') + u"/";
  // An empty setting, two relative ones and one of 1102 characters. A relative folder would depend
  // on the working directory of each process, so different processes could open different
  // databases.
  for (std::u16string_view path : {std::u16string_view(u""), std::u16string_view(u"userdb/"),
                                   std::u16string_view(u"./"), std::u16string_view(too_long)}) {
    testing::UserDatabaseSetup::SetPath(path);
    TrvDbFile file;
    std::uint16_t count = 0;
    std::vector<TrvDbRecord> records(2);
    TrvDbRecord record = MakeRecord(u"x");
    std::uint64_t size = 0;
    EXPECT_EQ(file.CountRecords(&count), 3u);
    EXPECT_EQ(file.ReadDecrypted(nullptr, &size), 3u);
    EXPECT_EQ(file.FindRecords(nullptr, nullptr, records, &count), 3u);
    EXPECT_EQ(file.AddRecord(&record), 3u);
    EXPECT_EQ(file.NextRecordId(&count), 3u);
  }
  // A folder without its trailing separator still names the folder.
  testing::UserDatabaseSetup::SetPath(database().folder().u16string());
  EXPECT_EQ(Accounts(), std::vector<std::u16string>{u"taro"});
}

TEST_F(TrvDbFileTest, FilesNotPrivateToTheirOwnerAreNotBelieved) {
  Add(u"taro");
  const fs::path main = database().main_file();
  std::uint16_t count = 0;
  fs::permissions(main, static_cast<fs::perms>(0644));
  // The backup made by the add is still intact, yet the result is 5: wrong permissions are
  // reported and not covered up by falling back to the other copy.
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 5u);
  fs::permissions(main, static_cast<fs::perms>(0600));

  const fs::path elsewhere = database().folder() / "elsewhere.dat";
  fs::rename(main, elsewhere);
  // The link leads to the very file that was accepted before, with mode 0600 and the right owner.
  // It is still refused, so the check applies to the name itself and not to what it points at.
  fs::create_symlink(elsewhere, main);
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 5u);
  fs::remove(main);
  fs::create_directory(main);
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 5u);
  fs::remove(main);

  fs::rename(elsewhere, main);
  // The mode stays 0600, so ownership alone causes this refusal.
  ASSERT_EQ(::chown(main.c_str(), 4242, 4242), 0);  // the tests run as root
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 5u);
}

TEST_F(TrvDbFileTest, DamagedOrOversizedFilesFailCleanly) {
  Add(u"taro");
  fs::remove_all(database().folder() / "backup");  // nothing to fall back on
  std::uint16_t count = 0;
  // The GUID takes part in the key, so another one leaves the file intact but undecryptable. It is
  // restored afterwards so that the next failure has only one cause.
  testing::UserDatabaseSetup::SetGuid(u"{FFFFFFFF-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(TrvDbFile().CountRecords(&count), platform::crypto::kNteBadData);
  testing::UserDatabaseSetup::SetGuid(testing::kInstallationGuid);

  auto bytes = ReadBytes(database().main_file());
  // One byte less leaves a length that is not a multiple of 8.
  bytes.pop_back();  // not whole blocks
  WriteBytes(database().main_file(), bytes);
  EXPECT_EQ(TrvDbFile().CountRecords(&count), platform::crypto::kNteBadData);

  ::truncate(database().main_file().c_str(), (64 << 20) + 8);
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 8u);
}

// What ReadRecords gives from one read: what counting and then reading
// every record gave from two.
Win32Error CountThenReadAll(std::vector<TrvDbRecord>& records) {
  std::uint16_t count = 0;
  if (const Win32Error error = TrvDbFile().CountRecords(&count); error != 0) return error;
  records.resize(count);
  // With a count of 0 the read is skipped, because for a missing database it would give 24 where
  // ReadRecords gives 0.
  return count == 0 ? 0 : TrvDbFile().ReadAllRecords(records);
}

TEST_F(TrvDbFileTest, ReadRecordsGivesWhatCountingAndReadingAllGive) {
  TrvDbRecord first = MakeRecord(u"taro");
  TrvDbRecord second = MakeRecord(u"hanako", u"CORP", u"Hanako", 300);
  second.recordId = 7;
  second.verifyEnabled = 0;
  std::vector<std::uint8_t> unbounded = ItemBytes(MakeRecord(u"jiro"));
  // The account's length field lies at offset 8, low byte first, so 0x02 in both bytes reads as
  // 0x0202, which is 514. The item's own length is unchanged, so the item can still be stepped
  // over.
  unbounded[8] = 0x02;  // an account name of 514 bytes: 11
  unbounded[9] = 0x02;
  const struct {
    const char* name;
    std::vector<std::vector<std::uint8_t>> items;
    bool written;
    Win32Error error;
    std::size_t count;
  } cases[] = {
      {"no database", {}, false, 0, 0},
      {"only the header", {}, true, 0, 0},
      {"two records", {ItemBytes(first), ItemBytes(second)}, true, 0, 2},
      {"a record that does not parse", {ItemBytes(first), unbounded}, true, 11, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This removes the backup folder as well. A copy left from the previous case could otherwise
    // answer for the case without a database.
    for (const auto& entry : fs::directory_iterator(database().folder())) fs::remove_all(entry.path());
    if (c.written) WritePlain(PlainContent(c.items));
    std::vector<TrvDbRecord> expected;
    ASSERT_EQ(CountThenReadAll(expected), c.error);
    // Three entries fit none of the cases, so ReadRecords has to set the size itself, down to 2 or
    // to 0.
    std::vector<TrvDbRecord> records(3);
    EXPECT_EQ(TrvDbFile().ReadRecords(records), c.error);
    if (c.error != 0) continue;
    ASSERT_EQ(expected.size(), c.count);
    ASSERT_EQ(records.size(), c.count);
    // Comparing the written form of each record covers its stored fields at once, including the
    // text lengths.
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(ItemBytes(records[i]), ItemBytes(expected[i])) << i;
  }
}

TEST_F(TrvDbFileTest, AMissingGuidLeavesTheDatabaseUnreadable) {
  Add(u"taro");
  auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine,
                                           std::u16string_view(u"SOFTWARE\\NORTAVI SOFT\\TORVEN"),
                                           platform::registry::Access::kAll);
  ASSERT_TRUE(key.ok());
  // The record was encrypted while the GUID was there. Without it no key can be derived, and the
  // result is 2, unlike the bad data reported for a wrong GUID. Adding fails the same way.
  ASSERT_TRUE(key->DeleteValue(std::u16string_view(u"GUID")).ok());
  std::uint16_t count = 0;
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 2u);
  TrvDbRecord record = MakeRecord(u"x");
  EXPECT_EQ(TrvDbFile().AddRecord(&record), 2u);
}

}  // namespace
}  // namespace torven
