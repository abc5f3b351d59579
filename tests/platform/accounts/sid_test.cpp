/*
 * Checks that a SID converts between its text and its binary form without loss, and that malformed
 * input of either kind is refused. The first test takes each pair through FromText and FromBytes
 * and compares the results with each other; the second feeds both parsers input that is mostly one
 * step away from valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security.h"

namespace torven::platform {
namespace {

// Widens byte by byte, which is right only for ASCII text.
std::u16string Utf16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

TEST(SidTest, TextAndBytesRoundTrip) {
  struct Case {
    std::string_view text;
    std::vector<std::uint8_t> bytes;
  };
  // The bytes are the revision, the number of sub-authorities, the authority as six bytes with the
  // high byte first, then each sub-authority as four bytes with the low byte first. So 544, which
  // is 0x220, becomes 20 02 00 00.
  const Case cases[] = {
      {"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"S-1-5-32-544", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0}},
      {"S-1-5-21-4294967295-1-2-1000",
       {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {"S-1-5", {1, 0, 0, 0, 0, 0, 0, 5}},
      // An authority past 32 bits is written in hex, as the system writes it.
      {"S-1-0x123456789ABC-7", {1, 1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto from_text = Sid::FromText(Utf16(c.text));
    ASSERT_TRUE(from_text);
    EXPECT_EQ(std::vector<std::uint8_t>(from_text->bytes().begin(), from_text->bytes().end()), c.bytes);
    const auto from_bytes = Sid::FromBytes(c.bytes);
    ASSERT_TRUE(from_bytes);
    EXPECT_EQ(from_bytes->Text(), Utf16(c.text));
    EXPECT_EQ(*from_bytes, *from_text);
  }
  // The parser takes a small s and leading zeros, although Text writes neither.
  EXPECT_EQ(Sid::FromText(u"s-1-5-32-545"), UsersSid());
  EXPECT_EQ(Sid::FromText(u"S-1-5-32-0544"), AdministratorsSid());
  EXPECT_EQ(Sid().Text(), u"S-1-0-0");
  EXPECT_EQ(Sid::FromText(u"S-1-5-32")->WithRid(544), AdministratorsSid());

  // Fifteen sub-authorities are the most a SID holds: 8 + 15 * 4 = 68 bytes. WithRid would add a
  // sixteenth and so gives nothing.
  std::u16string fifteen = u"S-1-5";
  for (int i = 0; i < 15; ++i) fifteen += u"-" + Utf16(std::to_string(i));
  const auto longest = Sid::FromText(fifteen);
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->bytes().size(), 68u);
  EXPECT_EQ(longest->Text(), fifteen);
  EXPECT_FALSE(longest->WithRid(1));
}

TEST(SidTest, MalformedTextAndBytesAreRefused) {
  std::u16string sixteen = u"S-1-5";
  for (int i = 0; i < 16; ++i) sixteen += u"-1";
  // The large numbers are each one past a limit: 4294967296 is 2^32 for a sub-authority, and
  // 281474976710656 and 0x1000000000000 are both 2^48 for the authority. U+0663 is a digit in
  // Unicode but not in ASCII.
  for (const std::u16string& text :
       {std::u16string(u""), std::u16string(u"S-"), std::u16string(u"S-1"), std::u16string(u"S-2-5-32"),
        std::u16string(u"S-1-5-"), std::u16string(u"S-1--5"), std::u16string(u"S-1-5-x"),
        std::u16string(u"S-1-5-+3"), std::u16string(u"S-1-5--3"), std::u16string(u"S-1-5-4294967296"),
        std::u16string(u"S-1-281474976710656-1"), std::u16string(u"S-1-0x1000000000000-1"),
        std::u16string(u" S-1-5-32"), std::u16string(u"S-1-5-32 "), std::u16string(u"X-1-5-32"),
        std::u16string(u"S-1-5-\u0663"), std::u16string(u"S-1-5-99999999999999999999999"), sixteen}) {
    EXPECT_FALSE(Sid::FromText(text)) << std::string(text.begin(), text.end());
  }

  const std::vector<std::uint8_t> good{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
  std::vector<std::uint8_t> wrong_revision = good;
  wrong_revision[0] = 2;
  std::vector<std::uint8_t> count_past_length = good;
  // Three sub-authorities would need 20 bytes, and only 16 are there.
  count_past_length[1] = 3;
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  // The length agrees with the count of 16, so only the limit of fifteen can refuse it.
  std::vector<std::uint8_t> sixteen_bytes(8 + 4 * 16, 0);
  sixteen_bytes[0] = 1;
  sixteen_bytes[1] = 16;
  for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(good.begin(), good.begin() + 7),
                            std::vector<std::uint8_t>(good.begin(), good.end() - 1), wrong_revision,
                            count_past_length, trailing, sixteen_bytes}) {
    EXPECT_FALSE(Sid::FromBytes(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace torven::platform
