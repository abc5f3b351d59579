#include "platform/ui/session_desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <new>
#include <utility>

#include "platform/machine_root.h"
#include "platform/session.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/desktop.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/static_images.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

namespace fs = std::filesystem;

constexpr Win32Error kErrorMessageSyncOnly = 1159;
// The owner draws a picture on its link thread, never waiting on a busy
// window; this only bounds a peer that stopped answering.
constexpr auto kPictureWait = std::chrono::seconds(5);

// Which desktop the process is on: it changes with the machine root, the
// session and the process itself (a forked child).
struct Membership {
  std::mutex mutex;
  bool decided = false;
  std::string root;
  std::uint32_t session = 0;
  std::uint32_t process = 0;
  std::shared_ptr<SessionDesktop> desktop;
};

Membership& TheMembership() {
  static auto* membership = new Membership;  // outlives every thread's windows
  return *membership;
}

std::string ExecutablePath() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// The desktop's folder, private to its user: a folder of another user
// (the session belongs to someone else) or open to others is not joined.
bool PrivateFolder(const fs::path& folder) {
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return status.st_uid == geteuid() && (status.st_mode & 0077) == 0;
}

// WM_GETTEXT's answer from another process into the caller's buffer: the
// characters copied.
LResult CopyText(const std::u16string& text, const Message& message) {
  if (message.lparam == 0 || message.wparam == 0) return 0;
  auto* buffer = reinterpret_cast<char16_t*>(message.lparam);
  const std::size_t copied = std::min<std::size_t>(text.size(), message.wparam - 1);
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<LResult>(copied);
}

// A password edit of this process.
bool IsOwnPasswordEdit(WindowHandle window) {
  bool password = false;
  WindowTable::Get().ReadLocal(window, [&](const WindowRecord& record) { password = IsPasswordEdit(record.info); });
  return password;
}

// The picture a control of this process shows now, as the renderer picks
// it: a static's handle set by message, else the control's own picture.
std::optional<Picture> ShownPicture(WindowHandle control) {
  std::optional<Picture> shown;
  WindowTable::Get().ReadLocal(control, [&](const WindowRecord& record) {
    if (record.control.bitmap_handle != 0) {
      shown = *reinterpret_cast<const Picture*>(record.control.bitmap_handle);
    } else if (record.control.icon_handle != 0) {
      shown = PictureFromBitmap(*reinterpret_cast<const Bitmap*>(record.control.icon_handle));
    } else if (record.control.image) {
      shown = PictureFromBitmap(*record.control.image);
    }
  });
  return shown;
}

// A process leaves its desktop as it exits: its link's thread ends before
// the process's last checks (the leak checker's among them) run, and its
// windows leave the directory at once. Handlers registered before a fork
// also run in the child, which leaves only what is its own.
void LeaveAtExit(std::uint32_t process) {
  static std::uint32_t registered = 0;  // guarded by the membership's lock
  if (registered == process) return;
  registered = process;
  std::atexit([] { LeaveSessionDesktop(); });
}

}  // namespace

struct SessionDesktop::PendingPicture {
  std::promise<std::optional<Picture>> promise;
  std::uint32_t process_id = 0;
};

std::shared_ptr<SessionDesktop> SessionDesktop::Current() {
  Membership& membership = TheMembership();
  const std::string root = MachineRoot().string();
  const std::uint32_t session = CurrentSessionId();
  const std::uint32_t process = CurrentProcessId();
  std::shared_ptr<SessionDesktop> left;  // left outside the lock: its link thread may be asking
  std::lock_guard lock(membership.mutex);
  if (membership.decided && membership.process == process && membership.root == root &&
      membership.session == session) {
    return membership.desktop;
  }
  if (membership.decided && membership.process != process) {
    // A forked child: the parent's link thread and life lock are not here,
    // so its membership is neither left nor torn down in this process, and
    // the parent's windows are not the child's.
    if (membership.desktop) new std::shared_ptr<SessionDesktop>(std::move(membership.desktop));
    WindowTable::Get().ForgetInheritedWindows();
  }
  left = std::move(membership.desktop);
  membership.desktop = Join();
  if (membership.desktop) {
    WindowTable::Get().PublishAll(membership.desktop);
    LeaveAtExit(process);
  }
  membership.decided = true;
  membership.root = root;
  membership.session = session;
  membership.process = process;
  return membership.desktop;
}

