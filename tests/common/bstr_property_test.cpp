/*
 * Checks how text crosses between BSTRs and stored strings: the getter copies the full length and
 * replaces what the out pointer held, while the setter stops at the first NUL.
 */
#include "common/bstr_property/bstr_property.h"

#include <gtest/gtest.h>

#include "common/wiping/secure_string.h"

namespace torven {
namespace {

using namespace torven::com;

TEST(BstrPropertyTest, GettersCopyTheWholeTextAndFreeWhatTheOutHeld) {
  // The explicit length keeps the embedded NUL; without it the text would end after "a".
  const std::u16string text(u"a\0b", 3);
  BSTR out = AllocBstr(u"held before");
  ASSERT_EQ(GetBstrProperty(text, &out), S_OK);  // the sanitizer build sees the old one freed
  EXPECT_EQ(SysStringLen(out), 3u) << "embedded NULs are copied";
  EXPECT_EQ(BstrView(out), text);
  ASSERT_EQ(GetBstrProperty(SecureString(u"").view(), &out), S_OK);
  ASSERT_NE(out, nullptr) << "an empty text is an empty BSTR";
  EXPECT_EQ(SysStringLen(out), 0u);
  SysFreeString(out);
  EXPECT_EQ(GetBstrProperty(text, nullptr), E_POINTER);
}

TEST(BstrPropertyTest, SettersTakeTheTextUpToItsFirstNul) {
  const Bstr text(std::u16string_view(u"pass\0word", 9));
  SecureString password(u"old");
  ASSERT_EQ(PutBstrProperty(text.get(), password), S_OK);
  EXPECT_EQ(password, u"pass");
  std::u16string name = u"old";
  // A null BSTR counts as empty text and clears the old value.
  ASSERT_EQ(PutBstrProperty(nullptr, name), S_OK);
  EXPECT_EQ(name, u"");
}

}  // namespace
}  // namespace torven
