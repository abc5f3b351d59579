// The capture loop runs this work on every frame: once its buffers exist,
// it must not touch the heap. Counting replacements of the global
// allocation functions watch every allocation of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/veinprovider/imaging/capture_frame_work.h"
#include "tests/veinprovider/imaging/painted_images.h"

namespace {
// Initialised before any code runs, so it also counts allocations made while other globals are
// being constructed; atomic, because any thread may allocate.
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for a failure here, so an empty request takes one
  // byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Goes through the single form, which does the counting once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The blocks come from malloc, so each form of delete here has to hand them to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace torven::imaging::testing {
namespace {

TEST(PerFrameAllocationTest, CaptureLoopFramesAllocateNothingAfterTheFirst) {
  PaintedFinger finger;
  finger.veins = TypicalVeins(9);
  finger.noise = 3;
  const auto first = Paint(finger);
  finger.seed = 2;
  const auto second = Paint(finger);
  auto run = CaptureRun::Create();
  ASSERT_NE(run, nullptr);
  ASSERT_GE(run->Frame(first), 0);  // warm-up: tables built, accumulators sized

  const long before = allocations.load();
  int steady = 0;
  // Starts with the second image and alternates, so no image comes twice in a row.
  for (int i = 0; i < 6; ++i) steady += run->Frame(i % 2 ? first : second);
  // Taken before the checks below, whose own allocations on a failure would otherwise be counted.
  const long during = allocations.load() - before;
  EXPECT_EQ(during, 0);
  EXPECT_GT(steady, 0) << "the frames were judged, not refused";
}

TEST(PerFrameAllocationTest, BorderCheckReusesItsAccumulator) {
  PaintedFinger finger;
  const auto frame = Paint(finger);
  HoughAccumulator accumulator;
  EdgeResult result;
  // The first call may size the accumulator; the same call afterwards has to manage with it.
  ASSERT_GE(CheckFingerEdges(frame, result, accumulator), 0);
  const long before = allocations.load();
  ASSERT_GE(CheckFingerEdges(frame, result, accumulator), 0);
  EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace torven::imaging::testing
