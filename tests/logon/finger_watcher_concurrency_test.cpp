// The finger watcher's threads against a device adapter that blocks until
// the test gives a finger, a cancel, S_FALSE or a failure. Time runs on the
// fake clock; every wait here ends on an event of the watcher itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "logon/common/finger_watcher/finger_watcher.h"
#include "logon/common/module_resources.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/modalhub/device_adapter_double.h"

namespace torven {
namespace {

using testing::DeviceAdapterDouble;

// A module's watcher as the tile provider's behaves: a finger is counted,
// suspend stops watching, failures become warnings 801 and 802.
class RecordingWatcher : public CFingerWatcher {
 public:
  // Shutdown has to run here and not be left to the base class: the watcher's threads call the
  // overrides below and use mutex_ and changed_, which are gone once this destructor is done.
  ~RecordingWatcher() override { Shutdown(); }

  // Blocks until `count` of `what` happened.
  void Await(const int& what, int count) {
    // The counter comes in by reference so that the predicate reads it afresh under the lock at
    // each wake-up. The test is >=, so an event that came before the call also ends the wait.
    // There is no timeout: an event that never comes hangs the test.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return what >= count; });
  }
  int Count(const int& what) {
    const std::lock_guard lock(mutex_);
    return what;
  }

  int fingers = 0;
  int suspends = 0;
  int resumes = 0;
  int failures = 0;

 protected:
  com::HRESULT OnFingerDetected() override { return Bump(fingers); }
  void OnSuspend() override {
    // The watch is stopped before the count goes up, so a test released by Await(suspends) already
    // finds the state idle.
    StopWatching();
    Bump(suspends);
  }
  void OnResume() override { Bump(resumes); }
  void OnWatchFailure(bool is_error, const std::u16string& text) override {
    // The event is written before the count goes up, so a test that has awaited the failure can
    // read the log at once.
    ReportWatchFailure(is_error, text, 801, 802);
    Bump(failures);
  }

 private:
  com::HRESULT Bump(int& what) {
    {
      // The lock ends with the inner block, before the notify, so a woken test does not run
      // straight into a mutex that is still held.
      const std::lock_guard lock(mutex_);
      ++what;
    }
    changed_.notify_all();
    return com::S_OK;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

class FingerWatcherTest : public testing::LogonServersTest {
 protected:
  void SetUp() override {
    LogonServersTest::SetUp();
    // made_ keeps the double alive. adapter_ points at the same object and is used only to script
    // it and to count its waits.
    made_ = DeviceAdapterDouble::Make(&adapter_);
    ASSERT_TRUE(made_);
    platform::ui::WindowSpec spec;
    // The watch depends on this window being in front, as the foreground test below shows, so it
    // is created and brought forward before the watcher starts.
    spec.class_name = u"LogonUI";
    auto window = platform::ui::CreateWindow(spec);
    ASSERT_TRUE(window.ok());
    logon_ui_ = platform::ui::OwnedWindow(*window);
    platform::ui::SetForegroundWindow(*window);
    watcher_ = std::make_unique<RecordingWatcher>();
    // Whenever the watcher asks for an adapter it gets the same double, so outcomes and wait
    // counts carry over from one watch to the next.
    watcher_->create_adapter = [this](com::ComPtr<modalhub::IMHubDeviceAdapter>* out) {
      *out = made_;
      return com::S_OK;
    };
    watcher_->SetEventSource(u"Torven CredProv");
    ASSERT_EQ(watcher_->Start(), com::S_OK);
    ASSERT_NE(watcher_->window(), 0u);
  }
  void TearDown() override {
    // The watcher goes first, so that its threads have ended before the base fixture takes its
    // servers down.
    watcher_.reset();
    LogonServersTest::TearDown();
  }

  static std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    if (auto events = platform::ReadEvents("Torven CredProv")) {
      for (const auto& event : *events) texts.push_back(event.strings.at(0));
    }
    return texts;
  }
  static std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

  platform::FakeClock clock_;
  com::ComPtr<modalhub::IMHubDeviceAdapter> made_;
  DeviceAdapterDouble* adapter_ = nullptr;
  platform::ui::OwnedWindow logon_ui_;
  std::unique_ptr<RecordingWatcher> watcher_;
};

TEST_F(FingerWatcherTest, FingerAlreadyThereDoesNotStrandTheStartingCaller) {
  // The outcome is queued before the watch begins, so the wait may be over before StartWatching
  // returns. The caller must still get S_OK and not wait for a watching state that has already
  // passed.
  adapter_->GiveWaitOutcome(com::S_OK);
  EXPECT_EQ(watcher_->StartWatching(true), com::S_OK);
  watcher_->Await(watcher_->fingers, 1);
  EXPECT_EQ(watcher_->StopWatching(), com::S_OK);
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kIdle);
  EXPECT_EQ(adapter_->waits(), 1);
  // A second finger needs a second request.
  adapter_->GiveWaitOutcome(com::S_OK);
  watcher_->StartWatching(true);
  watcher_->Await(watcher_->fingers, 2);
  EXPECT_EQ(adapter_->waits(), 2);
}

TEST_F(FingerWatcherTest, StopCancelsTheRunningWaitAndStartWhileWatchingDoesNothing) {
  watcher_->StartWatching(true);
  // Only once the adapter is really blocked does the second start meet a running watch. One wait
  // in total shows that it added none, and zero fingers that the cancel was not taken for a
  // finger.
  adapter_->AwaitWait(1);
  watcher_->StartWatching(true);
  EXPECT_EQ(watcher_->StopWatching(), com::S_OK);
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kIdle);
  EXPECT_EQ(adapter_->waits(), 1);
  EXPECT_EQ(watcher_->Count(watcher_->fingers), 0);
  EXPECT_EQ(watcher_->StopWatching(), com::S_OK);  // idle: at once
}

TEST_F(FingerWatcherTest, CaptureErrorWarnsAndWaitsOnFailureWarnsAndStops) {
  watcher_->StartWatching(true);
  adapter_->AwaitWait(1);
  // S_FALSE is a failed capture, not a failed watch: it warns and the watcher goes back to
  // waiting, hence the second wait. E_FAIL warns and ends the watch, which makes two failures in
  // all.
  adapter_->GiveWaitOutcome(com::S_FALSE);
  adapter_->AwaitWait(2);
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kWatching);
  adapter_->GiveWaitOutcome(com::E_FAIL);
  watcher_->Await(watcher_->failures, 2);
  // Stopping after a failure must not turn kFailed into kIdle.
  watcher_->StopWatching();
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kFailed);
  const std::u16string errors = u"\nscripted(00000bad)";
  EXPECT_EQ(Warnings(), (std::vector<std::string>{Utf8(logon::LoadModuleString(801) + errors),
                                                  Utf8(logon::LoadModuleString(802) + errors)}));
  // A new request leaves the failed state for a new wait.
  adapter_->GiveWaitOutcome(com::S_OK);
  watcher_->StartWatching(true);
  watcher_->Await(watcher_->fingers, 1);
}

