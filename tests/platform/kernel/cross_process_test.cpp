// Named objects shared between processes. Each test forks a child that makes
// the object first, so the parent opens it as a second process would; the
// two talk over pipes, never by sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/shared_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using testing::ChildProcess;
using testing::Link;

constexpr char kCaptureMutex[] = "FINGER_VEIN_CAPTURE_MUTEX_0000abcd";

class CrossProcessTest : public torven::testing::MachineRootTest {};

TEST_F(CrossProcessTest, MutexHeldByAChildIsAbandonedWhenTheChildDies) {
  // The child's return value is the exit code that Join hands back, so a failed step in the child
  // shows up in the parent as a nonzero result.
  ChildProcess child([](Link& parent) {
    auto mutex = Mutex::Create(kCaptureMutex);
    if (!mutex || (*mutex)->Wait(0) != WaitResult::kSignalled) return 1;
    parent.Send('h');
    // Holds the child alive, and the mutex owned, until the parent has opened it and seen its own
    // wait time out.
    parent.Receive();
    return 0;  // dies owning the mutex
  });
  ASSERT_EQ(child.link().Receive(), 'h');

  // The parent must have its handle before the child dies. That handle keeps the object in being,
  // so the lost ownership can be reported; the next test shows the outcome without one.
  auto mutex = Mutex::Create(kCaptureMutex);
  ASSERT_TRUE(mutex.ok());
  EXPECT_TRUE((*mutex)->OpenedExisting());
  EXPECT_EQ((*mutex)->Wait(0), WaitResult::kTimeout);

  child.link().Send('x');
  // An abandoned wait still makes the caller the owner, which is why the Release below has to
  // succeed. The infinite wait ends when the child exits, so no delay has to be guessed.
  EXPECT_EQ((*mutex)->Wait(kInfinite), WaitResult::kAbandoned);
  EXPECT_EQ(child.Join(), 0);
  ASSERT_TRUE((*mutex)->Release().ok());
  EXPECT_EQ((*mutex)->Wait(0), WaitResult::kSignalled) << "abandonment is reported once";
  EXPECT_TRUE((*mutex)->Release().ok());
}

TEST_F(CrossProcessTest, MutexLeftOwnedByADeadProcessWithNoOtherHandleStartsFresh) {
  ChildProcess child([](Link&) {
    auto mutex = Mutex::Create(kCaptureMutex);
    return mutex && (*mutex)->Wait(0) == WaitResult::kSignalled ? 0 : 1;
  });
  // Joining first ensures that the child and its handle are gone before the parent creates the
  // mutex.
  ASSERT_EQ(child.Join(), 0);

  auto mutex = Mutex::Create(kCaptureMutex);
  ASSERT_TRUE(mutex.ok());
  EXPECT_FALSE((*mutex)->OpenedExisting());
  EXPECT_EQ((*mutex)->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE((*mutex)->Release().ok());
}

TEST_F(CrossProcessTest, NamedEventSetInAChildWakesTheParent) {
  ChildProcess child([](Link& parent) {
    auto event = Event::Create(EventReset::kAuto, false, "TrvCaptureReady");
    if (!event || (*event)->OpenedExisting()) return 1;
    parent.Send('c');
    if (parent.Receive() != 'g') return 2;
    (*event)->Set();
    parent.Receive();  // keeps its handle until the parent is done
    return 0;
  });
  ASSERT_EQ(child.link().Receive(), 'c');

  // Asks for manual reset on purpose: the event exists already, so the kind chosen by its creator
  // stays in force.
  auto event = Event::Create(EventReset::kManual, false, "TrvCaptureReady");
  ASSERT_TRUE(event.ok());
  EXPECT_TRUE((*event)->OpenedExisting());
  child.link().Send('g');
  // The child may set the event before or after this wait begins. Either order works, because an
  // auto-reset event stays signalled until one wait consumes it.
  EXPECT_EQ((*event)->Wait(kInfinite), WaitResult::kSignalled);
  EXPECT_EQ((*event)->Wait(0), WaitResult::kTimeout) << "the child's event is auto-reset";
  child.link().Send('q');
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(CrossProcessTest, SharedMemoryIsSeenByBothProcesses) {
  ChildProcess child([](Link& parent) {
    auto block = SharedMemory::Open("TrvFrame", 4096);
    if (!block || (*block)->OpenedExisting()) return 1;
    std::ranges::fill((*block)->Bytes(), std::byte{0x11});
    parent.Send('w');
    // The parent sends 'q' after changing the last byte, so receiving it first ensures that the
    // check below looks at the new value. Exit code 3 would mean the write did not arrive.
    if (parent.Receive() != 'q') return 2;
    return (*block)->Bytes()[4095] == std::byte{0x22} ? 0 : 3;
  });
  ASSERT_EQ(child.link().Receive(), 'w');

  // The child still holds the block at 4096 bytes, so opening the same name with a larger size is
  // refused.
  EXPECT_EQ(SharedMemory::Open("TrvFrame", 8192).error(), kErrorInvalidParameter);
  auto block = SharedMemory::Open("TrvFrame", 4096);
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE((*block)->OpenedExisting());
  // Covers the whole block, so it must come before the parent overwrites the last byte.
  EXPECT_TRUE(std::ranges::all_of((*block)->Bytes(), [](std::byte b) { return b == std::byte{0x11}; }));
  (*block)->Bytes()[4095] = std::byte{0x22};
  child.link().Send('q');
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
}  // namespace torven::platform
