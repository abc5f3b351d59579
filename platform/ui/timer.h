// Window timers on the injectable clock: a timer comes to its window as
// kWmTimer (wParam = timer id) through the owner's GetMessage when nothing
// else is queued. Each interval that passes gives one kWmTimer, so a prompt
// that counts 60 one-second ticks ends when a FakeClock moves 60 s, however
// far the clock jumps at once.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// Starts (or restarts with the new interval) timer `id` of `window`; an
// interval under 10 ms counts as 10 ms. 1400 for no window.
TORVEN_PLATFORM_API Status SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t interval_ms);
// Stops the timer; its ticks not yet taken go with it. 1400 for no window,
// 87 for no such timer.
TORVEN_PLATFORM_API Status KillTimer(WindowHandle window, std::uintptr_t id);

}  // namespace torven::platform::ui
