/*
 * Checks that pressing a registered chord posts one hot-key message to the window that holds it,
 * and that a chord has a single holder until it is unregistered or its window is destroyed. The
 * windows belong to the test's thread, so PeekMessage reads what was posted to them. Registrations
 * are shared between tests, so each test gives its chord back, either by hand or through the
 * OwnedWindow that destroys the holder.
 */
#include <gtest/gtest.h>

#include "platform/ui/hot_keys.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {
namespace {

constexpr std::uint32_t kKeyQ = 0x51;

// Gives 0 after noting the failure when no window can be made. The caller takes ownership.
WindowHandle NewWindow() {
  auto window = CreateWindow(WindowSpec{u"HotKeyTest", u"", 0, 0, {}, 0, 0, 0});
  EXPECT_TRUE(window.ok());
  return window.ok() ? *window : 0;
}

TEST(HotKeysTest, PressedChordPostsHotKeyMessageToItsWindowOnly) {
  OwnedWindow holder(NewWindow());
  OwnedWindow other(NewWindow());
  ASSERT_TRUE(RegisterHotKey(holder.Get(), 0x1111, kModControl | kModAlt, kKeyQ).ok());

  EXPECT_FALSE(PressHotKey(kModControl, kKeyQ)) << "a different chord";
  ASSERT_TRUE(PressHotKey(kModAlt | kModControl, kKeyQ));
  std::optional<Message> message = PeekMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->window, holder.Get());
  EXPECT_EQ(message->message, kWmHotKey);
  EXPECT_EQ(message->wparam, 0x1111u);
  // The modifiers lie in the low 16 bits and the key above them: 0x51 << 16 is 0x510000, since the
  // shift binds before the `|`.
  EXPECT_EQ(message->lparam, static_cast<LParam>((kModControl | kModAlt) | kKeyQ << 16));
  EXPECT_FALSE(PeekMessage().has_value());
}

TEST(HotKeysTest, ChordIsHeldOnceUntilFreedOrItsWindowGoes) {
  OwnedWindow first(NewWindow());
  OwnedWindow second(NewWindow());
  ASSERT_TRUE(RegisterHotKey(first.Get(), 1, kModControl | kModAlt, kKeyQ).ok());
  // kModNoRepeat does not make it a different chord.
  EXPECT_EQ(RegisterHotKey(second.Get(), 1, kModControl | kModAlt | kModNoRepeat, kKeyQ).error(),
            kErrorHotKeyAlreadyRegistered);
  EXPECT_EQ(RegisterHotKey(first.Get(), 2, kModControl | kModAlt, kKeyQ).error(), kErrorHotKeyAlreadyRegistered)
      << "another id of the same window";

  EXPECT_EQ(UnregisterHotKey(second.Get(), 1).error(), kErrorHotKeyNotRegistered);
  ASSERT_TRUE(UnregisterHotKey(first.Get(), 1).ok());
  EXPECT_FALSE(PressHotKey(kModControl | kModAlt, kKeyQ));
  ASSERT_TRUE(RegisterHotKey(second.Get(), 1, kModControl | kModAlt, kKeyQ).ok());

  // Assigning an empty OwnedWindow destroys the old window, which also frees its chord.
  second = OwnedWindow();
  EXPECT_FALSE(PressHotKey(kModControl | kModAlt, kKeyQ)) << "the window is gone";
  EXPECT_TRUE(RegisterHotKey(first.Get(), 1, kModControl | kModAlt, kKeyQ).ok());
  EXPECT_TRUE(UnregisterHotKey(first.Get(), 1).ok());
  // Leaves the thread's queue empty for the test that follows.
  while (PeekMessage()) {
  }
}

TEST(HotKeysTest, BadArgumentsAreRefused) {
  OwnedWindow window(NewWindow());
  EXPECT_EQ(RegisterHotKey(window.Get(), 1, kModAlt, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(RegisterHotKey(window.Get(), 1, 0x100, kKeyQ).error(), kErrorInvalidParameter);
  EXPECT_EQ(RegisterHotKey(window.Get() + 1000, 1, kModAlt, kKeyQ).error(), kErrorInvalidWindowHandle);
}

}  // namespace
}  // namespace torven::platform::ui
