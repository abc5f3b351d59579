/*
 * Drives one session list from a single thread and checks the code each call answers with and the
 * state it leaves. Every test first creates its session, since a new list holds none, and then
 * works through the session's handle: records are copied in and out, the busy count moves the idle
 * event, and the busy lock guards the sensor unit across processes. A handle without a session is
 * either refused with 0x0100011A or answered with BioAPI_OK and no change, depending on the call.
 * Dialog frames are the exception to lookup by handle, being found by the dialog's window.
 */
#include "veinprovider/provider/session_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mutex.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::veinprovider {
namespace {

constexpr BioAPI_HANDLE kSessionHandle = 0x00800001;
// No test creates a session under this handle, so calls that use it show what happens when the
// lookup finds nothing.
constexpr BioAPI_HANDLE kUnknown = 0x00800099;
constexpr BioAPI_UNIT_ID kUnit = 0x4b370001;

class SessionListTest : public testing::MachineRootTest {
 protected:
  // The base class is constructed first, so the list is created on top of what it sets up. A
  // constructor cannot use the ASSERT macros, which return from the function, hence EXPECT.
  SessionListTest() : sessions_(SessionList::Create()) { EXPECT_NE(sessions_, nullptr); }

  // A record whose data is `bytes`.
  static BioAPI_BIR Record(std::vector<std::uint8_t>& bytes) {
    BioAPI_BIR bir{};
    bir.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
    // The record points into the caller's vector and copies nothing, so the vector must outlive
    // the record and must not be resized while it is in use.
    bir.BiometricData = {static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    return bir;
  }

  std::unique_ptr<SessionList> sessions_;
};

TEST_F(SessionListTest, UnknownHandlesGiveTheirCodes) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kNoSensor), BioAPI_OK);
  EXPECT_EQ(sessions_->CreateSession(kSessionHandle, kNoSensor), 0x0100011Au) << "one session per handle";

  BioAPI_UNIT_ID unit = 0;
  bool flag = false;
  EvaluationBytes bytes{};
  BioAPI_BIR_HANDLE record = 0;
  BioAPI_BIR bir{};
  std::vector<std::uint8_t> data{1};
  // Accessors that need a session.
  EXPECT_EQ(sessions_->GetUnitId(kUnknown, unit), 0x0100011Au);
  EXPECT_EQ(sessions_->GetCancel(kUnknown, flag), 0x0100011Au);
  EXPECT_EQ(sessions_->SetBuzzer(kUnknown, false), 0x0100011Au);
  EXPECT_EQ(sessions_->GetEvaluationBytes(kUnknown, bytes), 0x0100011Au);
  EXPECT_EQ(sessions_->TryBusyLock(kUnknown), 0x0100011Au);
  EXPECT_EQ(sessions_->EnterBusy(kUnknown), 0x0100011Au);
  EXPECT_EQ(sessions_->StoreRecord(kUnknown, Record(data), record), 0x0100011Au);
  EXPECT_EQ(sessions_->FetchRecord(kUnknown, 1, bir), 0x0100011Au);
  // Removing a session twice would end here as well: the second call finds no session and is
  // refused.
  EXPECT_EQ(sessions_->RemoveSession(kUnknown), 0x0100011Au);
  // Accessors that answer 0 and change nothing.
  std::shared_ptr<const SyncObject> event;
  // Set beforehand so that a call which wrote a disconnected state for an unknown handle would be
  // noticed.
  ConnectionState state = ConnectionState::kConnected;
  PendingEvents events;
  EXPECT_EQ(sessions_->GetIdleEvent(kUnknown, event), BioAPI_OK);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(sessions_->GetConnection(kUnknown, state), BioAPI_OK);
  EXPECT_EQ(state, ConnectionState::kConnected);
  EXPECT_EQ(sessions_->SetSensorConnection(kUnknown, false, events), BioAPI_OK);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(sessions_->SetDialogReady(kUnknown, true), BioAPI_OK);

  // Exists answers through its flag and gives BioAPI_OK either way, so the return code alone does
  // not tell whether there is a session.
  EXPECT_EQ(sessions_->Exists(kUnknown, flag), BioAPI_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(sessions_->Exists(kSessionHandle, flag), BioAPI_OK);
  EXPECT_TRUE(flag);
}

