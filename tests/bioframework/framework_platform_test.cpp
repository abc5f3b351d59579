/*
 * Checks the layer that turns platform modules, mutexes, threads and error texts into calls
 * answering with BioAPI codes. Created objects come back through a unique_ptr and are given up by
 * moving that pointer into the matching close call. The tests pin down the code for null, missing
 * or unowned objects as well as the normal path.
 */
#include "bioframework/framework_platform/framework_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/last_error.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::bioframework {
namespace {

using FrameworkPlatformTest = torven::testing::MachineRootTest;

// Empty, null and missing names share one code, and the output pointer stays null after all three.
TEST_F(FrameworkPlatformTest, LoadModuleFailsWithBspLoadFail) {
  std::unique_ptr<platform::Module> module;
  EXPECT_EQ(LoadModule("", module), BioAPIERR_BSP_LOAD_FAIL);
  EXPECT_EQ(LoadModule(nullptr, module), BioAPIERR_BSP_LOAD_FAIL);
  EXPECT_EQ(LoadModule("NoSuchProvider.dll", module), BioAPIERR_BSP_LOAD_FAIL);
  EXPECT_EQ(module, nullptr);
}

TEST_F(FrameworkPlatformTest, LoadsAModuleAndResolvesItsEntryPoints) {
  std::unique_ptr<platform::Module> module;
  ASSERT_EQ(LoadModule(TORVEN_TEST_MODULE, module), BioAPI_OK);
  auto* answer = reinterpret_cast<int (*)()>(ResolveEntry(*module, "TrvTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // A missing entry point is a null result and not an error code, so callers must test the pointer
  // before calling through it.
  EXPECT_EQ(ResolveEntry(*module, "BioSPI_BSPLoad"), nullptr);
  EXPECT_EQ(FreeModule(std::move(module)), BioAPI_OK);
}

TEST(FrameworkPointerTest, PointerTestsAreNullTests) {
  int value = 0;
  // Null is accepted when the size is 0; with a size of 1 or 4 it is refused.
  EXPECT_EQ(IsReadable(nullptr, 0), BioAPI_OK);
  EXPECT_EQ(IsReadable(&value, sizeof value), BioAPI_OK);
  EXPECT_EQ(IsReadable(nullptr, 1), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(IsWritable(nullptr, 4), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(IsWritable(&value, sizeof value), BioAPI_OK);
  EXPECT_EQ(IsCallable(nullptr), BioAPIERR_INVALID_POINTER);
  EXPECT_EQ(IsCallable(reinterpret_cast<const void*>(&IsCallable)), BioAPI_OK);
}

TEST_F(FrameworkPlatformTest, MutexCodes) {
  std::unique_ptr<platform::Mutex> mutex;
  ASSERT_EQ(CreateNamedMutex("BioAPI_BSP_MUTEX", mutex), BioAPI_OK);
  EXPECT_EQ(ReleaseNamedMutex(mutex.get()), BioAPIERR_INTERNAL_ERROR);  // not owned
  // The thread exits without a release, which abandons the mutex. It must be joined before the
  // next wait, or that wait would not meet an abandoned mutex for certain.
  std::thread owner([&] { EXPECT_EQ(WaitMutex(mutex.get(), 0), BioAPI_OK); });  // ends holding it
  owner.join();
  EXPECT_EQ(WaitMutex(mutex.get(), platform::kInfinite), BioAPI_OK);  // abandoned counts as acquired
  EXPECT_EQ(ReleaseNamedMutex(mutex.get()), BioAPI_OK);
  EXPECT_EQ(CloseNamedMutex(std::move(mutex)), BioAPI_OK);
  EXPECT_EQ(CloseNamedMutex(nullptr), BioAPIERR_INTERNAL_ERROR);

  std::unique_ptr<platform::Mutex> unnamed;
  // A null name is allowed and creates an unnamed mutex.
  EXPECT_EQ(CreateNamedMutex(nullptr, unnamed), BioAPI_OK);
  EXPECT_EQ(WaitMutex(nullptr, 0), BioAPIERR_INTERNAL_ERROR);
}

TEST(FrameworkThreadTest, StartedThreadsRunWithOrWithoutAHandle) {
  std::atomic<int> runs{0};
  auto count = [](void* argument) { ++*static_cast<std::atomic<int>*>(argument); };
  std::unique_ptr<platform::Thread> thread;
  ASSERT_EQ(StartThread(count, &runs, &thread), BioAPI_OK);
  // The wait comes before the close and the read of runs, so the first increment is known to be
  // done.
  ASSERT_EQ(thread->Wait(platform::kInfinite), platform::WaitResult::kSignalled);
  EXPECT_EQ(CloseThread(std::move(thread)), BioAPI_OK);
  EXPECT_EQ(runs, 1);

  // Without a handle there is nothing to wait on, so the loop below watches the counter. It also
  // keeps runs alive until the thread has used it.
  ASSERT_EQ(StartThread(count, &runs, nullptr), BioAPI_OK);
  while (runs != 2) std::this_thread::yield();
  EXPECT_EQ(StartThread(nullptr, nullptr, nullptr), BioAPIERR_INTERNAL_ERROR);
}

TEST(FrameworkErrorTextTest, KeepsSevenCharactersAndATerminator) {
  char buffer[8];
  // Leaves no terminator in the buffer, so the one found later must have been written by the call.
  // Seven characters and the terminator fill the 8 bytes: "The sys".
  std::memset(buffer, 'x', sizeof buffer);
  platform::SetLastWin32Error(2);
  FormatLastErrorText(buffer);
  EXPECT_STREQ(buffer, "The sys");

  // A code without a message text must empty the buffer, which still holds "The sys" from the call
  // before.
  platform::SetLastWin32Error(0xDEADBEEF);
  FormatLastErrorText(buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace torven::bioframework
