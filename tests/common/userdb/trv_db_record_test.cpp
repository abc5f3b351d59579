// Items of the user database parsed and written by the store, and its
// walkers over plain content.
#include <gtest/gtest.h>

#include <functional>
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

// Offsets of the length fields in the item of MakeRecord(u"taro", u"D",
// u"P"): account "taro" (10 bytes), domain "D" (4), person "P" (4),
// password "secret" (14), authority and finger, comment "" (2), template.
constexpr std::size_t kAccountField = 8;
// Each offset is the previous one plus a 2-byte length and the text: 8 + 2 + 10 = 20, 20 + 2 + 4 =
// 26, 26 + 2 + 4 = 32. After the password, 32 + 2 + 14 = 48, four bytes of authority and finger
// lead to 52, and 52 + 2 + 2 = 56. Other texts in Item() would shift every later offset.
constexpr std::size_t kDomainField = 20;
constexpr std::size_t kPersonField = 26;
constexpr std::size_t kPasswordField = 32;
constexpr std::size_t kCommentField = 52;
constexpr std::size_t kTemplateField = 56;

// Writes the low byte first, as the items store their numbers, whatever the byte order of the
// machine.
void PutU16(std::vector<std::uint8_t>& item, std::size_t at, std::uint16_t value) {
  item[at] = static_cast<std::uint8_t>(value);
  item[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint8_t> Item() { return ItemBytes(MakeRecord(u"taro", u"D", u"P")); }

// An item whose text field at `at` is replaced by `bytes`, lengths kept right.
std::vector<std::uint8_t> WithField(std::size_t at, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> item = Item();
  // The old length has to be read before anything is overwritten, since it says how many bytes to
  // erase.
  const std::size_t old_length = item[at] | item[at + 1] << 8;
  item.erase(item.begin() + static_cast<std::ptrdiff_t>(at + 2), item.begin() + static_cast<std::ptrdiff_t>(at + 2 + old_length));
  item.insert(item.begin() + static_cast<std::ptrdiff_t>(at + 2), bytes.begin(), bytes.end());
  PutU16(item, at, static_cast<std::uint16_t>(bytes.size()));
  // The item's length does not count its own two bytes, hence the 2 taken off. Both lengths are
  // corrected so that a case fails for the replaced field and not for a mismatch elsewhere. A
  // 512-byte account in place of 10 bytes makes the item 502 bytes longer.
  PutU16(item, 0, static_cast<std::uint16_t>(item.size() - 2));
  return item;
}

// Text as UTF-16 with its terminator, so n characters take 2n + 2 bytes: 255 give 512 and 256 give
// 514, the two sides of the account's limit.
std::vector<std::uint8_t> Text(std::size_t characters) {
  std::vector<std::uint8_t> bytes(characters * 2, 'x');
  // Clears the high byte of each character, leaving plain 'x'.
  for (std::size_t i = 1; i < bytes.size(); i += 2) bytes[i] = 0;
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(TrvDbRecordTest, ParseChecksEveryLengthAndTerminator) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> item;
    Win32Error result;
  };
  // The limits count bytes with the terminator: 512 passes for an account and 514 does not, 164
  // passes for a person and 166 does not. A text may have length 0, without even a terminator, but
  // a template may not. Lengths that run past their surroundings give kErrorInvalidParameter;
  // lengths that fit but break a field's rules give kErrorBadFormat.
  const Case cases[] = {
      {"a whole item", [] { return Item(); }, 0},
      {"account of 512 bytes", [] { return WithField(kAccountField, Text(255)); }, 0},
      {"account of 514 bytes", [] { return WithField(kAccountField, Text(256)); }, platform::kErrorBadFormat},
      {"person of 164 bytes", [] { return WithField(kPersonField, Text(81)); }, 0},
      {"person of 166 bytes", [] { return WithField(kPersonField, Text(82)); }, platform::kErrorBadFormat},
      {"domain of 1026 bytes", [] { return WithField(kDomainField, Text(512)); }, platform::kErrorBadFormat},
      {"comment of 258 bytes", [] { return WithField(kCommentField, Text(128)); }, platform::kErrorBadFormat},
      {"empty texts", [] { return WithField(kPasswordField, {}); }, 0},
      {"empty template", [] { return WithField(kTemplateField, {}); }, platform::kErrorBadFormat},
      {"odd text length", [] { return WithField(kAccountField, {'a', 0, 0}); }, platform::kErrorBadFormat},
      {"unterminated text", [] { return WithField(kAccountField, {'a', 0, 'b', 0}); }, platform::kErrorBadFormat},
      {"item length past the content",
       [] {
         auto item = Item();
         // The full size is 2 more than the right value, so the item claims two bytes beyond the
         // end of the content.
         PutU16(item, 0, static_cast<std::uint16_t>(item.size()));
         return item;
       },
       platform::kErrorInvalidParameter},
      {"a field past its item",
       [] {
         auto item = Item();
         // The item now ends at byte 12. The account's length field at 8 and 9 is inside, but the
         // 10 bytes it announces start at 10, where only 2 are left.
         PutU16(item, 0, kAccountField + 2);  // the account's bytes lie after the item
         item.resize(2 + kAccountField + 2);
         return item;
       },
       platform::kErrorInvalidParameter},
      {"item length longer than its fields",
       [] {
         auto item = Item();
         // One spare byte follows the template and the item's length includes it. Every field
         // parses, yet the item is refused, because the fields must fill it exactly.
         item.push_back(0);
         PutU16(item, 0, static_cast<std::uint16_t>(item.size() - 2));
         return item;
       },
       platform::kErrorBadFormat},
  };
  for (const Case& c : cases) {
    const auto plain = PlainContent({c.item()});
    // Items start right after the 14-byte header. The offset goes in as the start of an item and
    // comes back as the start of the next, which for a single item is the end of the content.
    std::uint32_t offset = 14;
    TrvDbRecord record;
    EXPECT_EQ(TrvDbFile::ParseRecord(plain, &offset, &record), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(offset, plain.size()) << c.what;
    }
  }
}

TEST(TrvDbRecordTest, StoreAndParseKeepEveryField) {
  TrvDbRecord record = MakeRecord(u"Taro", u"\\localhost\\", u"Yamada Taro", 40);
  record.recordId = 7;
  record.securityLevel = 5;
  ASSERT_TRUE(record.comment.Assign(u"note"));
  const auto plain = PlainContent({ItemBytes(record)});
  // The first two bytes after the header are the item's length, which must agree with what the
  // record computes for itself.
  EXPECT_EQ(plain[14] | plain[15] << 8, record.ComputedItemLength());
  // Eleven characters and the terminator make 12 units of 2 bytes.
  EXPECT_EQ(record.domainName.length, 24);  // "\localhost\" with its terminator

  std::uint32_t offset = 14;
  TrvDbRecord parsed;
  ASSERT_EQ(TrvDbFile::ParseRecord(plain, &offset, &parsed), 0u);
  EXPECT_EQ(parsed.recordId, 7);
  EXPECT_EQ(parsed.securityLevel, 5);
  EXPECT_EQ(parsed.accountName.Text(), u"Taro");
  EXPECT_EQ(parsed.domainName.Text(), u"\\localhost\\");
  EXPECT_EQ(parsed.personName.Text(), u"Yamada Taro");
  EXPECT_EQ(parsed.password.Text(), u"secret");
  EXPECT_EQ(parsed.comment.Text(), u"note");
  EXPECT_EQ(parsed.authority, 1);
  EXPECT_EQ(parsed.fingerPosition, 2);
  EXPECT_EQ(parsed.templateBlob, record.templateBlob);
}

TEST(TrvDbRecordTest, StoreRefusesWhatCannotBeAnItem) {
  std::vector<std::uint8_t> buffer(4096);
  std::uint32_t offset = 0;
  TrvDbRecord record = MakeRecord(u"taro");
  // An item needs its computed length plus the 2 bytes of the length field; this buffer is one
  // byte short of that.
  std::vector<std::uint8_t> small(2 + record.ComputedItemLength() - 1);
  EXPECT_EQ(TrvDbFile::StoreRecord(small, &offset, record), platform::kErrorInvalidParameter);
  // Only the length is raised, to 2 above the account's limit. Storing applies the same limit as
  // parsing, so it cannot write an item that could not be read back.
  record.accountName.length = 514;
  EXPECT_EQ(TrvDbFile::StoreRecord(buffer, &offset, record), platform::kErrorBadFormat);
  record = MakeRecord(u"taro");
  record.templateBlob.clear();
  EXPECT_EQ(TrvDbFile::StoreRecord(buffer, &offset, record), platform::kErrorBadFormat);
  // None of the three refusals moved the offset, so a caller can go on writing at the same place.
  EXPECT_EQ(offset, 0u);
}

TEST(TrvDbRecordTest, WalkersStayInsideTheContent) {
  std::vector<std::uint16_t> ids(4);
  std::uint16_t count = 0;
  const auto one = Item();
  // Both items carry the same number and both are reported: the walker lists what is stored and
  // does not merge duplicates.
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent({one, one}), ids, &count), 0u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent({one, one}), std::span(ids).first(1), &count),
            platform::kErrorInvalidParameter);
  // An item claiming more bytes than are left, a lone length field, a
  // content shorter than the header.
  auto truncated = PlainContent({one});
  truncated.pop_back();
  EXPECT_EQ(TrvDbFile::CollectRecordIds(truncated, ids, &count), platform::kErrorInvalidParameter);
  // A length of 0 cannot cover the two bytes of a record number, so the item is refused and not
  // stepped over.
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent({{0, 0, 1}}), ids, &count), platform::kErrorInvalidParameter);
  EXPECT_EQ(TrvDbFile::CollectRecordIds(std::vector<std::uint8_t>(13), ids, &count), platform::kErrorInvalidParameter);
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent({}), ids, &count), 0u);
  EXPECT_EQ(count, 0);
}

