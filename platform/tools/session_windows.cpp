#include "platform/tools/session_windows.h"

#include <unistd.h>

#include <algorithm>

#include "platform/ui/desktop.h"
#include "platform/ui/window.h"

namespace torven::platform::tools {

// Until the desktop spans the session every window is this process's, and
// the newest one lies on top.
std::vector<TopLevelWindow> SessionTopLevelWindows() {
  std::vector<ui::WindowHandle> handles = ui::TopLevelWindows();
  std::reverse(handles.begin(), handles.end());
  std::vector<TopLevelWindow> windows;
  for (const ui::WindowHandle handle : handles) {
    const auto info = ui::GetWindowInfo(handle);
    if (!info) continue;
    windows.push_back({handle, static_cast<std::uint32_t>(getpid()), 64, info->class_name, info->text});
  }
  return windows;
}

Status PostToEveryTopLevelWindow(std::uint32_t message, ui::WParam wparam, ui::LParam lparam) {
  for (const ui::WindowHandle handle : ui::TopLevelWindows()) (void)ui::PostMessage(handle, message, wparam, lparam);
  return kSuccess;
}

}  // namespace torven::platform::tools
