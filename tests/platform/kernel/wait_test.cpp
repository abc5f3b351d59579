// The rules every Waitable shares: a zero wait only looks, a timed wait on a
// FakeClock ends when (and only when) fake time passes its deadline, an
// infinite wait never times out, and a signal ends any wait.
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "tests/platform/kernel/mutex_holder.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using testing::MutexHolder;

// An object not yet signalled, and the way to signal it from any thread.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual Waitable& object() = 0;
  virtual void Signal() = 0;
};

class HeldMutex final : public Subject {
 public:
  explicit HeldMutex(const char* name) : mutex_(Mutex::Create(name).value()), holder_(*mutex_) {}
  // A wait that succeeded left the mutex owned by the test's thread.
  ~HeldMutex() override { (void)mutex_->Release(); }
  Waitable& object() override { return *mutex_; }
  void Signal() override { holder_.Finish(MutexHolder::Ending::kRelease); }

 private:
  std::unique_ptr<Mutex> mutex_;
  MutexHolder holder_;
};

class ClearEvent final : public Subject {
 public:
  ClearEvent(EventReset reset, const char* name) : event_(Event::Create(reset, false, name).value()) {}
  Waitable& object() override { return *event_; }
  void Signal() override { event_->Set(); }

 private:
  std::unique_ptr<Event> event_;
};

class RunningThread final : public Subject {
 public:
  RunningThread()
      : gate_(Event::Create(EventReset::kManual, false).value()),
        thread_(Thread::Start([gate = gate_.get()] { return static_cast<std::uint32_t>(gate->Wait(kInfinite)); })
                    .value()) {}
  // The thread uses the gate until it ends.
  ~RunningThread() override {
    Signal();
    (void)thread_->Wait(kInfinite);
  }
  Waitable& object() override { return *thread_; }
  void Signal() override { gate_->Set(); }

 private:
  std::unique_ptr<Event> gate_;
  std::unique_ptr<Thread> thread_;
};

struct SubjectCase {
  const char* label;
  std::function<std::unique_ptr<Subject>()> make;
};

// Tests are listed by their label.
void PrintTo(const SubjectCase& c, std::ostream* out) { *out << c.label; }

// Moves a FakeClock forward in steps on its own thread until destroyed.
class FakeTimeMover {
 public:
  FakeTimeMover(FakeClock& fake, std::uint64_t step_ms)
      : thread_([this, &fake, step_ms] {
          while (!stop_) {
            fake.Advance(step_ms);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~FakeTimeMover() {
    stop_ = true;
    thread_.join();
  }
  FakeTimeMover(const FakeTimeMover&) = delete;
  FakeTimeMover& operator=(const FakeTimeMover&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class WaitTest : public torven::testing::MachineRootTest, public ::testing::WithParamInterface<SubjectCase> {
 protected:
  void SetUp() override {
    subject_ = GetParam().make();
    ASSERT_EQ(subject_->object().Wait(0), WaitResult::kTimeout) << "the subject must start unsignalled";
  }
  Waitable& object() { return subject_->object(); }
  Subject& subject() { return *subject_; }

 private:
  std::unique_ptr<Subject> subject_;
};

INSTANTIATE_TEST_SUITE_P(
    Objects, WaitTest,
    ::testing::Values(
        SubjectCase{"UnnamedMutex", [] { return std::make_unique<HeldMutex>(""); }},
        SubjectCase{"NamedMutex", [] { return std::make_unique<HeldMutex>("BioAPI_BSP_MUTEX"); }},
        SubjectCase{"ManualEvent", [] { return std::make_unique<ClearEvent>(EventReset::kManual, ""); }},
        SubjectCase{"AutoEvent", [] { return std::make_unique<ClearEvent>(EventReset::kAuto, ""); }},
        SubjectCase{"NamedAutoEvent", [] { return std::make_unique<ClearEvent>(EventReset::kAuto, "TrvEvent"); }},
        SubjectCase{"Thread", [] { return std::make_unique<RunningThread>(); }}),
    [](const ::testing::TestParamInfo<SubjectCase>& info) { return info.param.label; });

TEST_P(WaitTest, SignalEndsAWaitThatOnlyTimedOutBefore) {
  EXPECT_EQ(object().Wait(0), WaitResult::kTimeout);
  subject().Signal();
  EXPECT_EQ(object().Wait(kInfinite), WaitResult::kSignalled);
}

TEST_P(WaitTest, FiniteWaitEndsOnlyOnceFakeTimePassesTheDeadline) {
  FakeClock fake;
  // Long enough that waiting for it in real time would overrun the test's limit.
  constexpr std::uint32_t kTimeoutMs = 600'000;
  const FakeTimeMover mover(fake, kTimeoutMs / 60);
  const std::uint64_t before = clock::MonotonicMs();
  EXPECT_EQ(object().Wait(kTimeoutMs), WaitResult::kTimeout);
  EXPECT_GE(clock::MonotonicMs() - before, kTimeoutMs);
}

TEST_P(WaitTest, InfiniteWaitOutlastsAnyFakeTime) {
  FakeClock fake;
  std::thread signaller([&] {
    for (int i = 0; i < 20; ++i) {
      fake.Advance(1'000'000'000);  // 20 steps: far past 0xFFFFFFFF ms
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    subject().Signal();
  });
  EXPECT_EQ(object().Wait(kInfinite), WaitResult::kSignalled);
  signaller.join();
}

TEST_P(WaitTest, TimedWaitOnStillFakeTimeEndsWhenSignalled) {
  FakeClock fake;
  std::thread signaller([&] { subject().Signal(); });
  EXPECT_EQ(object().Wait(1000), WaitResult::kSignalled);
  signaller.join();
}

}  // namespace
}  // namespace torven::platform