void LeaveSessionDesktop() {
  Membership& membership = TheMembership();
  std::shared_ptr<SessionDesktop> left;  // left outside the lock
  std::lock_guard lock(membership.mutex);
  if (membership.process != CurrentProcessId()) return;  // a forked child has nothing of its own to leave
  left = std::move(membership.desktop);
  membership.decided = false;
}

std::optional<Picture> OtherProcessPicture(WindowHandle control) {
  if (WindowTable::Get().QueueOf(control)) return std::nullopt;
  const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current();
  return desktop ? desktop->PictureOf(control) : std::nullopt;
}

std::shared_ptr<SessionDesktop> SessionDesktop::Join() {
  try {
    const fs::path relative = SessionFolder(CurrentSessionId()).lexically_relative(MachineRoot()) / "desktop";
    const fs::path folder = MachineFolder(relative, kPrivateFolderMode);
    if (!PrivateFolder(folder)) return nullptr;
    auto directory = SessionDirectory::Open(folder);
    if (!directory) return nullptr;
    std::shared_ptr<SessionDesktop> desktop(new SessionDesktop);
    SessionDesktop* joined = desktop.get();
    joined->process_id_ = CurrentProcessId();
    joined->directory_ = std::move(*directory);
    const DesktopProcess self{joined->process_id_, static_cast<std::uint32_t>(geteuid()), WindowTable::Get().Bitness(),
                              ExecutablePath()};
    // The handlers run on the link's thread, which the desktop's destructor
    // stops before anything else goes.
    DesktopLink::Handlers handlers{
        [joined](Frame&& frame, const std::shared_ptr<Peer>& peer) { joined->OnFrame(std::move(frame), peer); },
        [joined](std::uint32_t process_id) { joined->OnPeerGone(process_id); }};
    Status entered = kErrorNotEnoughMemory;
    auto link = DesktopLink::Start(
        LinkSocketPath(folder, joined->process_id_), std::move(handlers),
        [joined, self, &entered] { entered = joined->directory_->Join(self); },
        [joined] { joined->directory_->Leave(); });
    if (!link || !entered) return nullptr;
    joined->link_ = std::move(*link);
    return desktop;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const fs::filesystem_error&) {
    return nullptr;
  }
}

SessionDesktop::~SessionDesktop() {
  link_.reset();  // stops the link's thread: no handler runs after this
  std::map<std::uint64_t, PendingSend> unanswered;
  {
    std::lock_guard lock(pending_mutex_);
    unanswered.swap(sends_);
  }
  for (auto& [id, pending] : unanswered) ThreadQueue::Answer(*pending.sent, 0);
}

PublishedWindow SessionDesktop::Publication(const WindowRecord& record, std::uint32_t process_id) {
  PublishedWindow window;
  window.info = record.info;
  if (IsPasswordEdit(record.info)) window.info.text.clear();
  window.process_id = process_id;
  window.items = record.control.items;
  window.selection = record.control.selection;
  window.text_limit = record.control.text_limit;
  window.last_active_popup = record.last_active_popup;
  window.list_view = record.control.list_view;
  window.menus = record.menus;
  window.toolbar = record.control.toolbar;
  // A column no one can see keeps its cells in this process.
  for (std::size_t column = 0; column < window.list_view.columns.size(); ++column) {
    if (window.list_view.columns[column].width != 0) continue;
    for (auto& row : window.list_view.shown) {
      if (column < row.size()) row[column].clear();
    }
  }
  window.has_picture = record.control.image != nullptr || record.control.animation.clip != nullptr ||
                       record.control.bitmap_handle != 0 || record.control.icon_handle != 0;
  return window;
}

