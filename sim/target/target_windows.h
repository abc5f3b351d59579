// trvtarget's windows: made from a layout on the calling thread, every
// message they get recorded, run until the main window is closed.
//
// A call-window-procedure hook on the thread records the sent messages and
// the loop records the posted ones, so a control's messages are recorded
// too while its class's own procedure handles them. The windows answer as a
// logon dialog does: its OK button (id 1) prints what the edits hold, never
// a password (only its length), Cancel (id 2) or kWmClose closes the
// window; closing the main window, or a kWmQuit, ends the loop. Controls
// made or shown late wait on timers of their top-level window, so on the
// injectable clock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/ui/hooks.h"
#include "platform/ui/window.h"
#include "sim/target/target_layout.h"

namespace torven::sim::target {

class TargetWindows {
 public:
  // Makes the windows of `layout` (kept with the object) owned by the
  // calling thread. Records go to `record`, logon lines to `out`; both must
  // outlive the object. Fails with the window system's error when a window
  // cannot be made.
  static platform::Result<std::unique_ptr<TargetWindows>> Create(const TargetLayout& layout, std::ostream& record,
                                                                 std::ostream& out);
  ~TargetWindows();
  TargetWindows(const TargetWindows&) = delete;
  TargetWindows& operator=(const TargetWindows&) = delete;

  platform::ui::WindowHandle MainWindow() const { return main_; }

  // Runs the calling thread's message loop until the main window is gone
  // or a kWmQuit comes.
  void Run();

 private:
  // A control made or shown when its top-level window's timer (id: index
  // in pending_ + 1) fires.
  struct Pending {
    const ControlLayout* control = nullptr;
    platform::ui::WindowHandle parent = 0;  // for one made late
    platform::ui::WindowHandle shown = 0;   // for one shown late
  };

  TargetWindows(const TargetLayout& layout, std::ostream& record, std::ostream& out)
      : layout_(layout), record_(record), out_(out) {}

  platform::Status MakeWindows();
  // Makes `control` and its children, or sets the timer that makes it
  // late (`its_time` when that timer fired).
  platform::Status MakeControl(const ControlLayout& control, platform::ui::WindowHandle parent,
                               platform::ui::WindowHandle top, bool its_time = false);
  platform::Status MakeChildren(const std::vector<ControlLayout>& children, platform::ui::WindowHandle parent,
                                platform::ui::WindowHandle top);
  platform::ui::LResult Procedure(platform::ui::WindowHandle window, std::uint32_t message, platform::ui::WParam wparam,
                                  platform::ui::LParam lparam);
  void Command(platform::ui::WindowHandle window, platform::ui::WParam wparam, platform::ui::LParam lparam);
  void RunPending(platform::ui::WindowHandle top, std::uintptr_t timer);
  void PrintLogon(platform::ui::WindowHandle top);
  void Record(const platform::ui::Message& message, bool sent);

  const TargetLayout layout_;
  std::ostream& record_;
  std::ostream& out_;
  platform::ui::HookHandle hook_ = 0;
  std::vector<platform::ui::OwnedWindow> windows_;  // top-level, the main window first
  platform::ui::WindowHandle main_ = 0;             // 0 once the windows are going
  std::vector<Pending> pending_;
  std::map<platform::ui::WindowHandle, std::string> labels_;  // of the edits
};

}  // namespace torven::sim::target