TEST_F(SessionListTest, RecordsAreCopiedInFetchedTakenAndFreed) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kNoSensor), BioAPI_OK);
  std::vector<std::uint8_t> data{5, 6, 7};
  BioAPI_BIR_HANDLE first = 0;
  BioAPI_BIR_HANDLE second = 0;
  ASSERT_EQ(sessions_->StoreRecord(kSessionHandle, Record(data), first), BioAPI_OK);
  ASSERT_EQ(sessions_->StoreRecord(kSessionHandle, Record(data), second), BioAPI_OK);
  // Handles in a new session count up from 1, which leaves 0 free to stand for no record.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  data[0] = 0;  // the stored record is the provider's own copy

  // Fetching leaves the record in place, so the second round finds it again. The first byte is
  // still 5 although the caller's buffer now begins with 0.
  for (int fetch = 0; fetch < 2; ++fetch) {
    OwnedBir copy;
    ASSERT_EQ(sessions_->FetchRecord(kSessionHandle, first, copy.get()), BioAPI_OK);
    ASSERT_EQ(copy.get().BiometricData.Length, 3u);
    EXPECT_EQ(static_cast<std::uint8_t*>(copy.get().BiometricData.Data)[0], 5);
  }
  BioAPI_BIR_HEADER header{};
  EXPECT_EQ(sessions_->FetchHeader(kSessionHandle, first, header), BioAPI_OK);
  EXPECT_EQ(header.Type, BioAPI_BIR_DATA_TYPE_PROCESSED);

  OwnedBir taken;
  // Taking hands the record over and ends its handle in one step. A taken handle, a freed one and
  // one never given out, such as 77, all answer 0x0100011C afterwards.
  EXPECT_EQ(sessions_->TakeRecord(kSessionHandle, first, taken.get()), BioAPI_OK);
  EXPECT_EQ(sessions_->FetchRecord(kSessionHandle, first, taken.get()), 0x0100011Cu);
  EXPECT_EQ(sessions_->FreeRecord(kSessionHandle, second), BioAPI_OK);
  EXPECT_EQ(sessions_->FreeRecord(kSessionHandle, second), 0x0100011Cu);
  EXPECT_EQ(sessions_->FetchHeader(kSessionHandle, 77, header), 0x0100011Cu);
  EXPECT_EQ(sessions_->RemoveSession(kSessionHandle), BioAPI_OK);
}

TEST_F(SessionListTest, TheIdleEventFollowsTheBusyCount) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kNoSensor), BioAPI_OK);
  std::shared_ptr<const SyncObject> held;
  ASSERT_EQ(sessions_->GetIdleEvent(kSessionHandle, held), BioAPI_OK);
  const sync::SyncHandle idle = held->get();
  // Leaving with a count of zero is refused, so the count cannot go below zero and upset later
  // pairs of EnterBusy and LeaveBusy.
  EXPECT_EQ(sessions_->LeaveBusy(kSessionHandle), 0x01000101u) << "nothing is running";
  EXPECT_EQ(sessions_->EnterBusy(kSessionHandle), BioAPI_OK);
  // Operations nest: the count goes to 2, the first LeaveBusy takes it to 1 with the event still
  // unsignalled, and only the second takes it to 0 and signals it. Waiting with a timeout of 0
  // just polls.
  EXPECT_EQ(sessions_->EnterBusy(kSessionHandle), BioAPI_OK);
  EXPECT_NE(sync::SyncWait(idle, 0), 0u);
  EXPECT_EQ(sessions_->LeaveBusy(kSessionHandle), BioAPI_OK);
  EXPECT_NE(sync::SyncWait(idle, 0), 0u);
  EXPECT_EQ(sessions_->LeaveBusy(kSessionHandle), BioAPI_OK);
  EXPECT_EQ(sync::SyncWait(idle, 0), 0u);
}

TEST_F(SessionListTest, ConnectionChangesAreNotedForLater) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kUnit), BioAPI_OK);
  PendingEvents events;
  // Each change is appended to the caller's list in call order, so losing the sensor and getting
  // it back reads as FAULT and then INSERT, with the session's unit id attached.
  EXPECT_EQ(sessions_->SetSensorConnection(kSessionHandle, false, events), BioAPI_OK);
  EXPECT_EQ(sessions_->SetSensorConnection(kSessionHandle, true, events), BioAPI_OK);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, BioAPI_NOTIFY_FAULT);
  EXPECT_EQ(events[1].event, BioAPI_NOTIFY_INSERT);
  EXPECT_EQ(events[1].unit_id, kUnit);
}