std::optional<std::uint32_t> SessionDesktop::OwnerOf(WindowHandle window) {
  const auto published = directory_->Read(window);
  if (!published || published->process_id == process_id_) return std::nullopt;
  return published->process_id;
}

Status SessionDesktop::Post(const Message& message) {
  if (!CrossesProcesses(message.message) || message.message == kWmSetText || message.message == kWmGetText) {
    return kErrorMessageSyncOnly;
  }
  const auto owner = OwnerOf(message.window);
  if (!owner) return kErrorInvalidWindowHandle;
  Frame frame = FrameOf(FrameKind::kPost, message);
  return link_->SendTo(*owner, frame) ? kSuccess : kErrorInvalidWindowHandle;
}

Frame SessionDesktop::FrameOf(FrameKind kind, const Message& message) {
  Frame frame;
  frame.kind = kind;
  frame.sender_thread = CurrentThreadId();
  frame.window = message.window;
  frame.message = message.message;
  frame.wparam = message.wparam;
  frame.lparam = message.lparam;
  // The text messages carry their text, never the sender's address.
  if (message.message == kWmSetText) {
    frame.lparam = 0;
    frame.has_text = true;
    if (message.lparam != 0) frame.text = reinterpret_cast<const char16_t*>(message.lparam);
  } else if (message.message == kWmGetText) {
    frame.lparam = 0;
  }
  return frame;
}

Status SessionDesktop::Notify(const Message& message) {
  const auto owner = OwnerOf(message.window);
  if (!owner) return kErrorInvalidWindowHandle;
  if (!CrossesProcesses(message.message) || message.message == kWmGetText) return kErrorMessageSyncOnly;
  Frame frame = FrameOf(FrameKind::kSend, message);
  frame.flags = kSendNotify;
  return link_->SendTo(*owner, frame) ? kSuccess : kErrorInvalidWindowHandle;
}

Status SessionDesktop::Send(const Message& message, std::uint32_t flags, std::uint32_t timeout_ms, LResult& result) {
  const auto owner = OwnerOf(message.window);
  if (!owner) return kErrorInvalidWindowHandle;
  if (!CrossesProcesses(message.message)) return kErrorMessageSyncOnly;
  Frame frame = FrameOf(FrameKind::kSend, message);
  if ((flags & kSmtoAbortIfHung) != 0) frame.flags = kSendAbortIfHung;
  const std::shared_ptr<ThreadQueue> own = CurrentQueue();
  auto sent = std::make_shared<SentMessage>(message, own);
  {
    std::lock_guard lock(pending_mutex_);
    frame.id = ++last_id_;
    sends_.emplace(frame.id, PendingSend{sent, *owner});
  }
  const auto forget = [&] {
    std::lock_guard lock(pending_mutex_);
    sends_.erase(frame.id);
  };
  if (!link_->SendTo(*owner, frame)) {
    forget();
    return kErrorInvalidWindowHandle;
  }
  const bool answered = own->AwaitAnswer(*sent, timeout_ms, (flags & kSmtoBlock) == 0);
  forget();
  if (!answered) return kErrorTimeout;
  if (sent->error != kSuccess) return sent->error;
  result = sent->result;
  if (message.message == kWmGetText) result = CopyText(sent->text, message);
  return kSuccess;
}

