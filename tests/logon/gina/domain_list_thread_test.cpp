// The domain list's refill thread against the dialog that owns it.
#include <gtest/gtest.h>

#include <thread>

#include "logon/gina/domain_list.h"
#include "platform/clock.h"
#include "tests/logon/gina/domain_list_fixture.h"

namespace torven::gina {
namespace {

TEST_F(DomainListTest, AnUnreachableControllerShowsTheCacheUntilTheThreadReadsTheTrustsKeepingTheSelection) {
  JoinDomain();
  platform::FakeClock clock;
  // The start-up fill and the thread's first try fail; its second succeeds.
  platform::FailDomainTrustsForTesting(2, platform::kErrorNoSuchDomain);
  // Uses up the first of the two failures set above; the thread's first try meets the second.
  ASSERT_FALSE(FillDomainListFromTrusts(box, lists));
  ASSERT_TRUE(FillDomainListFromCache(box, lists));
  EXPECT_EQ(box.Texts(), (std::vector<std::u16string>{kComputerEntry, u"WEST", u"CORP"}));
  // CORP is row 2 here but row 1 once the trusts are listed, so the selection has to be carried
  // over by name and not by row.
  box.selected = 2;  // CORP

  DomainListThread thread;
  ASSERT_TRUE(thread.Start(box, 2000, lists));
  // The thread waits on the fake clock, so each turn moves it one whole interval. The box has no
  // lock and is therefore read only after the thread has ended.
  while (!thread.Ended()) {
    clock.Advance(2000);
    std::this_thread::yield();
  }
  thread.StopDomainListThread();
  EXPECT_EQ(box.Texts(), (std::vector<std::u16string>{kComputerEntry, u"CORP", u"EAST", u"WEST"}));
  EXPECT_EQ(GetSelectedDomain(box), u"CORP");
}

TEST_F(DomainListTest, ARefilledListWhoseSelectionWentSelectsTheComputer) {
  JoinDomain();
  platform::FakeClock clock;
  box.Add(u"GONE", 1);
  // Row 0 is GONE, which is not among the trusts. After the refill row 0 is the computer, so the
  // text is checked as well as the number.
  box.selected = 0;
  DomainListThread thread;
  ASSERT_TRUE(thread.Start(box, 2000, lists));
  while (!thread.Ended()) {
    clock.Advance(2000);
    std::this_thread::yield();
  }
  EXPECT_EQ(box.selected, 0);
  EXPECT_EQ(box.entries[0].text, kComputerEntry);
}

TEST_F(DomainListTest, ClosingWhileTheThreadWaitsWakesItAtOnce) {
  JoinDomain();
  platform::FakeClock clock;  // never advanced: the interval never passes
  DomainListThread thread;
  ASSERT_TRUE(thread.Start(box, 2000, lists));
  thread.StopDomainListThread();
  EXPECT_FALSE(thread.Running());
  // No reset means the stop ended the wait without a refill.
  EXPECT_EQ(box.resets, 0);
}

}  // namespace
}  // namespace torven::gina