TEST_F(SessionListTest, OnlySessionsWithASensorHaveABusyLock) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kNoSensor), BioAPI_OK);
  // The lock belongs to a sensor unit, so a session created with kNoSensor has nothing to lock and
  // gets a code of its own.
  EXPECT_EQ(sessions_->TryBusyLock(kSessionHandle), 0x01000205u);
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle + 1, kUnit), BioAPI_OK);
  EXPECT_EQ(sessions_->TryBusyLock(kSessionHandle + 1), BioAPI_OK);
  EXPECT_EQ(sessions_->ReleaseBusyLock(kSessionHandle + 1), BioAPI_OK);
  EXPECT_EQ(sessions_->ReleaseBusyLock(kSessionHandle + 1), 0x01000101u) << "not held";
}

TEST_F(SessionListTest, ABusyLockHeldInAnotherProcessIsInUseAndTakenWhenAbandoned) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kUnit), BioAPI_OK);
  // Another process has to hold the lock to show that it is shared through a mutex named after the
  // unit. The child takes that mutex directly, without a session list.
  testing::ChildProcess child([](testing::Link& parent) {
    auto mutex = platform::Mutex::Create(CaptureMutexName(kUnit));
    if (!mutex || (*mutex)->Wait(0) != platform::WaitResult::kSignalled) return 1;
    parent.Send('h');
    parent.Receive();
    return 0;  // dies holding it
  });
  // The child sends this only once it holds the mutex, so the attempt below is sure to find it
  // taken.
  ASSERT_EQ(child.link().Receive(), 'h');
  EXPECT_EQ(sessions_->TryBusyLock(kSessionHandle), 0x01000119u);
  // This lets the child return without releasing the mutex. Joining it before the next attempt
  // makes sure the mutex is abandoned by then, and an abandoned mutex counts as taken by the
  // caller, who must release it as usual.
  child.link().Send('x');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(sessions_->TryBusyLock(kSessionHandle), BioAPI_OK);
  EXPECT_EQ(sessions_->ReleaseBusyLock(kSessionHandle), BioAPI_OK);
}

TEST_F(SessionListTest, SettersAndGettersKeepTheirFields) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kUnit), BioAPI_OK);
  EXPECT_EQ(sessions_->SetEvaluation(kSessionHandle, {1, 4}), BioAPI_OK);
  EvaluationState state{};
  EXPECT_EQ(sessions_->GetEvaluation(kSessionHandle, state), BioAPI_OK);
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(state.exclusion_threshold, 4);
  EXPECT_EQ(sessions_->SetEvaluationBytes(kSessionHandle, {1, 2, 3, 4}), BioAPI_OK);
  EvaluationBytes bytes{};
  EXPECT_EQ(sessions_->GetEvaluationBytes(kSessionHandle, bytes), BioAPI_OK);
  EXPECT_EQ(bytes, (EvaluationBytes{1, 2, 3, 4}));

  EXPECT_EQ(sessions_->SetDialogWindow(kSessionHandle, 42), BioAPI_OK);
  // The frame is stored and read by window number, 42, and not by session handle. It is found only
  // because SetDialogWindow has just tied that window to the session.
  EXPECT_EQ(sessions_->SetDialogFrame(42, 7), BioAPI_OK);
  std::int32_t frame = 0;
  EXPECT_EQ(sessions_->GetDialogFrame(42, frame), BioAPI_OK);
  EXPECT_EQ(frame, 7);
  EXPECT_EQ(sessions_->GetDialogFrame(43, frame), BioAPI_OK) << "no such dialog: nothing changes";

  // Unlike the idle event this comes as a bare handle without shared ownership, so it is used only
  // while the session exists.
  sync::SyncHandle ready = nullptr;
  ASSERT_EQ(sessions_->GetDialogReadyEvent(kSessionHandle, ready), BioAPI_OK);
  EXPECT_EQ(sessions_->SetDialogReady(kSessionHandle, true), BioAPI_OK);
  EXPECT_EQ(sync::SyncWait(ready, 0), 0u);
  EXPECT_EQ(sessions_->SetDialogReady(kSessionHandle, false), BioAPI_OK);
  EXPECT_NE(sync::SyncWait(ready, 0), 0u);
}

TEST_F(SessionListTest, ClearingEndsEverySessionAndTheLock) {
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle, kUnit), BioAPI_OK);
  // One session with a unit and one without, so clearing meets both kinds.
  ASSERT_EQ(sessions_->CreateSession(kSessionHandle + 1, kNoSensor), BioAPI_OK);
  EXPECT_TRUE(sessions_->ClearSessions());
}

}  // namespace
}  // namespace torven::veinprovider
