// The desktop's table of windows. This process's windows are records here:
// their state (WindowInfo, control and dialog state) is read and changed
// under the table's lock from any thread; a record's queue is fixed when it
// is made, and only the owning thread runs or replaces its procedure.
// What another process may read of a record is published to the session
// desktop's directory with every change (session_desktop.h); the windows of
// the session's other processes are read from there. Handles, the z-order
// and the foreground are the session's; a process without a session
// desktop keeps its own here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/session_directory.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

class SessionDesktop;

// True for a window on the desktop itself: neither a child nor message-only.
inline bool IsTopLevel(const WindowInfo& info) { return (info.style & kWsChild) == 0 && info.parent == 0; }

// An animation control's clip and how far it has played.
struct AnimationState {
  std::shared_ptr<const Animation> clip;
  int frame = 0;
  int first = 0;
  int last = 0;
  int plays_left = 0;  // -1: without end
  bool playing = false;
};

// What controls keep beyond the common state; later controls add theirs.
struct ControlState {
  std::shared_ptr<const Bitmap> image;  // pictures and icons; an animation's current frame
  AnimationState animation;
  std::vector<ListItem> items;          // combo boxes and tab controls
  int selection = -1;                   // the selected item, -1 for none
  std::uint32_t text_limit = 0;         // an edit's limit in characters; 0 for the default
  bool replace_on_type = false;         // an edit whose whole text is selected
  std::uintptr_t bitmap_handle = 0;     // a static's HBITMAP set by handle
  std::uintptr_t icon_handle = 0;       // a static's HICON set by handle
  ListViewInfo list_view;               // list views' columns, rows and selection
};

// A modal dialog's end, once asked for, the answer its procedure gave for
// the message it is handling (DWLP_MSGRESULT), and the accelerators its
// loop translates.
struct DialogState {
  bool ended = false;
  LResult result = 0;
  std::optional<LResult> message_result;
  std::shared_ptr<const AcceleratorTable> accelerators;
};

struct WindowRecord {
  WindowInfo info;
  ControlState control;
  std::optional<DialogState> dialog;  // set for dialogs
  std::uint32_t close_item = 0;       // the system menu's Close item: kMfEnabled, kMfGrayed, kMfDisabled
  std::uint32_t process_id = 0;       // the owning thread's process
  std::uintptr_t icons[2] = {0, 0};    // kWmSetIcon's, by kIconSmall and kIconBig
  WindowHandle last_active_popup = 0;  // the owned window last activated (GetLastActivePopup)
  std::weak_ptr<SessionDesktop> desktop;  // where the record is published; none: nowhere
  std::shared_ptr<ThreadQueue> queue;     // fixed at creation
  // Replaced only by the owning thread (a subclass); a call holds the one
  // it started with, so a procedure may replace itself while it runs.
  std::shared_ptr<const WindowProcedure> procedure;
};

class WindowTable {
 public:
  static WindowTable& Get();

  // Adds a window with a new handle; fills in handle, thread id and process
  // id. A top-level window goes on top of its band of the z-order.
  Result<WindowHandle> Add(WindowInfo info, std::shared_ptr<ThreadQueue> queue, WindowProcedure procedure,
                           bool is_dialog);
  // Also takes the window out of the z-order.
  void Remove(WindowHandle window);
  // Removes the windows of an ended thread, without telling them, and the
  // thread's input attachments.
  void RemoveWindowsOfThread(std::uint32_t thread_id);

  // Runs `read` on the record under the shared lock; false for no window.
  // A window of another process of the session is read from the directory
  // (what it publishes: no procedure, queue or picture).
  bool Read(WindowHandle window, const std::function<void(const WindowRecord&)>& read) const;
  // Read, for this process's windows only.
  bool ReadLocal(WindowHandle window, const std::function<void(const WindowRecord&)>& read) const;
  // Runs `change` on the record under the exclusive lock; false for no window.
  bool Change(WindowHandle window, const std::function<void(WindowRecord&)>& change);
  // Handles of the windows of the session that `match`, oldest first.
  std::vector<WindowHandle> Select(const std::function<bool(const WindowInfo&)>& match) const;

  // The queue of a window of this process; null for any other.
  std::shared_ptr<ThreadQueue> QueueOf(WindowHandle window) const;

  // Runs the window's procedure on the calling thread, then, for what it
  // answered 0 to (or without a procedure), DefaultWindowProcedure; 0 for
  // no window.
  LResult CallProcedure(const Message& message) const;
  // Gives a window of this process `procedure` and returns the one it had;
  // 1400 for no such window, 5 when the calling thread does not own it.
  Result<WindowProcedure> ReplaceProcedure(WindowHandle window, WindowProcedure procedure);

  WindowHandle DesktopWindow() const { return desktop_; }
  WindowHandle Foreground() const;
  void SetForeground(WindowHandle window);

  // The top-level windows in z-order, top first; changed whole under the lock.
  std::vector<ZEntry> ZOrder() const;
  void ChangeZOrder(const std::function<void(std::vector<ZEntry>&)>& change);

  // AttachThreadInput's record: pairs (from, to).
  bool AttachInput(std::uint32_t from_thread, std::uint32_t to_thread, bool attach);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> InputAttachments() const;

  // The process `process_id`: a process of the session desktop as it
  // joined, else as the system shows it (64-bit); nothing for none.
  std::optional<DesktopProcess> ProcessOf(std::uint32_t process_id) const;
  // This process's bitness, 32 or 64.
  void SetBitness(std::uint32_t bitness);
  std::uint32_t Bitness() const;

  // The session desktop the process has joined: every window of the
  // process is published there (handles it gave to none of its windows are
  // taken over).
  void PublishAll(const std::shared_ptr<SessionDesktop>& desktop);
  // In a forked child: the parent's windows are not the child's.
  void ForgetInheritedWindows();

 private:
  WindowTable();

  // A handle for a new window: the session's, else this table's.
  Result<WindowHandle> NewHandleLocked(SessionDesktop* desktop);
  void PublishLocked(const WindowRecord& record) const;
  void WithdrawLocked(const WindowRecord& record) const;

  mutable std::shared_mutex mutex_;
  std::map<WindowHandle, std::shared_ptr<WindowRecord>> windows_;
  // The highest handle this process has given a window, on any desktop; far
  // from small integers a caller might take for handles.
  WindowHandle last_handle_ = kDesktopWindowHandle;
  WindowHandle desktop_ = kDesktopWindowHandle;
  WindowHandle foreground_ = 0;
  std::vector<ZEntry> z_order_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> input_attachments_;
  std::uint32_t bitness_ = 64;
};

// What every window does with a message its procedure leaves (answers 0
// to): the text messages (kWmSetText, kWmGetText, kWmGetTextLength) on the
// table's text; 0 for the rest.
LResult DefaultWindowProcedure(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

// What activating a top-level window does to the desktop: it comes to the
// top of its band, the windows it owns straight above it, and its owners
// remember it (GetLastActivePopup).
void NoteActivated(WindowHandle window);

// CreateWindow, making a dialog's window when `is_dialog` is set.
Result<WindowHandle> CreateWindowOfKind(const WindowSpec& spec, WindowProcedure procedure, bool is_dialog);

}  // namespace torven::platform::ui