std::optional<Picture> SessionDesktop::PictureOf(WindowHandle window) {
  const auto owner = OwnerOf(window);
  if (!owner) return std::nullopt;
  auto pending = std::make_shared<PendingPicture>();
  std::future<std::optional<Picture>> came = pending->promise.get_future();
  Frame frame;
  frame.kind = FrameKind::kPictureRequest;
  frame.window = window;
  {
    std::lock_guard lock(pending_mutex_);
    frame.id = ++last_id_;
    pending->process_id = *owner;
    pictures_.emplace(frame.id, pending);
  }
  std::optional<Picture> picture;
  if (link_->SendTo(*owner, frame) && came.wait_for(kPictureWait) == std::future_status::ready) picture = came.get();
  std::lock_guard lock(pending_mutex_);
  pictures_.erase(frame.id);
  return picture;
}

void SessionDesktop::OnFrame(Frame&& frame, const std::shared_ptr<Peer>& peer) {
  switch (frame.kind) {
    case FrameKind::kPost:
    case FrameKind::kSend:
      Deliver(std::move(frame), peer);
      return;
    case FrameKind::kAnswer:
      Answered(std::move(frame));
      return;
    case FrameKind::kPictureRequest:
      GivePicture(frame, peer);
      return;
    case FrameKind::kPicture:
      PictureCame(std::move(frame));
      return;
  }
}

void SessionDesktop::Deliver(Frame&& frame, const std::shared_ptr<Peer>& peer) {
  const bool wants_answer = frame.kind == FrameKind::kSend && (frame.flags & kSendNotify) == 0;
  const auto answer = [&](LResult result, Win32Error failure) {
    if (!wants_answer) return;
    Frame reply;
    reply.kind = FrameKind::kAnswer;
    reply.id = frame.id;
    reply.result = result;
    reply.error = failure;
    link_->Reply(peer, reply);
  };
  const std::shared_ptr<ThreadQueue> queue = WindowTable::Get().QueueOf(frame.window);
  if (!queue) return answer(0, kErrorInvalidWindowHandle);
  if (!CrossesProcesses(frame.message)) return answer(0, kErrorMessageSyncOnly);
  const bool text_message = frame.message == kWmSetText || frame.message == kWmGetText;
  if (frame.kind == FrameKind::kPost) {
    if (!text_message) queue->Post({frame.window, frame.message, frame.wparam, frame.lparam});
    return;
  }
  if ((frame.flags & kSendAbortIfHung) != 0 && queue->IsHung()) return answer(0, kErrorTimeout);
  // The window another process brought to the foreground is its thread's
  // active window.
  if (frame.message == kWmActivate && (frame.wparam & 0xFFFF) != kWaInactive) queue->SetActiveWindow(frame.window);
  // The system keeps a password edit's text from other processes.
  if (frame.message == kWmGetText && IsOwnPasswordEdit(frame.window)) return answer(0, kSuccess);

  auto sent = std::make_shared<SentMessage>();
  sent->message = {frame.window, frame.message, frame.wparam, frame.lparam};
  if (frame.message == kWmSetText) {
    sent->text = std::move(frame.text);
    sent->message.lparam = reinterpret_cast<LParam>(sent->text.c_str());
  } else if (frame.message == kWmGetText) {
    // The buffer the owner fills; the frame's bound also bounds the text.
    const std::size_t size = std::min<std::size_t>(frame.wparam, kMaxFrameBytes / sizeof(char16_t));
    sent->text.assign(size, u'\0');
    sent->message.wparam = size;
    sent->message.lparam = reinterpret_cast<LParam>(sent->text.data());
  }
  if (wants_answer) {
    // Answered on the owner's thread, perhaps after this desktop was left:
    // the answer goes on the connection the message came on.
    sent->answer_elsewhere = [peer, id = frame.id](const SentMessage& answered, LResult result) {
      Frame reply;
      reply.kind = FrameKind::kAnswer;
      reply.id = id;
      reply.result = result;
      if (answered.message.message == kWmGetText) {
        const std::size_t length = std::min<std::size_t>(std::max<LResult>(result, 0), answered.text.size());
        reply.has_text = true;
        reply.text = answered.text.substr(0, std::min(length, answered.text.find(u'\0')));
      }
      DesktopLink::Reply(peer, reply);
    };
  } else {
    sent->answer_elsewhere = [](const SentMessage&, LResult) {};
  }
  if (!queue->Send(sent)) answer(0, kSuccess);
}

