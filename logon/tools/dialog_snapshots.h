// Pictures of the dialogs a trvlogon run shows (the service provider's
// guide dialog), for a person to look at: while it lives, a thread saves
// each top-level window of this process once it is shown and its thread
// has caught up, as dialog-1.png, dialog-2.png, ... in a folder.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

#include "platform/ui/window.h"

namespace torven::logon {

class DialogSnapshots {
 public:
  // Each saved (or failed) picture is named on `out` from the saving thread;
  // the caller writes nothing there while the object lives.
  DialogSnapshots(std::filesystem::path folder, std::ostream& out);
  ~DialogSnapshots();
  DialogSnapshots(const DialogSnapshots&) = delete;
  DialogSnapshots& operator=(const DialogSnapshots&) = delete;

 private:
  void Watch();
  void SaveNewWindows();

  const std::filesystem::path folder_;
  std::ostream& out_;
  std::set<platform::ui::WindowHandle> saved_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace torven::logon
