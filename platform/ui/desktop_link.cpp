// The link's sockets and its thread: one poll over the wake-up eventfd, the
// listener and every connection; each connection's unread bytes gathered
// until a frame is whole, then decoded and handed on.
#include "platform/ui/desktop_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include "platform/kernel/deadline.h"

namespace torven::platform::ui {

// One connection as the link thread reads it.
struct DesktopLink::Connection {
  std::shared_ptr<Peer> peer;
  bool outgoing = false;
  std::vector<std::uint8_t> buffer;                // reused from read to read
  std::size_t unread = 0;                          // bytes of `buffer` not yet handed on
  std::optional<kernel::Deadline> frame_deadline;  // set while a frame is begun
};

namespace {

// What one read takes at most: frames of a few hundred bytes come many at a
// time, a picture's in several reads.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

Result<sockaddr_un> AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return Result<sockaddr_un>::Error(kErrorInvalidParameter);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

const sockaddr* AsSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// The peer's credentials, or nothing when the socket has none to give.
std::optional<ucred> PeerCredentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials;
}

bool OfOurUid(const ucred& credentials) { return credentials.uid == ::geteuid(); }

// Whether a live process listens at `address` (a connection is accepted).
bool SomeoneListens(const sockaddr_un& address) {
  const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.valid()) return false;
  return ::connect(probe.get(), AsSockaddr(address), sizeof address) == 0 || errno == EAGAIN;
}

// Clears `path` for a new socket: nothing there, or a socket of a process
// that died.
Status ClearSocketPath(const std::filesystem::path& path, const sockaddr_un& address) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Status() : Status(kErrorAccessDenied);
  if (!S_ISSOCK(status.st_mode) || SomeoneListens(address)) return kErrorAlreadyExists;
  return ::unlink(path.c_str()) == 0 ? Status() : Status(kErrorAccessDenied);
}

// A listening socket at `path`, 0600 as the bind makes it: the socket's own
// mode is set first, so no moment exists where another user could connect.
Result<UniqueFd> Listen(const std::filesystem::path& path) {
  const auto address = AddressOf(path);
  if (!address) return Result<UniqueFd>::Error(address.error());
  if (const Status cleared = ClearSocketPath(path, *address); !cleared) return Result<UniqueFd>::Error(cleared.error());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) return Result<UniqueFd>::Error(kErrorNotEnoughMemory);
  if (::fchmod(listener.get(), 0600) != 0 || ::bind(listener.get(), AsSockaddr(*address), sizeof *address) != 0) {
    return Result<UniqueFd>::Error(kErrorAccessDenied);
  }
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    ::unlink(path.c_str());
    return Result<UniqueFd>::Error(kErrorAccessDenied);
  }
  return listener;
}

// A connection to the link of `process_id` at `path`, checked to be that
// process and of our uid; nothing when it is not.
std::optional<UniqueFd> Connect(const std::filesystem::path& path, std::uint32_t process_id) {
  const auto address = AddressOf(path);
  if (!address) return std::nullopt;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid() || ::connect(fd.get(), AsSockaddr(*address), sizeof *address) != 0) return std::nullopt;
  const auto credentials = PeerCredentials(fd.get());
  if (!credentials || !OfOurUid(*credentials) || static_cast<std::uint32_t>(credentials->pid) != process_id) {
    return std::nullopt;
  }
  return fd;
}

timespec AsTimespec(std::chrono::nanoseconds span) {
  return {static_cast<time_t>(span.count() / 1000000000), static_cast<long>(span.count() % 1000000000)};
}

}  // namespace

std::filesystem::path LinkSocketPath(const std::filesystem::path& folder, std::uint32_t process_id) {
  return folder / ("p" + std::to_string(process_id) + ".sock");
}

bool Peer::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(write_mutex_);
  std::optional<kernel::Deadline> deadline;  // started by the first full buffer
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) {
      if (!deadline) deadline.emplace(kWriteTimeLimitMs);
      if (kernel::AwaitDescriptor(fd_.get(), POLLOUT, *deadline)) continue;
    }
    ShutDown();
    return false;
  }
  return true;
}

