/*
 * Checks that a CriticalSection can be entered again by its owner, shuts out other threads until
 * each entry has been left, and asserts when a thread that does not own it leaves. Ownership
 * belongs to a thread, so exclusion is probed from a short-lived second thread.
 */
#include "platform/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace torven::platform {
namespace {

// The owner's own TryEnter would succeed, hence the extra thread. It leaves again itself if it got
// in, so the probe changes nothing, and the join makes its result visible before it is read.
bool TryEnterFromOtherThread(CriticalSection& section) {
  bool entered = false;
  std::thread([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  }).join();
  return entered;
}

// Whether the owner's second entry uses Enter or TryEnter.
class CriticalSectionTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(SecondEntry, CriticalSectionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "TryEnter" : "Enter";
                         });

TEST_P(CriticalSectionTest, OwnerMustLeaveAsOftenAsItEntered) {
  CriticalSection section;
  section.Enter();
  if (GetParam()) {
    ASSERT_TRUE(section.TryEnter());
  } else {
    section.Enter();
  }
  // Two entries are open here, one after the first Leave and none after the second, so only the
  // last probe gets in.
  EXPECT_FALSE(TryEnterFromOtherThread(section));
  section.Leave();
  EXPECT_FALSE(TryEnterFromOtherThread(section)) << "still entered once";
  section.Leave();
  EXPECT_TRUE(TryEnterFromOtherThread(section));
  EXPECT_TRUE(section.TryEnter()) << "free again for its former owner";
  section.Leave();
}

TEST(CriticalSectionDeathTest, LeaveByANonOwnerIsAProgrammingError) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked by assert, which this build leaves out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // threads of earlier tests may still be ending
  CriticalSection section;
  // The section was never entered, so it has no owner. The text is matched against what the dying
  // child process writes to stderr.
  EXPECT_DEATH(section.Leave(), "does not own");
#endif
}

}  // namespace
}  // namespace torven::platform
