// Window messages of the headless window system (see the UI design note):
// the beginning of platform/ui. So far it holds registered window messages
// and message-only windows, each with its own queue; the desktop, window
// procedures, per-thread queues and dialogs grow from here.
//
// RegisterWindowMessage gives every distinct name (compared without regard
// to ASCII case) its own number in 0xC000..0xFFFF for the life of the
// process; the same name always gets the same number. PostMessage queues a
// message for a live window and returns at once; posting to a window that
// does not exist (or was destroyed) fails with 1400.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::ui {

using WindowHandle = std::uintptr_t;  // an HWND; 0 is no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;
inline constexpr Win32Error kErrorInvalidWindowHandle = 1400;

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

// The number of the message named `name`; 0 for an empty name, or once all
// 16,384 numbers are taken.
TORVEN_PLATFORM_API std::uint32_t RegisterWindowMessage(std::string_view name);

// Queues `message` for `window`. 1400 when there is no such window.
TORVEN_PLATFORM_API Status PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

struct MessageQueue;

// A message-only window (a child of HWND_MESSAGE): no picture, only a queue.
// Destroying the object destroys the window; messages still queued go with
// it.
class TORVEN_PLATFORM_API MessageWindow final {
 public:
  // The caller owns the window. Fails with 8 when memory is short.
  static Result<std::unique_ptr<MessageWindow>> Create();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle Handle() const { return handle_; }

  // PeekMessage with PM_REMOVE: takes the oldest queued message; nothing
  // when the queue is empty.
  std::optional<Message> PeekMessage();
  // GetMessage: takes the oldest queued message, waiting without time-out
  // until one is posted.
  Message GetMessage();

 private:
  MessageWindow(WindowHandle handle, std::shared_ptr<MessageQueue> queue);

  const WindowHandle handle_;
  const std::shared_ptr<MessageQueue> queue_;
};

}  // namespace torven::platform::ui
