/*
 * Checks that an owning BSTR wrapper copies by stored length, passes ownership on by move and
 * gives it up on Detach.
 */
#include "common/wiping/secure_bstr.h"

#include <gtest/gtest.h>

namespace torven {
namespace {

TEST(SecureBstrTest, CopiesTheWholeStringAndOwnsIt) {
  // The length 5 is given because the text holds a NUL, at which a plain literal would end.
  com::Bstr source(std::u16string_view(u"pa\0ss", 5));
  SecureBSTR copy;
  ASSERT_EQ(copy.CopyFrom(source.get()), com::S_OK);
  EXPECT_NE(copy.get(), source.get());
  EXPECT_EQ(copy.view(), std::u16string_view(u"pa\0ss", 5));
  // Copying null succeeds and drops the string held before.
  EXPECT_EQ(copy.CopyFrom(nullptr), com::S_OK);
  EXPECT_EQ(copy.get(), nullptr);

  SecureBSTR out;
  *out.Receive() = com::SysAllocString(u"secret");
  SecureBSTR moved = std::move(out);
  EXPECT_EQ(moved.view(), u"secret");
  // The caller owns the string after Detach and must free it.
  com::BSTR detached = moved.Detach();
  EXPECT_EQ(moved.get(), nullptr);
  com::SysFreeString(detached);
}

}  // namespace
}  // namespace torven
