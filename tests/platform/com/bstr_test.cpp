/*
 * Checks length-prefixed BSTR strings: embedded NULs, null input, reallocation and lengths too
 * large to hold.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

namespace torven::com {
namespace {

TEST(BstrTest, KeepsEmbeddedNulsAndItsLength) {
  const char16_t text[] = {u'a', u'\0', u'b'};
  Bstr value(std::u16string_view(text, 3));
  ASSERT_NE(value.get(), nullptr);
  EXPECT_EQ(SysStringLen(value.get()), 3u);
  // Three UTF-16 units of two bytes each.
  EXPECT_EQ(SysStringByteLen(value.get()), 6u);
  EXPECT_EQ(value.view(), std::u16string_view(text, 3));
  EXPECT_EQ(value.get()[3], u'\0');  // still a C string
}

TEST(BstrTest, SysAllocStringStopsAtTheFirstNulAndNullStaysNull) {
  Bstr copy;
  *copy.Receive() = SysAllocString(u"ab\0cd");
  EXPECT_EQ(copy.view(), u"ab");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrView(nullptr), u"");
  SysFreeString(nullptr);
}

TEST(BstrTest, ReAllocReplacesFromItsOwnCharacters) {
  BSTR text = SysAllocString(u"password");
  // The source lies inside the string being replaced, so its characters have to be copied before
  // the old block goes.
  ASSERT_EQ(SysReAllocStringLen(&text, text + 4, 4), 1);
  EXPECT_EQ(BstrView(text), u"word");
  SysFreeString(text);
}

TEST(BstrTest, ALengthBeyondThePrefixIsRefused) {
  // 0x7FFFFFFF characters are 0xFFFFFFFE bytes, which leaves no room in 32 bits for the NUL and
  // the prefix; 0xFFFFFFFF characters do not fit even before that.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFF), nullptr);
}

}  // namespace
}  // namespace torven::com
