/*
 * Starts threads and checks what their handles report before and after the end, what happens when
 * a handle is dropped early, and in which order a thread's end and its abandoned mutexes become
 * visible. Gates, which are manual-reset events, hold a thread at a known point so the checks do
 * not race with it.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/event.h"
#include "platform/mutex.h"

namespace torven::platform {
namespace {

std::unique_ptr<Event> MakeGate() { return Event::Create(EventReset::kManual, false).value(); }

TEST(ThreadTest, ReportsItsEndAndExitCode) {
  auto gate = MakeGate();
  // The closed gate keeps the thread alive through the checks below. Exit code 42 also proves that
  // its wait was signalled.
  auto thread = Thread::Start([&gate] { return gate->Wait(kInfinite) == WaitResult::kSignalled ? 42u : 1u; });
  ASSERT_TRUE(thread.ok());
  Thread& running = **thread;

  EXPECT_FALSE(running.HasEnded());
  EXPECT_EQ(running.Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(running.ExitCode(), std::nullopt);

  gate->Set();
  ASSERT_EQ(running.Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_TRUE(running.HasEnded());
  EXPECT_EQ(running.ExitCode(), 42u);
  EXPECT_EQ(running.Wait(0), WaitResult::kSignalled) << "an ended thread stays signalled";
}

TEST(ThreadTest, DroppedHandleLetsTheThreadRunOnAndFreeItself) {
  auto gate = MakeGate();
  auto done = MakeGate();
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  {
    // Moving the pointer in leaves only the body owning the int, and the weak pointer can then
    // tell when the body is destroyed.
    auto thread = Thread::Start([&gate, &done, captured = std::move(captured)] {
      (void)gate->Wait(kInfinite);
      ++*captured;
      done->Set();
      return 0u;
    });
    ASSERT_TRUE(thread.ok());
  }
  // The handle is already gone while the thread still waits here, so the signal on done shows that
  // it ran on without one.
  gate->Set();
  ASSERT_EQ(done->Wait(kInfinite), WaitResult::kSignalled);
  // The body and its captures go with the thread, shortly after its last step.
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watch.expired());
}

TEST(ThreadTest, EndComesAfterTheMutexesItOwnedAreAbandoned) {
  auto mutex = Mutex::Create().value();
  auto thread = Thread::Start([&mutex] { return mutex->Wait(0) == WaitResult::kSignalled ? 7u : 1u; });
  ASSERT_TRUE(thread.ok());
  ASSERT_EQ((*thread)->Wait(kInfinite), WaitResult::kSignalled);
  ASSERT_EQ((*thread)->ExitCode(), 7u);
  // A zero wait allows no delay: if the thread were reported ended before its mutex was abandoned,
  // this could time out.
  EXPECT_EQ(mutex->Wait(0), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex->Release().ok());
}

TEST(ThreadTest, EmptyBodyIsRefused) {
  EXPECT_EQ(Thread::Start(Thread::Body()).error(), kErrorInvalidParameter);
}

TEST(ThreadTest, CurrentThreadIdIsNonzeroStableAndPerThread) {
  const std::uint32_t mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(CurrentThreadId(), mine);
  EXPECT_EQ(mine, static_cast<std::uint32_t>(gettid()));

  auto thread = Thread::Start([] { return CurrentThreadId(); });
  ASSERT_TRUE(thread.ok());
  // Needed before reading the exit code: an empty optional is unequal to any number, so both
  // checks below would pass without an id.
  ASSERT_EQ((*thread)->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_NE((*thread)->ExitCode(), 0u);
  EXPECT_NE((*thread)->ExitCode(), mine);
}

}  // namespace
}  // namespace torven::platform
