/*
 * Exercises the per-thread last error code and the lookup from code to English text. The lookup is
 * checked on exact sentences, on a list of named codes that must have some text, and on numbers
 * that must give an empty one.
 */
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <thread>

namespace torven::platform {
namespace {

TEST(LastErrorTest, EachThreadHasItsOwn) {
  SetLastWin32Error(kErrorAccessDenied);
  // Both start values differ from what is expected later, so a thread body that stored nothing
  // would fail the checks.
  Win32Error seen_by_new_thread = 1;
  Win32Error set_by_new_thread = 0;
  std::thread other([&] {
    seen_by_new_thread = LastWin32Error();
    SetLastWin32Error(kErrorInvalidParameter);
    set_by_new_thread = LastWin32Error();
  });
  // The join makes the other thread's writes to the two locals visible here; only then may they be
  // read.
  other.join();
  EXPECT_EQ(seen_by_new_thread, kSuccess);
  EXPECT_EQ(set_by_new_thread, kErrorInvalidParameter);
  EXPECT_EQ(LastWin32Error(), kErrorAccessDenied);
}

TEST(Win32ErrorTextTest, KnownNumbersHaveTheirEnglishText) {
  struct Case {
    Win32Error code;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "The operation completed successfully."},
      {2, "The system cannot find the file specified."},
      {5, "Access is denied."},
      {87, "The parameter is incorrect."},
      {126, "The specified module could not be found."},
      {259, "No more data is available."},
      {1460, "This operation returned because the timeout period expired."},
  };
  for (const Case& c : cases) EXPECT_EQ(Win32ErrorText(c.code), c.text) << c.code;
}

TEST(Win32ErrorTextTest, EveryNumberTheLayerReportsHasText) {
  for (Win32Error code : {kSuccess, kErrorFileNotFound, kErrorPathNotFound, kErrorAccessDenied, kErrorInvalidHandle,
                          kErrorNotEnoughMemory, kErrorInvalidData, kErrorNotSupported, kErrorInvalidParameter,
                          kErrorInsufficientBuffer, kErrorModNotFound, kErrorProcNotFound, kErrorAlreadyExists,
                          kErrorMoreData, kErrorNoMoreItems, kErrorNotOwner, kErrorKeyDeleted, kErrorBadFormat,
                          kErrorTimeout, kErrorInternal}) {
    EXPECT_FALSE(Win32ErrorText(code).empty()) << code;
  }
}

TEST(Win32ErrorTextTest, UnknownNumbersHaveNone) {
  // 0x80070005 ends in 5, which does have a text, so the lookup must compare the whole number and
  // not just its low 16 bits.
  for (Win32Error code : {7u, 9999u, 0x80070005u, 0xFFFFFFFFu}) EXPECT_TRUE(Win32ErrorText(code).empty()) << code;
}

}  // namespace
}  // namespace torven::platform
