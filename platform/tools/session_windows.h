// What trvdesktop reads of the session's desktop beyond the driver's calls:
// its top-level windows with the process and bitness of each, and a post
// to all of them. Kept in one place while the desktop grows to span the
// session's processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::tools {

struct TopLevelWindow {
  ui::WindowHandle handle = 0;
  std::uint32_t process_id = 0;
  std::uint32_t bitness = 64;  // 32 or 64
  std::u16string class_name;
  std::u16string title;
};

// The session's top-level windows, top first.
std::vector<TopLevelWindow> SessionTopLevelWindows();

// Posts the message to every top-level window of the session.
Status PostToEveryTopLevelWindow(std::uint32_t message, ui::WParam wparam, ui::LParam lparam);

}  // namespace torven::platform::tools
