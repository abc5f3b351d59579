// A message-only window's queue between threads.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "platform/ui/window_messages.h"

namespace torven::platform::ui {
namespace {

// These tests check a message-only window's queue when the posting threads are not the one that
// made the window. In one, the reader may ask before anything has been posted; in the other, four
// threads post at once. Posters hold only a copy of the handle, while the window itself is made
// and read on the test's thread.
TEST(MessageWindowConcurrencyTest, GetMessageWaitsForAPostFromAnotherThread) {
  auto window = MessageWindow::Create();
  ASSERT_TRUE(window.ok());
  const WindowHandle handle = (*window)->Handle();
  std::thread poster([handle] { EXPECT_TRUE(PostMessage(handle, 0xC200, 1, 2).ok()); });
  const Message message = (*window)->GetMessage();
  poster.join();
  EXPECT_EQ(message.message, 0xC200u);
  EXPECT_EQ(message.lparam, 2);
}

TEST(MessageWindowConcurrencyTest, PostsFromSeveralThreadsAllArriveInEachThreadsOrder) {
  auto window = MessageWindow::Create();
  ASSERT_TRUE(window.ok());
  const WindowHandle handle = (*window)->Handle();
  constexpr int kThreads = 4;
  constexpr int kPosts = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([handle, t] {
      for (int i = 0; i < kPosts; ++i) EXPECT_TRUE(PostMessage(handle, 0xC300, static_cast<WParam>(t), i).ok());
    });
  }
  // The next lparam due from each poster, found by wparam. Posters may interleave freely, but each
  // one's own messages must count 0, 1, 2 up to 199.
  std::array<LParam, kThreads> next{};
  for (int received = 0; received < kThreads * kPosts; ++received) {
    const Message message = (*window)->GetMessage();
    ASSERT_LT(message.wparam, static_cast<WParam>(kThreads));
    EXPECT_EQ(message.lparam, next[message.wparam]++);
  }
  for (std::thread& poster : posters) poster.join();
  // The loop took exactly 4 * 200 = 800 messages, so one more here would be a duplicate.
  EXPECT_FALSE((*window)->PeekMessage());
}

}  // namespace
}  // namespace torven::platform::ui
