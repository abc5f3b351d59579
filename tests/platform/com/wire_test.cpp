/*
 * Checks how a BSTR pointer argument travels as bytes, in both directions. Hand-written frames go
 * through Reader to pin down the layout and the refusals, then Writer's output goes back through
 * Reader. Throughout, a null pointer, a pointer to a null BSTR and an empty text must stay three
 * different things.
 */
#include "platform/com/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torven::com::wire {
namespace {

// A text is sent as tag 2, a four-byte little-endian count of bytes, then UTF-16 units: "hi" has
// the count 4, not 2. An odd count such as 3 would split a unit and is refused.
struct TextCase {
  const char* name;
  std::vector<std::uint8_t> bytes;  // one [in] BSTR* as sent, and nothing after it
  bool decodes;
  TextTag tag;
  std::u16string text;
};

// Each refused case has exactly one fault; the rest of it is well formed.
const TextCase kTextCases[] = {
    {"null pointer", {0}, true, TextTag::kNullPointer, u""},
    {"null BSTR", {1}, true, TextTag::kNullString, u""},
    {"text", {2, 4, 0, 0, 0, 'h', 0, 'i', 0}, true, TextTag::kText, u"hi"},
    {"empty text", {2, 0, 0, 0, 0}, true, TextTag::kText, u""},
    {"text holding a zero", {2, 4, 0, 0, 0, 0, 0, 'x', 0}, true, TextTag::kText, std::u16string(u"\0x", 2)},
    {"odd byte count", {2, 3, 0, 0, 0, 'h', 0, 'i'}, false, {}, u""},
    {"count past the frame", {2, 6, 0, 0, 0, 'h', 0, 'i', 0}, false, {}, u""},
    {"unknown tag", {3, 0, 0, 0, 0}, false, {}, u""},
};

TEST(WireTest, TextPointersDecodeAsSentAndAnyFaultRefusesThem) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    Reader reader(c.bytes);
    TextTag tag = TextTag::kNullPointer;
    Bstr text;
    ASSERT_EQ(reader.TextPointer(&tag, &text), c.decodes);
    if (!c.decodes) {
      std::uint8_t byte = 0;
      EXPECT_FALSE(reader.U8(&byte));  // a refused reader reads nothing more
      continue;
    }
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(tag, c.tag);
    // Both null forms leave the Bstr null, so only the tag tells them apart; an empty text must
    // still produce a real, zero-length BSTR.
    EXPECT_EQ(text.get() != nullptr, c.tag == TextTag::kText);
    EXPECT_EQ(BstrView(text.get()), c.text);
  }
}

TEST(WireTest, WrittenTextsReadBackAsTheyWere) {
  Bstr hello(u"h\u00e9llo");
  BSTR texts[] = {hello.get(), nullptr};
  Writer writer;
  // The second argument points to a BSTR that is null, while the third is itself a null pointer.
  writer.TextPointer(&texts[0]).TextPointer(&texts[1]).TextPointer(nullptr);
  Reader reader(writer.bytes());
  const TextTag expected[] = {TextTag::kText, TextTag::kNullString, TextTag::kNullPointer};
  for (TextTag want : expected) {
    TextTag tag = TextTag::kText;
    Bstr text;
    ASSERT_TRUE(reader.TextPointer(&tag, &text));
    EXPECT_EQ(tag, want);
    if (want == TextTag::kText) EXPECT_EQ(BstrView(text.get()), u"h\u00e9llo");
  }
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace torven::com::wire