TEST(TrvDbRecordTest, MoreThan65535ItemsAreMalformed) {
  const std::vector<std::uint8_t> tiny = {2, 0, 9, 0};  // the smallest a walker steps over
  // The output has room for all 65536 numbers, so the refusal comes from the count: in 16 bits
  // 65536 would wrap to 0 and a full database would look empty. One item fewer gives 65535, the
  // largest count that fits.
  std::vector<std::vector<std::uint8_t>> items(65536, tiny);
  std::vector<std::uint16_t> ids(65536);
  std::uint16_t count = 0;
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent(items), ids, &count), platform::kErrorInvalidParameter);
  items.pop_back();
  EXPECT_EQ(TrvDbFile::CollectRecordIds(PlainContent(items), ids, &count), 0u);
  EXPECT_EQ(count, 65535);
}

TEST(TrvDbRecordTest, RemovalTakesTheFirstItemOfEachNumber) {
  std::vector<std::vector<std::uint8_t>> items;
  for (std::uint16_t id : {4, 1, 4, 2}) {
    TrvDbRecord record = MakeRecord(u"a");
    record.recordId = id;
    items.push_back(ItemBytes(record));
  }
  auto plain = PlainContent(items);
  std::uint32_t length = 0;
  // From 4, 1, 4, 2 the first 4 and the 2 are taken out, and 9 matches nothing. The second 4 stays
  // because each listed number removes one item, which leaves 1, 4 in their old order.
  const std::uint16_t remove[] = {4, 2, 9};
  // Removal works inside the given buffer and reports the new length separately. The vector keeps
  // its old size, so whatever lies after that length is no longer content, and the check below
  // reads only the part before it.
  ASSERT_EQ(TrvDbFile::RemoveRecordsById(remove, plain, static_cast<std::uint32_t>(plain.size()), &length), 0u);
  std::vector<std::uint16_t> ids(4);
  std::uint16_t count = 0;
  ASSERT_EQ(TrvDbFile::CollectRecordIds(std::span(plain).first(length), ids, &count), 0u);
  EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.begin() + count), (std::vector<std::uint16_t>{1, 4}));
}

}  // namespace
}  // namespace torven
