// WindowSnapshots: pictures of the dialogs a program shows (a service
// provider's guide dialog), for a person to look at afterwards. While it
// lives, a thread saves each top-level window of the process once it is
// shown and its thread has caught up, as dialog-1.png, dialog-2.png, ... in
// a folder; a last look when it ends catches what is shown then. For
// tools: it looks every 5 ms of real time.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

#include "platform/ui/window.h"

namespace torven::platform::ui {

class WindowSnapshots {
 public:
  // Each saved (or failed) picture is named on `out` from the saving thread;
  // the caller writes nothing there while the object lives.
  WindowSnapshots(std::filesystem::path folder, std::ostream& out);
  ~WindowSnapshots();
  WindowSnapshots(const WindowSnapshots&) = delete;
  WindowSnapshots& operator=(const WindowSnapshots&) = delete;

 private:
  void Watch();
  void SaveNewWindows();

  const std::filesystem::path folder_;
  std::ostream& out_;
  std::set<WindowHandle> saved_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace torven::platform::ui