TEST_F(FingerWatcherTest, OtherScenariosNeverLog) {
  // The failure callback still runs in scenario 0, but ReportWatchFailure writes nothing. Awaiting
  // the callback first makes the empty log mean something, because the report comes before the
  // count.
  watcher_->SetScenario(0);
  adapter_->GiveWaitOutcome(com::E_FAIL);
  watcher_->StartWatching(true);
  watcher_->Await(watcher_->failures, 1);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(FingerWatcherTest, PowerEventsSuspendAndResume) {
  watcher_->StartWatching(true);
  adapter_->AwaitWait(1);
  platform::ui::InjectPowerBroadcast(platform::ui::kPbtSuspend);
  watcher_->Await(watcher_->suspends, 1);
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kIdle);
  platform::ui::InjectPowerBroadcast(18);  // automatic resume
  watcher_->Await(watcher_->resumes, 1);
  // Ending the session also arrives as a suspend. The watch is idle by then, and the count still
  // rises to 2.
  static_cast<void>(platform::ui::InjectQueryEndSession());
  watcher_->Await(watcher_->suspends, 2);
}

TEST_F(FingerWatcherTest, LosingTheForegroundStopsTheWatchOnce) {
  watcher_->StartWatching(true);
  adapter_->AwaitWait(1);
  // A second passes with the window still in front and nothing happens. Once the window is
  // destroyed the next second brings one suspend, and five more seconds bring no other, since no
  // watch is left to stop.
  clock_.Advance(1000);
  EXPECT_EQ(watcher_->Count(watcher_->suspends), 0);
  logon_ui_ = platform::ui::OwnedWindow();
  clock_.Advance(1000);
  watcher_->Await(watcher_->suspends, 1);
  EXPECT_EQ(watcher_->state(), CFingerWatcher::WatchState::kIdle);
  clock_.Advance(5000);
  EXPECT_EQ(watcher_->Count(watcher_->suspends), 1);
}

TEST_F(FingerWatcherTest, DestructionMidWaitCancelsAndJoins) {
  watcher_->StartWatching(true);
  adapter_->AwaitWait(1);
  // No outcome was ever given, so the reset can return only if the blocked wait is cancelled.
  watcher_.reset();
  EXPECT_EQ(adapter_->waits(), 1);
}

}  // namespace
}  // namespace torven
