// Selecting records: the header step, the filters over a plain image and
// the room the caller gives, and the readers over the database.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

using platform::Win32Error;
using testing::ItemBytes;
using testing::MakeRecord;
using testing::PlainContent;

// Gives the bytes of one item without the file header, which PlainContent puts in front. The
// number is set by hand, so a test can repeat one.
std::vector<std::uint8_t> Item(std::uint16_t id, std::u16string_view account, std::u16string_view domain,
                               std::u16string_view person) {
  TrvDbRecord record = MakeRecord(account, domain, person);
  record.recordId = id;
  return ItemBytes(record);
}

// Two fingers of Hanako, one of Taro, and a second item numbered 1 (as a
// damaged or hand-made file may hold).
std::vector<std::uint8_t> FourItems() {
  // "Hanako" and "CORP" appear in two spellings, so a filter in either spelling must find both
  // items.
  return PlainContent({Item(0, u"admin", u"CORP", u"Hanako"), Item(1, u"hanako", u"corp", u"HANAKO"),
                       Item(2, u"taro", u"\\localhost\\", u"Taro"), Item(1, u"jiro", u"\\localhost\\", u"Jiro")});
}

// The count must not be larger than the number of records; slots after it are not looked at.
std::vector<std::u16string> AccountsOf(std::span<const TrvDbRecord> records, std::uint16_t count) {
  std::vector<std::u16string> accounts;
  for (std::uint16_t i = 0; i < count; ++i) accounts.push_back(records[i].accountName.Text());
  return accounts;
}

// A null pointer leaves a filter out. The number is optional instead, as 0 is a valid record
// number. With a number the selection stops at its first full match: number 1 alone gives
// "hanako", but together with the account "jiro" it passes over that item and gives the later one.
TEST(SelectRecordsTest, EveryGivenFilterMustMatchIgnoringAsciiCase) {
  const struct {
    const char* name;
    const char16_t* account;
    const char16_t* domain;
    const char16_t* person;
    std::optional<std::uint16_t> id;
    std::vector<std::u16string> selected;
  } cases[] = {
      {"no filter", nullptr, nullptr, nullptr, std::nullopt, {u"admin", u"hanako", u"taro", u"jiro"}},
      {"account in capitals", u"ADMIN", nullptr, nullptr, std::nullopt, {u"admin"}},
      {"domain", nullptr, u"Corp", nullptr, std::nullopt, {u"admin", u"hanako"}},
      {"person name", nullptr, nullptr, u"hanako", std::nullopt, {u"admin", u"hanako"}},
      {"all three", u"hanako", u"CORP", u"Hanako", std::nullopt, {u"hanako"}},
      {"account and domain that never meet", u"taro", u"corp", nullptr, std::nullopt, {}},
      {"number: the first item of it", nullptr, nullptr, nullptr, 1, {u"hanako"}},
      {"number and a filter: the first item matching both", u"jiro", nullptr, nullptr, 1, {u"jiro"}},
      {"number no item has", nullptr, nullptr, nullptr, 7, {}},
  };
  const auto image = FourItems();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TrvDbRecord> records(4);
    // The 9 is a stale value that the call has to overwrite, also when nothing matches.
    std::uint16_t count = 9;
    ASSERT_EQ(TrvDbFile::SelectRecords(image, c.account, c.domain, c.person, c.id, records, &count), 0u);
    EXPECT_EQ(AccountsOf(records, count), c.selected);
    for (std::size_t i = count; i < records.size(); ++i) EXPECT_EQ(records[i].accountName.length, 0) << i;
  }
}

