// The framework under concurrent use: detaches, unloads and Terminate that
// meet running calls and events, handlers that unload from inside their
// delivery, overlapping loads and unloads of one provider, and attaches on
// many threads. Every case runs under a deadline, since a deadlock would
// otherwise hang the suite (the framework's own waits have no time-outs).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "bioapi/uuid_text.h"
#include "platform/registry.h"
#include "tests/bioframework/event_listener.h"
#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

// Catches a deadlock with a message before ctest's own limit (120 s) ends the
// program; a loaded machine under the sanitizers needs far more than 30 s.
constexpr auto kDeadline = std::chrono::seconds(100);

// Short real pauses that give another thread the chance to reach a wait;
// the tests pass without them too, only less sharply.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

class FrameworkConcurrencyTest : public FrameworkTest {
 protected:
  BioAPI_RETURN Capture(BioAPI_HANDLE handle) {
    BioAPI_BIR_HANDLE captured = 0;
    return BioAPI_Capture(handle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr);
  }
  // Names one sensor unit in the attach, so the result shows whether the framework has that unit
  // on record. The new handle is not handed back; the fixture's final Terminate is left to close
  // it.
  BioAPI_RETURN AttachUnit(BioAPI_UNIT_ID unit) {
    const BioAPI_UNIT_LIST_ELEMENT units[] = {{BioAPI_CATEGORY_SENSOR, unit}};
    BioAPI_HANDLE handle = 0;
    return BioAPI_BSPAttach(uuid_.get(), BioAPI_VERSION_2_0, units, 1, &handle);
  }

  TestUuid uuid_{1};
};

// Guards against a cycle: the detach waits for the capture, and the capture, before it returns,
// delivers an insert to the framework. If the detach kept a lock that the insert needs, neither
// could go on and the deadline would strike.
TEST_F(FrameworkConcurrencyTest, AnInsertDuringACallDoesNotBlockADetachWaitingForIt) {
  const BioAPI_HANDLE handle = AttachFake(uuid_);
  FinishesWithin(kDeadline, [&] {
    // Armed before the thread starts, or the capture could run through unheld. The second argument
    // is the unit the capture inserts once released, which the last check attaches to.
    fake().BlockNext(FakeEntry::kCapture, 0x77);
    std::thread capture([&] { EXPECT_EQ(Capture(handle), BioAPI_OK); });
    ASSERT_TRUE(fake().WaitUntilBlocked());
    std::thread detach([&] { EXPECT_EQ(BioAPI_BSPDetach(handle), BioAPI_OK); });
    // Once the attachment is unlinked, detach waits for the capture.
    while (BioAPI_Cancel(handle) != BioAPIERR_INVALID_BSP_HANDLE) std::this_thread::yield();
    Pause();
    fake().Release();  // the capture now raises an insert on its own thread
    capture.join();
    detach.join();
  });
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 1);
  EXPECT_EQ(AttachUnit(0x77), BioAPI_OK) << "the unit inserted during the capture was recorded";
}

// Terminate must let the running capture finish before it unloads the provider, yet leave that
// capture's insert a way through. The polling Cancel marks the moment: it answers "not
// initialized" only once Terminate has begun, so the checks after it see Terminate waiting.
TEST_F(FrameworkConcurrencyTest, AnInsertDuringACallDoesNotBlockTerminateWaitingForIt) {
  const BioAPI_HANDLE handle = AttachFake(uuid_);
  FinishesWithin(kDeadline, [&] {
    fake().BlockNext(FakeEntry::kCapture, 0x77);
    std::thread capture([&] { EXPECT_EQ(Capture(handle), BioAPI_OK); });
    ASSERT_TRUE(fake().WaitUntilBlocked());
    std::thread terminate([&] { EXPECT_EQ(BioAPI_Terminate(), BioAPI_OK); });
    while (BioAPI_Cancel(handle) != BioAPIERR_FRAMEWORK_NOT_INITIALIZED) std::this_thread::yield();
    Pause();
    EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 0) << "Terminate waits for the running capture";
    fake().Release();
    capture.join();
    terminate.join();
  });
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPDetach), 1);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
  const auto lifecycle = fake().Lifecycle();
  EXPECT_EQ(lifecycle.back(), "-BSPUnload");
}

TEST_F(FrameworkConcurrencyTest, CallsOnOneAttachmentRunSideBySide) {
  const BioAPI_HANDLE handle = AttachFake(uuid_);
  FinishesWithin(kDeadline, [&] {
    fake().BlockNext(FakeEntry::kCapture);
    std::thread capture([&] { EXPECT_EQ(Capture(handle), BioAPI_OK); });
    ASSERT_TRUE(fake().WaitUntilBlocked());
    // Runs on this thread while the capture is held. If calls on one handle were serialised, it
    // would wait for a capture that only the Release below can end.
    EXPECT_EQ(BioAPI_Cancel(handle), BioAPI_OK) << "a cancel gets through while the capture runs";
    fake().Release();
    capture.join();
  });
}

