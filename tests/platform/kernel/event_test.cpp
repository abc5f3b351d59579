/*
 * Drives events through short scripts of Set, Reset and zero waits, with the expected outcomes
 * written into the script. The scripts run once on an unnamed event and once through a second
 * handle to a named one, so both must obey the same rules. Further cases let threads wait on one
 * event to see how many a Set lets go, and check what an opener inherits and when a name ends.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

// A failure is recorded but does not stop the test: the caller gets null and must assert the
// pointer before using it.
std::unique_ptr<Event> MakeEvent(EventReset reset, bool initially_set, std::string_view name = {}) {
  Result<std::unique_ptr<Event>> event = Event::Create(reset, initially_set, name);
  EXPECT_TRUE(event.ok()) << "error " << event.error();
  return event.ok() ? std::move(event).value() : nullptr;
}

// A script of steps on one event: 's' Set, 'r' Reset, 'S' a zero wait that
// must succeed, 'T' a zero wait that must time out.
struct EventScript {
  const char* label;
  EventReset reset;
  bool initially_set;
  std::string steps;
};

// Tests are listed by their label.
void PrintTo(const EventScript& c, std::ostream* out) { *out << c.label; }

class EventScriptTest : public torven::testing::MachineRootTest,
                        public ::testing::WithParamInterface<EventScript> {
 protected:
  void Run(Event& event) {
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
      switch (const char step = GetParam().steps[i]) {
        case 's': event.Set(); break;
        case 'r': event.Reset(); break;
        default:
          EXPECT_EQ(event.Wait(0), step == 'S' ? WaitResult::kSignalled : WaitResult::kTimeout) << "step " << i;
      }
    }
  }
};

// In "TsSTsST" the first wait finds the event clear, the Set lets one wait through, and the next
// times out because that wait used the signal up. In "sssST" three Sets leave a single signal, so
// only one of the two waits succeeds.
INSTANTIATE_TEST_SUITE_P(
    Scripts, EventScriptTest,
    ::testing::Values(EventScript{"ManualStaysSetUntilReset", EventReset::kManual, false, "TsSSSrT"},
                      EventScript{"ManualInitiallySet", EventReset::kManual, true, "SSrTsS"},
                      EventScript{"AutoReleasesOneWaitPerSet", EventReset::kAuto, false, "TsSTsST"},
                      EventScript{"AutoInitiallySet", EventReset::kAuto, true, "ST"},
                      EventScript{"AutoDoesNotCountSets", EventReset::kAuto, false, "sssST"},
                      EventScript{"ResetUndoesAnUnclaimedSet", EventReset::kAuto, false, "srTrT"}),
    [](const ::testing::TestParamInfo<EventScript>& info) { return info.param.label; });

TEST_P(EventScriptTest, Unnamed) {
  auto event = MakeEvent(GetParam().reset, GetParam().initially_set);
  ASSERT_TRUE(event);
  Run(*event);
}

TEST_P(EventScriptTest, NamedThroughASecondHandle) {
  auto creator = MakeEvent(GetParam().reset, GetParam().initially_set, "TrvCaptureDone");
  // Asks for a clear manual-reset event whatever the script needs. The auto-reset scripts and the
  // initially set ones can therefore pass only if the creator's kind and state win.
  auto opener = MakeEvent(EventReset::kManual, false, "TrvCaptureDone");
  ASSERT_TRUE(creator && opener);
  EXPECT_FALSE(creator->OpenedExisting());
  EXPECT_TRUE(opener->OpenedExisting());
  Run(*opener);
}

// The wait result travels out as the thread's exit code. The event is captured by reference, so it
// must outlive the waiter.
std::unique_ptr<Thread> StartWaiter(Event& event) {
  return Thread::Start([&event] { return static_cast<std::uint32_t>(event.Wait(kInfinite)); }).value();
}

TEST(EventWaitersTest, ManualResetReleasesEveryWaiter) {
  auto event = MakeEvent(EventReset::kManual, false);
  ASSERT_TRUE(event);
  auto first = StartWaiter(*event);
  auto second = StartWaiter(*event);
  // No pause is needed first: the event stays set, so a waiter that arrives late passes as well.
  event->Set();
  for (Thread* waiter : {first.get(), second.get()}) {
    ASSERT_EQ(waiter->Wait(kInfinite), WaitResult::kSignalled);
    EXPECT_EQ(waiter->ExitCode(), static_cast<std::uint32_t>(WaitResult::kSignalled));
  }
  EXPECT_EQ(event->Wait(0), WaitResult::kSignalled);
}

TEST(EventWaitersTest, AutoResetReleasesOneWaiterPerSet) {
  auto event = MakeEvent(EventReset::kAuto, false);
  ASSERT_TRUE(event);
  auto first = StartWaiter(*event);
  auto second = StartWaiter(*event);
  // Both must be asleep on the event before the Set to test the release of one.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // Either waiter may be the one to wake, so the checks below look at both and require that they
  // differ.
  event->Set();
  while (!first->HasEnded() && !second->HasEnded()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a second release would show by now
  EXPECT_NE(first->HasEnded(), second->HasEnded()) << "exactly one waiter is released";
  EXPECT_EQ(event->Wait(0), WaitResult::kTimeout) << "the released waiter consumed the Set";

  // Frees whichever waiter is left; the wait on the one that already ended returns at once.
  event->Set();
  EXPECT_EQ(first->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_EQ(second->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_EQ(event->Wait(0), WaitResult::kTimeout);
}

class NamedEventTest : public torven::testing::MachineRootTest {};

TEST_F(NamedEventTest, OpeningKeepsTheKindAndStateOfTheOpenEvent) {
  auto creator = MakeEvent(EventReset::kAuto, false, "Global\\TrvReady");
  auto opener = MakeEvent(EventReset::kManual, true, "Global\\TrvReady");
  ASSERT_TRUE(creator && opener);
  EXPECT_EQ(opener->Wait(0), WaitResult::kTimeout) << "the opener's initial state is ignored";
  creator->Set();
  EXPECT_EQ(opener->Wait(0), WaitResult::kSignalled);
  // Had the opener turned the event into a manual-reset one, its successful wait would have left
  // it set and this wait would succeed.
  EXPECT_EQ(creator->Wait(0), WaitResult::kTimeout) << "still auto-reset";
}

TEST_F(NamedEventTest, NamedEventEndsWithItsLastHandle) {
  auto first = MakeEvent(EventReset::kManual, true, "TrvReady");
  ASSERT_TRUE(first);
  // Closes the only handle while the event is set, so any state that survived would show up in the
  // zero wait below.
  first.reset();
  auto again = MakeEvent(EventReset::kManual, false, "TrvReady");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->OpenedExisting());
  EXPECT_EQ(again->Wait(0), WaitResult::kTimeout);
}

}  // namespace
}  // namespace torven::platform
