// The session list from many threads at once (also run under
// ThreadSanitizer): sessions made and ended while others store, fetch and
// free records and count themselves busy, and a waiter on another thread
// woken by the last operation's end, as a cancel is.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/machine_root_fixture.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {
namespace {

// Every test gets a fresh fixture, and so a fresh list, which all threads of that test share.
class SessionListConcurrencyTest : public torven::testing::MachineRootTest {
 protected:
  std::unique_ptr<SessionList> sessions_ = SessionList::Create();
};

TEST_F(SessionListConcurrencyTest, SessionsComeAndGoWhileOthersWork) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Handles run from 0x00800000 to 0x00800005, one per thread, so CreateSession never meets
      // another thread's session and the threads contend for the list alone.
      const BioAPI_HANDLE handle = 0x00800000u + static_cast<BioAPI_HANDLE>(t);
      // The bytes carry the thread's number, so a record mixed up between sessions shows in the
      // first byte fetched.
      std::vector<std::uint8_t> data(64, static_cast<std::uint8_t>(t));
      BioAPI_BIR bir{};
      bir.BiometricData = {64, data.data()};
      for (int round = 0; round < kRounds; ++round) {
        PendingEvents events;
        BioAPI_BIR_HANDLE record = 0;
        OwnedBir copy;
        // The chain stops at the first call that fails and counts the round once. A round that
        // stops early can leave its session behind, and then the next CreateSession for that
        // handle fails too.
        const bool ok = sessions_->CreateSession(handle, kNoSensor) == BioAPI_OK &&
                        sessions_->EnterBusy(handle) == BioAPI_OK &&
                        sessions_->StoreRecord(handle, bir, record) == BioAPI_OK &&
                        sessions_->FetchRecord(handle, record, copy.get()) == BioAPI_OK &&
                        static_cast<std::uint8_t*>(copy.get().BiometricData.Data)[0] == t &&
                        sessions_->SetSensorConnection(handle, round % 2 == 0, events) == BioAPI_OK &&
                        sessions_->LeaveBusy(handle) == BioAPI_OK && sessions_->RemoveSession(handle) == BioAPI_OK;
        if (!ok) ++failures;
      }
    });
  }
  // The threads use failures by reference, so they must end before it is read or goes out of
  // scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(SessionListConcurrencyTest, AWaiterForTheIdleEventWakesWhenTheLastOperationEnds) {
  constexpr BioAPI_HANDLE kHandle = 0x00800001;
  ASSERT_EQ(sessions_->CreateSession(kHandle, kNoSensor), BioAPI_OK);
  // The session must be busy before the waiter starts: the idle event stays unsignalled while an
  // operation runs, so woke cannot turn true before LeaveBusy.
  ASSERT_EQ(sessions_->EnterBusy(kHandle), BioAPI_OK);
  std::shared_ptr<const SyncObject> held;
  ASSERT_EQ(sessions_->GetIdleEvent(kHandle, held), BioAPI_OK);
  // The waiter uses the bare handle; held keeps the event behind it alive until the test ends.
  const sync::SyncHandle idle = held->get();
  std::atomic<bool> woke{false};
  std::thread canceller([&] {
    EXPECT_EQ(sessions_->SetCancel(kHandle, true), BioAPI_OK);
    EXPECT_EQ(sync::SyncWait(idle, 0xFFFFFFFF), 0u);
    woke = true;
  });
  // The operation sees the flag at its next check and ends.
  bool cancelled = false;
  while (!cancelled) ASSERT_EQ(sessions_->GetCancel(kHandle, cancelled), BioAPI_OK);
  // The cancel flag is visible by now, but the busy count is still one, so the waiter cannot have
  // passed.
  EXPECT_FALSE(woke.load());
  ASSERT_EQ(sessions_->LeaveBusy(kHandle), BioAPI_OK);
  canceller.join();
  EXPECT_TRUE(woke.load());
}

TEST_F(SessionListConcurrencyTest, ACancellerWaitingWhileTheSessionIsDetachedWakesSafely) {
  constexpr BioAPI_HANDLE kHandle = 0x00800001;
  ASSERT_EQ(sessions_->CreateSession(kHandle, kNoSensor), BioAPI_OK);
  ASSERT_EQ(sessions_->EnterBusy(kHandle), BioAPI_OK);
  std::shared_ptr<const SyncObject> idle;
  ASSERT_EQ(sessions_->GetIdleEvent(kHandle, idle), BioAPI_OK);
  std::thread canceller([&] { EXPECT_EQ(sync::SyncWait(idle->get(), 0xFFFFFFFF), 0u); });
  // No LeaveBusy follows, so removing the busy session must itself signal the event or the waiter
  // would never return. It does not matter whether the thread reaches its wait before or after
  // this call, since the event stays signalled.
  ASSERT_EQ(sessions_->RemoveSession(kHandle), BioAPI_OK);
  canceller.join();
  EXPECT_EQ(sync::SyncWait(idle->get(), 0), 0u) << "the event outlived its session";
}

}  // namespace
}  // namespace torven::veinprovider
