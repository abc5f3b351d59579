// The wait for a finger and its cancel from another thread, on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/modalhub/adapter/device_adapter_test_support.h"

namespace torven::vein::testing {
namespace {

class WaitCancelTest : public DeviceAdapterTest {};

TEST_F(WaitCancelTest, ACancelEndsAnEndlessWaitWithEAbort) {
  ASSERT_EQ(adapter().Open(), com::S_OK);
  std::atomic<bool> in_capture{false};
  std::atomic<bool> started{false};
  // Frames without a finger until the adapter answers cancel; each 10 s
  // capture also times out now and then.
  Fake().capture = [&](BioAPI_GUI_STATE_CALLBACK callback, void* context, int32_t) -> BioAPI_RETURN {
    in_capture = true;
    started = true;
    for (int frame = 0;; ++frame) {
      if (AskState(callback, context, 0) == 2) break;
      if (frame == 50) {
        in_capture = false;
        return 0x10E;
      }
      std::this_thread::yield();
    }
    in_capture = false;
    return 0x118;
  };
  std::atomic<com::HRESULT> waited{com::S_OK};
  std::thread waiter([&] { waited = adapter().WaitForDetectFinger(0); });
  while (!started) std::this_thread::yield();
  com::HRESULT cancelled = com::E_FAIL;
  while ((cancelled = adapter().CancelWaitForDetectFinger()) == com::E_FAIL) std::this_thread::yield();
  EXPECT_EQ(cancelled, com::S_OK);
  EXPECT_FALSE(in_capture) << "the cancel returns after the capture ended";
  waiter.join();
  EXPECT_EQ(waited, com::E_ABORT);
  EXPECT_TRUE(errors_.entries.empty()) << "a cancel leaves no entry";
  EXPECT_EQ(adapter().CancelWaitForDetectFinger(), com::E_FAIL);
}

}  // namespace
}  // namespace torven::vein::testing