TEST_F(FrameworkConcurrencyTest, AHandlerMayUnloadTheProviderItIsToldAbout) {
  EventLog log;
  Listener first{&log}, second{&log};
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  RegisterFake(uuid_);
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &first), BioAPI_OK);
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &second), BioAPI_OK);
  // The newest handler hears first and unloads both registrations.
  second.on_event = [&](BioAPI_EVENT) {
    EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &second), BioAPI_OK);
    // Drops the last registration, so the provider itself is unloaded while its event is still
    // being delivered. Waiting here for running deliveries to end would mean waiting for this very
    // handler.
    EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &first), BioAPI_OK);
  };
  FinishesWithin(kDeadline, [&] { EXPECT_EQ(fake().RaiseEvent(2, BioAPI_NOTIFY_INSERT), BioAPI_OK); });
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
  EXPECT_EQ(log.Events().size(), 2u) << "the delivery that had started reaches both";
}

// The fake reports unit 4 from inside its load, so the handler runs before the outer BSPLoad has
// returned. An unload then finds no finished load and fails at once, while a further load with
// another context succeeds; had either waited for the load to end, the load would be waiting on
// itself.
TEST_F(FrameworkConcurrencyTest, AHandlerCalledWhileTheProviderLoadsDoesNotWaitForItself) {
  EventLog log;
  Listener loading{&log}, late{&log};
  loading.on_event = [&](BioAPI_EVENT) {
    EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &loading), BioAPIERR_BSP_NOT_LOADED) << "not yet";
    EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &late), BioAPI_OK);
  };
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  RegisterFake(uuid_);
  fake().SetUnitsInsertedAtLoad({4});
  FinishesWithin(kDeadline, [&] { EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &loading), BioAPI_OK); });
  // The handler's expectations hold only during the load; from here on its unload would succeed,
  // so it must not run them again.
  loading.on_event = nullptr;
  EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &late), BioAPI_OK);
  EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &loading), BioAPI_OK);
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 1);
}

TEST_F(FrameworkConcurrencyTest, ASecondLoaderWaitsForTheFirstLoadsOutcome) {
  for (const BioAPI_RETURN outcome : {BioAPI_OK, BioAPI_RETURN{0x01000101}}) {
    SCOPED_TRACE(outcome == BioAPI_OK ? "the first load succeeds" : "the first load fails");
    // Starts the counts afresh; otherwise the failing round would add its 2 loads to the 1 of the
    // first round and the check would find 3.
    fake().Reset();
    ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
    RegisterFake(uuid_);
    int first_context = 0, second_context = 0;
    FinishesWithin(kDeadline, [&] {
      fake().SetResult(FakeEntry::kBSPLoad, outcome);
      fake().BlockNext(FakeEntry::kBSPLoad);
      std::thread first([&] { EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, &first_context), outcome); });
      ASSERT_TRUE(fake().WaitUntilBlocked());
      std::atomic<bool> second_done = false;
      std::thread second([&] {
        EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, &second_context), outcome);
        second_done = true;
      });
      Pause();
      // The pause only gives the second loader time to answer too early; if it has not run yet,
      // the check still passes, so slowness causes no false failure.
      EXPECT_FALSE(second_done) << "must not answer while the first BioSPI_BSPLoad may still fail";
      fake().Release();
      first.join();
      second.join();
    });
    if (outcome == BioAPI_OK) {
      EXPECT_EQ(fake().Calls(FakeEntry::kBSPLoad), 1);
      EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), nullptr, &first_context), BioAPI_OK);
      EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), nullptr, &second_context), BioAPI_OK);
    } else {
      EXPECT_EQ(fake().Calls(FakeEntry::kBSPLoad), 2) << "the second loader tried again itself";
    }
    EXPECT_EQ(BioAPI_Terminate(), BioAPI_OK);
  }
}

TEST_F(FrameworkConcurrencyTest, ANewLoadWaitsUntilTheOldUnloadIsOver) {
  LoadFake(uuid_);
  FinishesWithin(kDeadline, [&] {
    fake().BlockNext(FakeEntry::kBSPUnload);
    std::thread unload([&] { EXPECT_EQ(BioAPI_BSPUnload(uuid_.get(), nullptr, nullptr), BioAPI_OK); });
    ASSERT_TRUE(fake().WaitUntilBlocked());
    std::thread load([&] { EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, nullptr), BioAPI_OK); });
    Pause();
    fake().Release();
    unload.join();
    load.join();
  });
  // A plus marks entry and a minus the return, so an overlap would show as a "+BSPLoad" between
  // "+BSPUnload" and "-BSPUnload".
  const std::vector<std::string> expected = {"+BSPLoad", "-BSPLoad", "+BSPUnload", "-BSPUnload", "+BSPLoad",
                                             "-BSPLoad"};
  EXPECT_EQ(fake().Lifecycle(), expected);
  BioAPI_HANDLE handle = 0;
  EXPECT_EQ(BioAPI_BSPAttach(uuid_.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK)
      << "the new load stands";
}

