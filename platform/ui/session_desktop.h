// The session desktop: every process of a logon session (one machine root,
// one CurrentSessionId()) that uses the window system is on one desktop.
// The readable state of every window lies in the session's directory
// (session_directory.h), where any process reads it without a message to
// the window's owner; messages to another process's window go over the
// desktop link (desktop_link.h) to the owner's thread queue.
//
// A process joins on first use. It joins again when its machine root or
// session changes (tests point each case at a root of its own) or when it
// was forked: the child is a process of its own. A process that cannot
// reach its session's desktop (its folder cannot be made, or belongs to
// another user) keeps a desktop of its own, as before.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/desktop_link.h"
#include "platform/ui/picture.h"
#include "platform/ui/session_directory.h"
#include "platform/ui/thread_queue.h"

namespace torven::platform::ui {

struct WindowRecord;

class SessionDesktop : public std::enable_shared_from_this<SessionDesktop> {
 public:
  // The desktop the calling process is on now, joined on first use; null
  // when the process keeps a desktop of its own.
  static std::shared_ptr<SessionDesktop> Current();

  ~SessionDesktop();
  SessionDesktop(const SessionDesktop&) = delete;
  SessionDesktop& operator=(const SessionDesktop&) = delete;

  SessionDirectory& Directory() { return *directory_; }
  std::uint32_t ProcessId() const { return process_id_; }

  // What another process may read of `record` (a password edit's text
  // stays here).
  static PublishedWindow Publication(const WindowRecord& record, std::uint32_t process_id);

  // Messages to a window of another process; 1400 when `message.window`
  // is none, 1159 for a message that does not cross (it carries a pointer;
  // the text messages are sent, never posted). Send waits on the calling
  // thread's queue as SendMessageTimeout's `flags` say, up to `timeout_ms`
  // on the injectable clock (1460 then, or at once for a hung owner with
  // kSmtoAbortIfHung); an owner that ends answers 0 at once.
  Status Post(const Message& message);
  Status Notify(const Message& message);
  Status Send(const Message& message, std::uint32_t flags, std::uint32_t timeout_ms, LResult& result);
  // The picture a control of another process shows, drawn by its owner;
  // nothing when it shows none or the owner did not answer.
  std::optional<Picture> PictureOf(WindowHandle window);

 private:
  struct PendingSend {
    std::shared_ptr<SentMessage> sent;
    std::uint32_t process_id = 0;  // the owner, whose end answers it
  };
  struct PendingPicture;

  SessionDesktop() = default;
  static std::shared_ptr<SessionDesktop> Join();

  std::optional<std::uint32_t> OwnerOf(WindowHandle window);
  static Frame FrameOf(FrameKind kind, const Message& message);
  void OnFrame(Frame&& frame, const std::shared_ptr<Peer>& peer);
  void OnPeerGone(std::uint32_t process_id);
  void Deliver(Frame&& frame, const std::shared_ptr<Peer>& peer);
  void Answered(Frame&& frame);
  void GivePicture(const Frame& frame, const std::shared_ptr<Peer>& peer);
  void PictureCame(Frame&& frame);

  std::uint32_t process_id_ = 0;
  std::unique_ptr<SessionDirectory> directory_;
  std::unique_ptr<DesktopLink> link_;
  std::mutex pending_mutex_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, PendingSend> sends_;
  std::map<std::uint64_t, std::shared_ptr<PendingPicture>> pictures_;
};

// The process leaves its session desktop now (its link's thread ends, its
// windows leave the directory) and joins again at its next call that needs
// the desktop. Tests call it before they fork: a child forked while another
// thread runs may hang, and may start no thread under ThreadSanitizer.
TORVEN_PLATFORM_API void LeaveSessionDesktop();

// The picture a control of another process of the session shows, drawn by
// its owner; nothing for a control of this process or one showing none.
TORVEN_PLATFORM_API std::optional<Picture> OtherProcessPicture(WindowHandle control);

// Whether `message` may go to another process: the three text messages
// carry their text; a message whose parameter is a pointer into the
// sender's memory does not cross.
bool CrossesProcesses(std::uint32_t message);

}  // namespace torven::platform::ui