TEST(SelectRecordsTest, MoreMatchesThanRoomGive87AndNothingBeyondTheRoomIsWritten) {
  // Twelve fingers of one person against the editor's eleven.
  std::vector<std::vector<std::uint8_t>> items;
  for (std::uint16_t id = 0; id < 12; ++id) items.push_back(Item(id, u"taro", u"CORP", u"Taro"));
  const auto image = PlainContent(items);
  std::vector<TrvDbRecord> records(12);
  // The room ends one slot before the vector does, so records[11] shows whether anything is
  // written past it.
  const std::span<TrvDbRecord> eleven = std::span(records).first(11);
  std::uint16_t count = 9;
  EXPECT_EQ(TrvDbFile::SelectRecords(image, nullptr, nullptr, u"Taro", std::nullopt, eleven, &count), 87u);
  // Too many matches give no partial answer: the count is 0, not the eleven that would have
  // fitted.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(records[11].accountName.length, 0) << "the slot past the room";
  EXPECT_TRUE(records[11].templateBlob.empty());

  // With one item fewer the matches fill the room exactly, which is allowed. The earlier image was
  // built before this and keeps its twelve, so number 11 can still be found in it below.
  items.pop_back();
  EXPECT_EQ(TrvDbFile::SelectRecords(PlainContent(items), nullptr, nullptr, u"Taro", std::nullopt, eleven, &count),
            0u);
  EXPECT_EQ(count, 11);
  // A number selects one record, so one slot is enough however many match.
  EXPECT_EQ(TrvDbFile::SelectRecords(image, nullptr, nullptr, nullptr, 11, std::span(records).first(1), &count), 0u);
  EXPECT_EQ(records[0].recordId, 11);
  // No room at all is accepted as long as nothing matches.
  EXPECT_EQ(TrvDbFile::SelectRecords(image, u"nobody", nullptr, nullptr, std::nullopt, {}, &count), 0u);
  EXPECT_EQ(count, 0);
}

TEST(SelectRecordsTest, BadImagesGiveTheirErrors) {
  auto unbounded = Item(1, u"taro", u"CORP", u"Taro");
  // Bytes 8 and 9 of an item hold the length of the account name. 0x0202 is 514, longer than the
  // name and more than a record takes.
  unbounded[8] = 0x02;  // an account name of 514 bytes
  unbounded[9] = 0x02;
  // The good item comes first, so the test shows that a later parse error also takes back the
  // matches already counted.
  const auto bad_item = PlainContent({Item(0, u"admin", u"CORP", u"Hanako"), unbounded});
  auto other_header = FourItems();
  // Selection steps over the header without reading it, so this image still gives its four
  // records. The readers that open the database file are the ones that refuse such a header.
  other_header[2] = '4';  // "040000"
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    Win32Error result;
    std::uint16_t count;
  } cases[] = {
      {"empty", {}, 87, 0},
      {"13 bytes", std::vector<std::uint8_t>(13, '0'), 87, 0},
      {"header only", PlainContent({}), 0, 0},
      {"an item that does not parse, after one that does", bad_item, 11, 0},
      {"another header text", other_header, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TrvDbRecord> records(4);
    std::uint16_t count = 9;
    EXPECT_EQ(TrvDbFile::SelectRecords(c.image, nullptr, nullptr, nullptr, std::nullopt, records, &count), c.result);
    EXPECT_EQ(count, c.count);
  }
  std::vector<TrvDbRecord> records(4);
  EXPECT_EQ(TrvDbFile::SelectRecords(FourItems(), nullptr, nullptr, nullptr, std::nullopt, records, nullptr), 87u);
}

