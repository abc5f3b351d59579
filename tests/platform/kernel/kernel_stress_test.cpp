// Many threads hammering each kind of lock around a plain counter. A lock
// that lets two threads in at once loses increments, and ThreadSanitizer
// (this suite runs under it) reports the race outright.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 1500;

// One kind of lock, entered and left by any of the threads (each thread gets
// its own view, e.g. its own handle).
class Guard {
 public:
  virtual ~Guard() = default;
  virtual void Enter(int thread) = 0;
  virtual void Leave(int thread) = 0;
};

// Each thread uses handle `thread % handles`; recursion is exercised too.
class MutexGuard final : public Guard {
 public:
  MutexGuard(const char* name, int handles) {
    for (int i = 0; i < handles; ++i) handles_.push_back(Mutex::Create(name).value());
  }
  void Enter(int thread) override {
    Mutex& mutex = Handle(thread);
    ASSERT_EQ(mutex.Wait(kInfinite), WaitResult::kSignalled);
    ASSERT_EQ(mutex.Wait(0), WaitResult::kSignalled);
  }
  void Leave(int thread) override {
    Mutex& mutex = Handle(thread);
    ASSERT_TRUE(mutex.Release().ok());
    ASSERT_TRUE(mutex.Release().ok());
  }

 private:
  Mutex& Handle(int thread) { return *handles_[static_cast<std::size_t>(thread) % handles_.size()]; }
  std::vector<std::unique_ptr<Mutex>> handles_;
};

// Short timed waits in a loop: the time-out path under contention.
class PollingMutexGuard final : public Guard {
 public:
  PollingMutexGuard() : mutex_(Mutex::Create().value()) {}
  void Enter(int) override {
    while (mutex_->Wait(1) == WaitResult::kTimeout) {
    }
  }
  void Leave(int) override { ASSERT_TRUE(mutex_->Release().ok()); }

 private:
  std::unique_ptr<Mutex> mutex_;
};

class CriticalSectionGuard final : public Guard {
 public:
  void Enter(int thread) override {
    if (thread % 2 == 0) {
      section_.Enter();
    } else {
      while (!section_.TryEnter()) {
      }
    }
    section_.Enter();
  }
  void Leave(int) override {
    section_.Leave();
    section_.Leave();
  }

 private:
  CriticalSection section_;
};

// An auto-reset event, initially set, lets one thread through per Set.
class EventGuard final : public Guard {
 public:
  explicit EventGuard(const char* name) : event_(Event::Create(EventReset::kAuto, true, name).value()) {}
  void Enter(int) override { ASSERT_EQ(event_->Wait(kInfinite), WaitResult::kSignalled); }
  void Leave(int) override { event_->Set(); }

 private:
  std::unique_ptr<Event> event_;
};

struct GuardCase {
  const char* label;
  std::function<std::unique_ptr<Guard>()> make;
};

// Tests are listed by their label.
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

class LockStressTest : public torven::testing::MachineRootTest, public ::testing::WithParamInterface<GuardCase> {};

INSTANTIATE_TEST_SUITE_P(
    Locks, LockStressTest,
    ::testing::Values(GuardCase{"UnnamedMutex", [] { return std::make_unique<MutexGuard>("", 1); }},
                      GuardCase{"NamedMutexManyHandles", [] { return std::make_unique<MutexGuard>("TrvStress", 3); }},
                      GuardCase{"PollingMutex", [] { return std::make_unique<PollingMutexGuard>(); }},
                      GuardCase{"CriticalSection", [] { return std::make_unique<CriticalSectionGuard>(); }},
                      GuardCase{"AutoEvent", [] { return std::make_unique<EventGuard>(""); }},
                      GuardCase{"NamedAutoEvent", [] { return std::make_unique<EventGuard>("TrvStress"); }}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.label; });

std::vector<std::unique_ptr<Thread>> StartAll(const std::function<void(int)>& work) {
  std::vector<std::unique_ptr<Thread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(Thread::Start([&work, t] {
                        work(t);
                        return static_cast<std::uint32_t>(t);
                      }).value());
  }
  return threads;
}

void JoinAll(const std::vector<std::unique_ptr<Thread>>& threads) {
  for (std::size_t t = 0; t < threads.size(); ++t) {
    ASSERT_EQ(threads[t]->Wait(kInfinite), WaitResult::kSignalled);
    EXPECT_EQ(threads[t]->ExitCode(), t);
  }
}

TEST_P(LockStressTest, CounterLosesNoIncrement) {
  std::unique_ptr<Guard> guard = GetParam().make();
  int counter = 0;
  JoinAll(StartAll([&](int thread) {
    for (int i = 0; i < kRounds; ++i) {
      guard->Enter(thread);
      ++counter;
      guard->Leave(thread);
    }
  }));
  EXPECT_EQ(counter, kThreads * kRounds);
}

class NamedObjectStressTest : public torven::testing::MachineRootTest {};

// Handles to one name opened and closed all the time, while others use it.
// The test keeps one handle open throughout, so the mapping stays and the
// lock keeps its address: ThreadSanitizer knows a lock by its address.
TEST_F(NamedObjectStressTest, MutexReopenedByEveryUseStillExcludes) {
  auto kept = Mutex::Create("TrvChurn");
  ASSERT_TRUE(kept.ok());
  int counter = 0;
  JoinAll(StartAll([&](int) {
    for (int i = 0; i < kRounds / 10; ++i) {
      auto mutex = Mutex::Create("TrvChurn");
      ASSERT_TRUE(mutex.ok());
      ASSERT_EQ((*mutex)->Wait(kInfinite), WaitResult::kSignalled);
      ++counter;
      ASSERT_TRUE((*mutex)->Release().ok());
    }
  }));
  EXPECT_EQ(counter, kThreads * (kRounds / 10));
}

TEST(EventStressTest, TwoThreadsTakeTurnsWithoutLosingAWake) {
  auto ping = Event::Create(EventReset::kAuto, false).value();
  auto pong = Event::Create(EventReset::kAuto, false).value();
  int ball = 0;
  constexpr std::uint32_t kVolleys = 2000;
  auto other = Thread::Start([&] {
    for (std::uint32_t i = 0; i < kVolleys; ++i) {
      if (ping->Wait(kInfinite) != WaitResult::kSignalled) return 1u;
      ++ball;
      pong->Set();
    }
    return 0u;
  });
  ASSERT_TRUE(other.ok());
  for (std::uint32_t i = 0; i < kVolleys; ++i) {
    ++ball;
    ping->Set();
    ASSERT_EQ(pong->Wait(kInfinite), WaitResult::kSignalled);
  }
  ASSERT_EQ((*other)->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_EQ((*other)->ExitCode(), 0u);
  EXPECT_EQ(ball, 2 * static_cast<int>(kVolleys));
}

}  // namespace
}  // namespace torven::platform
