// Registered window messages and the queues of message-only windows.
#include "platform/ui/window_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace torven::platform::ui {
namespace {

// These tests cover the numbers given to message names and the queue of a message-only window read
// on one thread. A name's number lasts beyond the test that asked for it, and one test uses up
// what is left of the range, so a test run after it in the same process gets 0 for any new name.
// Messages go in through the window's handle and come out through the object that owns it, by
// PeekMessage or GetMessage.
TEST(RegisterWindowMessageTest, OneNumberPerNameWithoutRegardToCaseInTheRegisteredRange) {
  const std::uint32_t first = RegisterWindowMessage("TorvenTestMessage-A");
  const std::uint32_t second = RegisterWindowMessage("TorvenTestMessage-B");
  EXPECT_GE(first, kFirstRegisteredMessage);
  EXPECT_LE(first, kLastRegisteredMessage);
  EXPECT_GE(second, kFirstRegisteredMessage);
  EXPECT_NE(first, second);
  EXPECT_EQ(RegisterWindowMessage("TorvenTestMessage-A"), first);
  EXPECT_EQ(RegisterWindowMessage("TORVENTESTMESSAGE-a"), first);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisterWindowMessageTest, TheNumbersRunOutAfterTheirRangeAndOldNamesKeepTheirs) {
  const std::uint32_t kept = RegisterWindowMessage("TorvenTestMessage-Kept");
  std::uint32_t last = 0;
  // No count is fixed, since names registered earlier already hold part of the range. The first 0
  // means it is full, and last then keeps the highest number handed out.
  for (int i = 0;; ++i) {
    const std::uint32_t number = RegisterWindowMessage("TorvenFill-" + std::to_string(i));
    if (number == 0) break;
    ASSERT_LE(number, kLastRegisteredMessage);
    last = number;
  }
  EXPECT_EQ(last, kLastRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("TorvenTestMessage-Kept"), kept);
  EXPECT_EQ(RegisterWindowMessage("TorvenFill-0"), RegisterWindowMessage("torvenfill-0"));
}

TEST(MessageWindowTest, PostedMessagesArriveInOrderWithTheirParameters) {
  auto window = MessageWindow::Create();
  ASSERT_TRUE(window.ok());
  EXPECT_FALSE((*window)->PeekMessage());
  const WindowHandle handle = (*window)->Handle();
  // The negative lparam shows that the sign survives the queue.
  ASSERT_TRUE(PostMessage(handle, 0xC123, 0, -5).ok());
  ASSERT_TRUE(PostMessage(handle, 0xC124, 7, 0x1234).ok());
  const auto first = (*window)->PeekMessage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->window, handle);
  EXPECT_EQ(first->message, 0xC123u);
  EXPECT_EQ(first->wparam, 0u);
  EXPECT_EQ(first->lparam, -5);
  const Message second = (*window)->GetMessage();
  EXPECT_EQ(second.message, 0xC124u);
  EXPECT_EQ(second.wparam, 7u);
  EXPECT_EQ(second.lparam, 0x1234);
  EXPECT_FALSE((*window)->PeekMessage());
}

TEST(MessageWindowTest, PostingToNoWindowOrADestroyedOneFails) {
  EXPECT_EQ(PostMessage(0, 0xC000, 0, 0).error(), kErrorInvalidWindowHandle);
  WindowHandle gone = 0;
  {
    auto window = MessageWindow::Create();
    ASSERT_TRUE(window.ok());
    // Only the number is kept; the window itself ends with this block.
    gone = (*window)->Handle();
  }
  EXPECT_EQ(PostMessage(gone, 0xC000, 0, 0).error(), kErrorInvalidWindowHandle);
  // A new window never takes a destroyed one's handle.
  auto next = MessageWindow::Create();
  ASSERT_TRUE(next.ok());
  EXPECT_NE((*next)->Handle(), gone);
  EXPECT_EQ(PostMessage(gone, 0xC000, 0, 0).error(), kErrorInvalidWindowHandle);
}

}  // namespace
}  // namespace torven::platform::ui