void Peer::ShutDown() { ::shutdown(fd_.get(), SHUT_RDWR); }

Result<std::unique_ptr<DesktopLink>> DesktopLink::Start(std::filesystem::path socket_path, Handlers handlers,
                                                       std::function<void()> on_start,
                                                       std::function<void()> on_stop) {
  using Made = Result<std::unique_ptr<DesktopLink>>;
  auto listener = Listen(socket_path);
  if (!listener) return Made::Error(listener.error());
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) {
    ::unlink(socket_path.c_str());
    return Made::Error(kErrorNotEnoughMemory);
  }
  std::unique_ptr<DesktopLink> link(
      new DesktopLink(std::move(socket_path), std::move(*listener), std::move(wake), std::move(handlers)));
  std::promise<void> started;
  std::future<void> has_started = started.get_future();
  link->thread_ = std::thread([link = link.get(), started = std::move(started), on_start = std::move(on_start),
                               on_stop = std::move(on_stop)]() mutable {
    if (on_start) on_start();
    started.set_value();
    link->Run(on_stop);
  });
  has_started.wait();
  return link;
}

DesktopLink::DesktopLink(std::filesystem::path socket_path, UniqueFd listener, UniqueFd wake, Handlers handlers)
    : socket_path_(std::move(socket_path)),
      listener_(std::move(listener)),
      wake_(std::move(wake)),
      handlers_(std::move(handlers)) {}

DesktopLink::~DesktopLink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  ::unlink(socket_path_.c_str());
}

void DesktopLink::Wake() {
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

void DesktopLink::Run(const std::function<void()>& on_stop) {
  std::vector<Connection> connections;
  std::vector<pollfd> polled;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    Adopt(connections);
    polled.assign({{wake_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
    for (const Connection& connection : connections) polled.push_back({connection.peer->fd(), POLLIN, 0});
    const auto sleep = NextSleep(connections);
    const timespec wait = AsTimespec(sleep.value_or(std::chrono::nanoseconds(0)));
    if (::ppoll(polled.data(), polled.size(), sleep ? &wait : nullptr, nullptr) < 0 && errno != EINTR) break;

    if (polled[0].revents != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake_.get(), &count, sizeof count);
    }
    // Connections first: the indexes of `polled` follow `connections` as
    // they were before this round's changes.
    std::vector<bool> ended(connections.size(), false);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection& connection = connections[i];
      if (polled[i + 2].revents != 0 && !ReadFrom(connection)) ended[i] = true;
      if (connection.frame_deadline && connection.frame_deadline->HasPassed()) ended[i] = true;
    }
    for (std::size_t i = connections.size(); i-- > 0;) {
      if (!ended[i]) continue;
      Drop(connections[i]);
      connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (polled[1].revents != 0) AcceptAll(connections);
  }
  for (Connection& connection : connections) connection.peer->ShutDown();
  {
    std::lock_guard lock(mutex_);
    for (auto& [process_id, peer] : outgoing_) peer->ShutDown();
    outgoing_.clear();
    new_outgoing_.clear();
  }
  if (on_stop) on_stop();
}

std::optional<std::chrono::nanoseconds> DesktopLink::NextSleep(const std::vector<Connection>& connections) {
  std::optional<std::chrono::nanoseconds> sleep;
  for (const Connection& connection : connections) {
    const auto slice = connection.frame_deadline ? connection.frame_deadline->NextSleep() : std::nullopt;
    if (slice && (!sleep || *slice < *sleep)) sleep = slice;
  }
  return sleep;
}

void DesktopLink::Adopt(std::vector<Connection>& connections) {
  std::vector<std::shared_ptr<Peer>> adopted;
  {
    std::lock_guard lock(mutex_);
    adopted.swap(new_outgoing_);
  }
  for (auto& peer : adopted) connections.push_back(Connection{std::move(peer), true, {}, 0, std::nullopt});
}

void DesktopLink::AcceptAll(std::vector<Connection>& connections) {
  for (;;) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left, or no descriptor to take it with
    }
    // Another uid's connection, or one over the cap, closes here unread.
    const auto credentials = PeerCredentials(fd.get());
    if (!credentials || !OfOurUid(*credentials)) continue;
    const auto incoming = std::count_if(connections.begin(), connections.end(),
                                        [](const Connection& connection) { return !connection.outgoing; });
    if (static_cast<std::size_t>(incoming) >= kMaxLinkConnections) continue;
    auto peer = std::make_shared<Peer>(std::move(fd), static_cast<std::uint32_t>(credentials->pid));
    connections.push_back(Connection{std::move(peer), false, {}, 0, std::nullopt});
  }
}