TEST(ImageHeaderTest, WrittenAtTheStartAndSkippedWithoutLookingAtIt) {
  std::vector<std::uint8_t> buffer(20, 0xEE);
  // The offset is moved on but does not say where to write: the header goes to the start of the
  // buffer, and 3 becomes 17.
  std::uint32_t offset = 3;
  ASSERT_EQ(TrvDbFile::WriteHeader(buffer, &offset), 0u);
  EXPECT_EQ(offset, 17u) << "14 added to what was there";
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + 14), PlainContent({}));
  EXPECT_EQ(buffer[14], 0xEE);
  std::vector<std::uint8_t> small(13, 0xEE);
  // A buffer of 13 bytes is one too short for the header. It is refused before a byte is written,
  // so no half header is left.
  EXPECT_EQ(TrvDbFile::WriteHeader(small, &offset), 87u);
  EXPECT_EQ(small, std::vector<std::uint8_t>(13, 0xEE));
  EXPECT_EQ(TrvDbFile::WriteHeader({}, &offset), 87u);
  EXPECT_EQ(TrvDbFile::WriteHeader(buffer, nullptr), 87u);

  offset = 0;
  // Fourteen bytes of 0xFF are no header text, yet they pass: only the length is checked.
  EXPECT_EQ(TrvDbFile::SkipHeader(std::vector<std::uint8_t>(14, 0xFF), &offset), 0u);
  EXPECT_EQ(offset, 14u);
  EXPECT_EQ(TrvDbFile::SkipHeader(std::vector<std::uint8_t>(13, 0), &offset), 87u);
  EXPECT_EQ(TrvDbFile::SkipHeader(buffer, nullptr), 87u);
}

class StoredSelectionTest : public testing::UserDatabaseTest {
 protected:
  // WriteBuffer does not check what it stores, so tests can also put content here that the readers
  // must refuse.
  void Store(const std::vector<std::uint8_t>& plain) { ASSERT_EQ(TrvDbFile().WriteBuffer(plain), 0u); }
};

TEST_F(StoredSelectionTest, ByPersonName) {
  std::vector<TrvDbRecord> records(12);
  std::uint16_t count = 9;
  // The same object is used before and after Store, so a reader must open the database again at
  // each call.
  TrvDbFile file;
  EXPECT_EQ(file.FindRecordsByPersonName(records, &count, u"Hanako"), 24u) << "no database";
  Store(FourItems());
  EXPECT_EQ(file.FindRecordsByPersonName(records, &count, u"HANAKO"), 0u);
  EXPECT_EQ(AccountsOf(records, count), (std::vector<std::u16string>{u"admin", u"hanako"}));
  // No match is an error here, 1317, while SelectRecords gives 0 with a count of 0 for it.
  EXPECT_EQ(file.FindRecordsByPersonName(records, &count, u"Saburo"), 1317u);
  EXPECT_EQ(count, 0);
  // In SelectRecords a null name means no filter. This reader refuses it, as it would otherwise
  // give the records of all persons.
  EXPECT_EQ(file.FindRecordsByPersonName(records, &count, nullptr), 87u) << "not a selection of everyone";
  // Two items belong to Hanako, so one slot is too few.
  EXPECT_EQ(file.FindRecordsByPersonName(std::span(records).first(1), &count, u"Hanako"), 87u);
  EXPECT_EQ(file.FindRecordsByPersonName(records, nullptr, u"Hanako"), 87u);
}

TEST_F(StoredSelectionTest, ByNumber) {
  TrvDbRecord record;
  TrvDbFile file;
  EXPECT_EQ(file.ReadRecordById(0, &record), 24u) << "no database";
  Store(FourItems());
  ASSERT_EQ(file.ReadRecordById(2, &record), 0u);
  // Comparing the serialized forms covers each stored field at once.
  EXPECT_EQ(ItemBytes(record), Item(2, u"taro", u"\\localhost\\", u"Taro")) << "every field";
  ASSERT_EQ(file.ReadRecordById(1, &record), 0u);
  EXPECT_EQ(record.accountName.Text(), u"hanako") << "the first item of the number";
  EXPECT_EQ(file.ReadRecordById(3, &record), 1317u);
  EXPECT_EQ(file.ReadRecordById(0, nullptr), 87u);
  // Thirteen bytes are stored and decrypted without trouble but are shorter than the header, so
  // the error is that of a bad image and not of a damaged file.
  Store(std::vector<std::uint8_t>(13, '0'));
  EXPECT_EQ(file.ReadRecordById(0, &record), 87u);
}

}  // namespace
}  // namespace torven
