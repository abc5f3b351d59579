// Window timers: kept by the queue of the window's thread.
#include "platform/ui/timer.h"

#include "platform/ui/window_table.h"

namespace torven::platform::ui {

// Both calls find the queue through WindowTable and leave the timer to it, so a window without a
// queue is refused before any timer is touched.
Status SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t interval_ms) {
  const std::shared_ptr<ThreadQueue> queue = WindowTable::Get().QueueOf(window);
  if (!queue) return kErrorInvalidWindowHandle;
  queue->SetTimer(window, id, interval_ms);
  return kSuccess;
}

Status KillTimer(WindowHandle window, std::uintptr_t id) {
  // Holding the shared_ptr keeps the queue alive until the call returns.
  const std::shared_ptr<ThreadQueue> queue = WindowTable::Get().QueueOf(window);
  if (!queue) return kErrorInvalidWindowHandle;
  return queue->KillTimer(window, id) ? kSuccess : kErrorInvalidParameter;
}

}  // namespace torven::platform::ui
