// The session directory: what every process of a logon session reads of the
// desktop's windows without messaging their owner or waiting on it.
//
// One file per session desktop, mapped shared by every process of the
// session: the windows (each a serialized PublishedWindow with a checksum),
// the process table, the handle counter, the z-order, the foreground window
// and the registered message names. One process-shared robust mutex guards
// it and is held only for short copies, never while a window procedure runs.
// A process that dies holding that mutex leaves the next locker to repair
// the file: a slot left mid-write is dropped, the rest stay.
//
// Each member process holds its entry's life lock (a robust mutex) on the
// thread that joined, for as long as it is a member. A process that ended
// without Leave (killed, _exit) leaves that lock owner-dead; whoever finds it
// so sweeps the process's windows and entry. Nothing of a dead process is
// ever returned.
//
// Fork: a child inherits the mapping but is not a member. It must Open its
// own SessionDirectory object (and Join again); the parent's object copied
// into the child is never used there, and destroying it in the child only
// unmaps the child's view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menus.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

inline constexpr WindowHandle kDesktopWindowHandle = 0x10010;

struct DesktopProcess {  // one entry of the process table
  std::uint32_t process_id = 0;
  std::uint32_t user_id = 0;
  std::uint32_t bitness = 64;  // 32 or 64
  std::string executable;      // /proc/<pid>/exe as read, uncut

  bool operator==(const DesktopProcess&) const = default;
};

struct PublishedWindow {         // what every process reads of a window
  WindowInfo info;               // handle, class, text ("" for a password edit), styles, rect,
                                 // parent, owner, id, thread_id, properties
  std::uint32_t process_id = 0;  // on reading, always the owner's process id
  std::vector<ListItem> items;   // combo box / tab items
  int selection = -1;
  std::uint32_t text_limit = 0;  // an edit's limit
  WindowHandle last_active_popup = 0;  // the owned window last activated (GetLastActivePopup)
  bool has_picture = false;      // the owner holds a picture (drawn by the owner on request)
  ListViewInfo list_view;        // a list view's columns, rows, selection and the cells it shows
  WindowMenus menus;             // its menu bar, system menu and the popup open on it
  ToolbarInfo toolbar;           // a toolbar's buttons and the tip it shows
};

struct ZEntry {  // top-level windows, top first
  WindowHandle window;
  bool topmost;
  bool operator==(const ZEntry&) const = default;
};

namespace directory_layout {
struct Layout;
class LockedDirectory;
}  // namespace directory_layout

class TORVEN_PLATFORM_API SessionDirectory {
 public:
  // Capacities of the file; reaching one gives 8 (not enough memory).
  static constexpr std::size_t kProcessCapacity = 256;
  static constexpr std::size_t kWindowCapacity = 16384;
  static constexpr std::size_t kDefaultArenaBytes = std::size_t{64} << 20;  // sparse: costs only what is used

  // Opens the directory file in `folder` (made 0700 by the caller), making it
  // when missing, with room for `arena_bytes` of window data (an existing
  // file keeps its own). Refuses with 5 a file that is not a regular file of
  // our user or that its group or others may reach, and with 13 one of
  // another format or size.
  static Result<std::unique_ptr<SessionDirectory>> Open(const std::filesystem::path& folder,
                                                        std::size_t arena_bytes = kDefaultArenaBytes);
  ~SessionDirectory();
  SessionDirectory(const SessionDirectory&) = delete;
  SessionDirectory& operator=(const SessionDirectory&) = delete;

  // Adds the calling process to the process table and takes its life lock ON THE CALLING THREAD,
  // which must live as long as the membership (the link's thread). A process whose life lock is
  // found dead (it ended without Leave) is swept with its windows by whoever finds it.
  // 87 when already a member, 8 when the table is full.
  Status Join(const DesktopProcess& self);
  // Removes this process's windows and entry (a normal end); releases the life lock (must be called
  // on the thread that joined; from another thread the lock goes when that thread ends).
  void Leave();
  Result<WindowHandle> NewHandle();  // 8 when the 32-bit space is used up
  // The counter moves past `handle`: a process joining gives no window a
  // handle it has held on a desktop it was on before.
  void SkipHandlesThrough(WindowHandle handle);
  // Adds or replaces a window of this process under a handle NewHandle gave,
  // or one it brings from a desktop it was on before (the counter moves past
  // it): 5 when not a member or the window is another process's, 87 for a
  // handle outside kDesktopWindowHandle+1..0xFFFFFFFF, 8 when full.
  Status Publish(const PublishedWindow& window);
  void Withdraw(WindowHandle window);                              // also leaves the z-order and the foreground
  std::optional<PublishedWindow> Read(WindowHandle window) const;  // nothing: no (live) window
  // Handles of live windows that `match`, oldest first; the desktop window
  // is not among them. kOtherProcesses leaves this process's windows out
  // unread (it reads its own from its table).
  enum class Whose { kEveryProcess, kOtherProcesses };
  std::vector<WindowHandle> Select(const std::function<bool(const PublishedWindow&)>& match,
                                   Whose whose = Whose::kEveryProcess) const;
  std::optional<DesktopProcess> Process(std::uint32_t process_id) const;  // live processes only
  std::vector<DesktopProcess> Processes() const;
  // Z-order of top-level windows, changed whole under the directory's lock
  // (`change` must be short: no window procedure, no directory call). Only
  // live top-level windows stay, each once.
  std::vector<ZEntry> ZOrder() const;
  void ChangeZOrder(const std::function<void(std::vector<ZEntry>&)>& change);
  WindowHandle Foreground() const;
  void SetForeground(WindowHandle window);  // 0 for none; ignored for no live window
  // The number of a registered message name (case ignored) for the whole
  // session, from 0xC000; 0 for an empty name or past 0xFFFF.
  std::uint32_t RegisterMessage(std::string_view name);

 private:
  SessionDirectory(directory_layout::Layout* layout, std::size_t mapped_bytes);
  // True while this object's membership holds: not left, not swept.
  bool Member(directory_layout::LockedDirectory& directory) const;
  void ReleaseLifeLock();

  directory_layout::Layout* layout_;
  std::size_t mapped_bytes_;
  // Membership, valid only in the process that joined (see fork above).
  int member_pid_ = 0;
  std::uint32_t member_slot_ = 0;
  std::uint32_t member_thread_ = 0;
  std::uint64_t membership_ = 0;
  int life_lock_pid_ = 0;  // the process whose thread holds the life lock
};

// Called in Publish once the window's slot is marked mid-write and its data
// written, before the slot is marked whole, with the directory's lock held:
// only tests set it, to end a writer there.
TORVEN_PLATFORM_API void SetDirectoryWriteHookForTesting(void (*hook)());

}  // namespace torven::platform::ui
