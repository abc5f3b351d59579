/*
 * Checks a string that shares one buffer among its copies and can wipe its text. Comparing the
 * GetString pointers tells whether two strings share; comparing the texts tells whether a wipe or
 * a destruction reached the other holders.
 */
#include "common/wiping/secure_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace torven {
namespace {

// Looks at the whole length, not only up to the first NUL. It is true for an empty string too, so
// the length is checked beside it.
bool AllZero(const SecureString& text) {
  return std::ranges::all_of(text.view(), [](char16_t unit) { return unit == u'\0'; });
}

TEST(SecureStringTest, CopiesShareOneBufferUntilOneIsWiped) {
  SecureString password(u"パスワード1");
  SecureString copy = password;
  SecureString assigned;
  assigned = copy;
  EXPECT_EQ(copy.GetString(), password.GetString()) << "shared, not copied";
  EXPECT_EQ(assigned.GetString(), password.GetString());

  // The buffer has three holders here, so copy must move to one of its own and leave the shared
  // text alone. The length 6 is five kana and one digit.
  copy.Wipe();
  EXPECT_EQ(copy.GetLength(), 6u) << "the length stays";
  EXPECT_TRUE(AllZero(copy));
  EXPECT_NE(copy.GetString(), password.GetString());
  EXPECT_EQ(password, u"パスワード1") << "the other holders keep their text";
  EXPECT_EQ(assigned, u"パスワード1");

  // Wiping assigned takes it off the shared buffer and leaves password alone on it.
  assigned.Wipe();
  password.Wipe();  // now the last holder: wiped in place
  EXPECT_TRUE(AllZero(password));
  EXPECT_EQ(password.GetLength(), 6u);
}

TEST(SecureStringTest, AHolderGoingLeavesTheOthersText) {
  SecureString kept;
  {
    // The inner scope drops one of the two holders, and the buffer must survive for kept.
    const SecureString secret(u"secret");
    kept = secret;
  }
  EXPECT_EQ(kept, u"secret");
  kept = u"replaced";
  EXPECT_EQ(kept, u"replaced");
  SecureString moved = std::move(kept);
  EXPECT_EQ(moved, u"replaced");
  EXPECT_TRUE(kept.IsEmpty());  // NOLINT: a moved-from string is empty
}

TEST(SecureStringTest, EmptyAndNullTextsAreEmptyStrings) {
  const char16_t* null_text = nullptr;
  SecureString from_null(null_text);
  EXPECT_TRUE(from_null.IsEmpty());
  // GetString gives a readable empty text even when made from null, so it can be passed on without
  // a check.
  EXPECT_EQ(std::u16string(from_null.GetString()), u"");
  // Wiping with no text to wipe must do nothing.
  from_null.Wipe();
  EXPECT_TRUE(from_null.IsEmpty());
  SecureString text(u"x");
  text.Empty();
  EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace torven
