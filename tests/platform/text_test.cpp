#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/secure_bytes.h"

namespace torven::platform {
namespace {

TEST(TextTest, RoundTripsJapaneseAndAstralText) {
  const std::string utf8 = "\xE6\x8C\x87\xE9\x9D\x99\xE8\x84\x88 \xF0\x9F\x94\x91 ok";  // 指静脈 🔑 ok
  const auto utf16 = text::Utf8ToUtf16(utf8);
  ASSERT_TRUE(utf16);
  EXPECT_EQ(*utf16, u"\u6307\u9759\u8108 \U0001F511 ok");
  EXPECT_EQ(text::Utf16ToUtf8(*utf16), utf8);
}

TEST(TextTest, RejectsMalformedInput) {
  for (std::string_view bad : {"\xC0\x80", "\xE6\x8C", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xFF"}) {
    EXPECT_FALSE(text::Utf8ToUtf16(bad)) << ::testing::PrintToString(bad);
  }
  EXPECT_FALSE(text::Utf16ToUtf8(std::u16string(1, char16_t{0xD800})));
  EXPECT_FALSE(text::Utf16ToUtf8(u"\xDC00x"));
  EXPECT_EQ(text::Utf8ToUtf16Lossy("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(text::Utf16ToUtf8Lossy(std::u16string{u'a', char16_t{0xD800}}), "a\xEF\xBF\xBD");
}

TEST(TextTest, AsciiLettersAloneCompareWithoutCase) {
  EXPECT_TRUE(text::EqualsIgnoringAsciiCase("USB\\VID_04B8", "usb\\vid_04b8"));
  EXPECT_FALSE(text::EqualsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_TRUE(text::EqualsIgnoringAsciiCase(u"Button", u"BUTTON"));
  EXPECT_FALSE(text::EqualsIgnoringAsciiCase(u"Ｂutton", u"ｂutton")) << "full-width letters keep their case";
  EXPECT_FALSE(text::EqualsIgnoringAsciiCase(u"Static", u"Statik"));
}

TEST(TextTest, UpperCaseKeepsTheLengthAndGivesOneCapitalPerLetter) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"c:\\program files\\app.exe", u"C:\\PROGRAM FILES\\APP.EXE"},
      {u"\u00e4\u00f6\u00fc \u03b1\u03c3\u03c2 \u0436", u"\u00c4\u00d6\u00dc \u0391\u03a3\u03a3 \u0416"},
      // Letters that fold together share the capital of the run they fold
      // from: micro sign and mu, Kelvin sign and k, long s and s.
      {u"\u00b5\u03bc k\u212a s\u017f", u"\u039c\u039c KK SS"},
      // Full-width letters; characters without case; a lone surrogate and an
      // astral letter are kept unit by unit.
      {u"\uff41\u3042 1!\xd801\U00010428", u"\uff21\u3042 1!\xd801\U00010428"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    const std::u16string upper = text::UpperCase(c.in);
    EXPECT_EQ(upper, c.out) << text::Utf16ToUtf8Lossy(c.in);
    EXPECT_EQ(text::UpperCase(upper), upper);
  }
}

TEST(SecureBytesTest, GrowsAndKeepsContent) {
  SecureBytes bytes{1, 2, 3};
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes.size(), 1003u);
}

}  // namespace
}  // namespace torven::platform