void SessionDesktop::Answered(Frame&& frame) {
  std::shared_ptr<SentMessage> sent;
  {
    std::lock_guard lock(pending_mutex_);
    const auto found = sends_.find(frame.id);
    if (found == sends_.end()) return;  // the sender gave up waiting
    sent = std::move(found->second.sent);
    sends_.erase(found);
  }
  sent->text = std::move(frame.text);
  sent->error = frame.error;
  ThreadQueue::Answer(*sent, frame.result);
}

void SessionDesktop::GivePicture(const Frame& frame, const std::shared_ptr<Peer>& peer) {
  Frame reply;
  reply.kind = FrameKind::kPicture;
  reply.id = frame.id;
  if (const auto picture = ShownPicture(frame.window)) {
    reply.width = picture->width;
    reply.height = picture->height;
    reply.pixels.reserve(std::size_t(picture->width) * picture->height);
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) reply.pixels.push_back(picture->ColourAt(x, y));
    }
  }
  link_->Reply(peer, reply);
}

void SessionDesktop::PictureCame(Frame&& frame) {
  std::shared_ptr<PendingPicture> pending;
  {
    std::lock_guard lock(pending_mutex_);
    const auto found = pictures_.find(frame.id);
    if (found == pictures_.end()) return;
    pending = std::move(found->second);
    pictures_.erase(found);
  }
  std::optional<Picture> picture;
  if (frame.width > 0 && frame.height > 0) {
    picture.emplace();
    picture->width = frame.width;
    picture->height = frame.height;
    picture->rgb.reserve(frame.pixels.size() * 3);
    for (const std::uint32_t colour : frame.pixels) {
      picture->rgb.push_back(static_cast<std::uint8_t>(colour >> 16));
      picture->rgb.push_back(static_cast<std::uint8_t>(colour >> 8));
      picture->rgb.push_back(static_cast<std::uint8_t>(colour));
    }
  }
  pending->promise.set_value(std::move(picture));
}

void SessionDesktop::OnPeerGone(std::uint32_t process_id) {
  std::vector<std::shared_ptr<SentMessage>> unanswered;
  std::vector<std::shared_ptr<PendingPicture>> undrawn;
  {
    std::lock_guard lock(pending_mutex_);
    std::erase_if(sends_, [&](auto& entry) {
      if (entry.second.process_id != process_id) return false;
      unanswered.push_back(std::move(entry.second.sent));
      return true;
    });
    std::erase_if(pictures_, [&](auto& entry) {
      if (entry.second->process_id != process_id) return false;
      undrawn.push_back(std::move(entry.second));
      return true;
    });
  }
  // As from a thread that ended: 0 at once.
  for (const auto& sent : unanswered) ThreadQueue::Answer(*sent, 0);
  for (const auto& pending : undrawn) pending->promise.set_value(std::nullopt);
}

}  // namespace torven::platform::ui

namespace torven::platform::ui {

bool CrossesProcesses(std::uint32_t message) {
  switch (message) {
    // Their parameters point at structures or texts in the sender's memory;
    // the window system carries only the three text messages' texts.
    case kWmCreate:
    case kWmNotify:
    case kWmInitDialog:
    case kWmTimer:  // lParam may name a procedure
    case kCbAddString:
    case kCbGetLbText:
    case kCbInsertString:
    case kCbFindString:
    case kCbSelectString:
    case kCbFindStringExact:
    case kTcmGetItem:
    case kTcmInsertItem:
    case kStmSetImage:
    case kStmGetImage:
    case kAcmOpen:
    case kTbAddBitmap:
    case kTbAddButtonsW:
      return false;
    default:
      return true;
  }
}

}  // namespace torven::platform::ui