// Reads what the connection has and hands on every frame that is whole.
// False when the connection ends: closed by the peer, or bad input.
bool DesktopLink::ReadFrom(Connection& connection) {
  std::vector<std::uint8_t>& buffer = connection.buffer;
  const std::size_t had = connection.unread;
  const std::size_t room = std::min(kReadChunkBytes, kMaxFrameBytes - had);
  if (buffer.size() < had + room) buffer.resize(had + room);
  const ssize_t got = ::recv(connection.peer->fd(), buffer.data() + had, room, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;
  const std::size_t filled = had + static_cast<std::size_t>(got);

  std::size_t at = 0;
  while (filled - at >= kFramePrefixBytes) {
    const std::span<const std::uint8_t> rest(buffer.data() + at, filled - at);
    const auto size = FrameBytesFromPrefix(rest.first<kFramePrefixBytes>());
    if (!size) return false;
    if (rest.size() < *size) break;
    auto frame = DecodeFrame(rest.first(*size));
    if (!frame) return false;
    at += *size;
    if (handlers_.on_frame) handlers_.on_frame(std::move(*frame), connection.peer);
  }
  connection.unread = filled - at;
  std::memmove(buffer.data(), buffer.data() + at, connection.unread);
  if (connection.unread == 0 && buffer.size() > kReadChunkBytes) {
    buffer = {};  // a picture's room goes back
  }
  // A frame is begun when bytes of it wait; its time runs from its first
  // byte's arrival (or the end of the frame before it in the same read).
  if (connection.unread == 0) {
    connection.frame_deadline.reset();
  } else if (had == 0 || at > 0) {
    connection.frame_deadline.emplace(kFrameTimeLimitMs);
  }
  return true;
}

void DesktopLink::Drop(Connection& connection) {
  connection.peer->ShutDown();
  if (connection.outgoing) {
    std::lock_guard lock(mutex_);
    const auto found = outgoing_.find(connection.peer->process_id());
    if (found != outgoing_.end() && found->second == connection.peer) outgoing_.erase(found);
  }
  if (handlers_.on_peer_gone) handlers_.on_peer_gone(connection.peer->process_id());
}

std::shared_ptr<Peer> DesktopLink::OutgoingPeer(std::uint32_t process_id) {
  std::lock_guard lock(mutex_);
  if (stopping_) return nullptr;
  if (const auto found = outgoing_.find(process_id); found != outgoing_.end()) return found->second;
  if (outgoing_.size() >= kMaxLinkConnections) return nullptr;
  auto fd = Connect(LinkSocketPath(socket_path_.parent_path(), process_id), process_id);
  if (!fd) return nullptr;
  auto peer = std::make_shared<Peer>(std::move(*fd), process_id);
  outgoing_.emplace(process_id, peer);
  new_outgoing_.push_back(peer);
  Wake();
  return peer;
}

bool DesktopLink::SendTo(std::uint32_t process_id, const Frame& frame) {
  const std::vector<std::uint8_t> bytes = EncodeFrame(frame);
  if (bytes.size() > kMaxFrameBytes) return false;
  const auto peer = OutgoingPeer(process_id);
  return peer && peer->Write(bytes);
}

bool DesktopLink::Reply(const std::shared_ptr<Peer>& peer, const Frame& frame) {
  const std::vector<std::uint8_t> bytes = EncodeFrame(frame);
  return peer && bytes.size() <= kMaxFrameBytes && peer->Write(bytes);
}

}  // namespace torven::platform::ui