TEST_F(FrameworkConcurrencyTest, TerminateWaitsForDeliveryThreads) {
  EventLog log;
  Listener slow{&log};
  std::mutex gate;  // closed while the handler must wait
  std::atomic<bool> inside = false;
  slow.on_event = [&](BioAPI_EVENT) {
    // Set before the lock is tried, as the handler cannot get past the gate to report that it was
    // entered.
    inside = true;
    std::lock_guard wait(gate);
  };
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  RegisterFake(uuid_);
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &slow), BioAPI_OK);
  FinishesWithin(kDeadline, [&] {
    // Closed before the event is raised, so the handler is sure to stop. RaiseEvent returns all
    // the same, because delivery of this event runs on another thread.
    std::unique_lock closed(gate);
    ASSERT_EQ(fake().RaiseEvent(1, BioAPI_NOTIFY_FAULT), BioAPI_OK);
    while (!inside) std::this_thread::yield();  // the delivery thread is inside the handler now
    std::atomic<bool> terminated = false;
    std::thread terminate([&] {
      EXPECT_EQ(BioAPI_Terminate(), BioAPI_OK);
      terminated = true;
    });
    Pause();
    EXPECT_FALSE(terminated);
    // Must come before the join: Terminate waits for the handler, and the handler waits for the
    // gate.
    closed.unlock();
    terminate.join();
    EXPECT_TRUE(terminated);
  });
  EXPECT_EQ(log.Events().size(), 1u);
}

TEST_F(FrameworkConcurrencyTest, ConcurrentAttachesGetDistinctHandles) {
  const TestUuid other(2);
  LoadFake(uuid_);
  RegisterFake(other);
  ASSERT_EQ(BioAPI_BSPLoad(other.get(), nullptr, nullptr), BioAPI_OK);
  constexpr int kThreads = 8;
  constexpr int kAttaches = 50;
  // One inner list for each thread, sized before any thread starts, so each thread appends to its
  // own list without a lock.
  std::vector<std::vector<BioAPI_HANDLE>> handles(kThreads);
  FinishesWithin(kDeadline, [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const TestUuid& target = t % 2 == 0 ? uuid_ : other;
        for (int i = 0; i < kAttaches; ++i) {
          BioAPI_HANDLE handle = 0;
          EXPECT_EQ(BioAPI_BSPAttach(target.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
          handles[t].push_back(handle);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  });
  std::set<BioAPI_HANDLE> distinct;
  for (const auto& list : handles) distinct.insert(list.begin(), list.end());
  // A repeated handle would collapse in the set, so 8 * 50 attaches must leave 400 entries.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kAttaches));
}

TEST_F(FrameworkConcurrencyTest, EnumerationNeverHandsOutPhantomEntries) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  for (std::uint16_t n = 1; n <= 6; ++n) RegisterFake(TestUuid(n));
  std::atomic<bool> stop = false;
  // Another program rewriting registrations without the framework's mutex.
  std::thread rewriter([&] {
    using platform::registry::Access;
    using platform::registry::Hive;
    using platform::registry::Key;
    auto list = Key::Open(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI\\BSP", Access::kAll);
    for (int round = 0; !stop; ++round) {
      // Cycles through the six registered numbers: rounds 0 to 5 take 1 to 6, and round 6 starts
      // again at 1. Each victim is registered again before the next is deleted, so the list stays
      // nearly full while it changes.
      const TestUuid victim(static_cast<std::uint16_t>(1 + round % 6));
      (void)list->DeleteKey(bioapi::UuidToText(victim.bytes));
      RegisterFake(victim);
    }
  });
  FinishesWithin(kDeadline, [&] {
    for (int i = 0; i < 50; ++i) {
      BioAPI_BSP_SCHEMA* array = nullptr;
      std::uint32_t count = 0;
      const BioAPI_RETURN result = BioAPI_EnumBSPs(&array, &count);
      // Registrations that change underfoot may make the enumeration fail, but then it must report
      // zero entries, which leaves nothing here to free.
      if (result != BioAPI_OK) {
        EXPECT_EQ(result, BioAPIERR_INTERNAL_ERROR);
        EXPECT_EQ(count, 0u);
        continue;
      }
      for (std::uint32_t k = 0; k < count; ++k) {
        // A nil UUID would betray a slot that was counted but never filled, such as one for a key
        // deleted during the enumeration.
        EXPECT_FALSE(bioapi::IsNilUuid(array[k].BSPUuid)) << "entry " << k << " of " << count;
        BioAPI_Free(array[k].Path);
        BioAPI_Free(array[k].BSPSupportedFormats);
      }
      BioAPI_Free(array);
    }
  });
  stop = true;
  rewriter.join();
}

}  // namespace
}  // namespace torven::testing
