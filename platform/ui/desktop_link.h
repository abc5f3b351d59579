// The desktop link: how the processes of one desktop (one logon session)
// hand each other frames (desktop_wire.h).
//
// Each process listens on one Unix stream socket, "p<pid>.sock" in the
// desktop's folder (made 0700 by the caller; the socket is 0600 from the
// moment it exists). A process sends to another by connecting to that
// process's socket once and keeping the connection; the other side answers
// on the same connection. One thread per link (the link thread) accepts,
// reads every connection, incoming and outgoing, and hands each whole frame
// to Handlers::on_frame.
//
// Whom it talks to: only processes of its own uid. The peer's credentials
// (SO_PEERCRED) are checked as a connection is accepted and as one is made;
// any other uid's connection is closed before a byte of it is read. The
// pid a frame is from is the one the kernel gives for its connection.
//
// Bounds: a frame must arrive whole within kFrameTimeLimitMs of its first
// byte (on the injectable clock); a connection never holds more than
// kMaxFrameBytes unread; a frame the codec refuses, or whose prefix is over
// kMaxFrameBytes, ends its connection before anything of it is handed on;
// at most kMaxLinkConnections connections each way; a write that cannot go
// on for kWriteTimeLimitMs (a peer that stopped reading) gives up and ends
// its connection. Whenever a connection ends, on_peer_gone names its process.
//
// Threads: SendTo and Reply may be called from any thread, the link thread
// (on_frame) included; frames on one connection are written whole, one at a
// time, and read in the order written. on_frame should hand work on rather
// than do it: the link reads nothing else while it runs.
//
// Fork: a child forked from a process with a link must neither use nor
// destroy the parent's DesktopLink (its link thread does not exist in the
// child); it lets it go (release the pointer) and starts its own link at its
// own socket. Every descriptor of the link is close-on-exec.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/desktop_wire.h"
#include "platform/unique_fd.h"

namespace torven::platform::ui {

inline constexpr std::uint32_t kFrameTimeLimitMs = 5000;
inline constexpr std::uint32_t kWriteTimeLimitMs = 5000;
inline constexpr std::size_t kMaxLinkConnections = 64;

// The socket of process `process_id` in the desktop's `folder`.
TORVEN_PLATFORM_API std::filesystem::path LinkSocketPath(const std::filesystem::path& folder,
                                                         std::uint32_t process_id);

// One connection to another process of the desktop. Held by the link and by
// whoever still means to reply on it; once the connection has ended, a
// Reply on it fails.
class TORVEN_PLATFORM_API Peer {
 public:
  Peer(UniqueFd fd, std::uint32_t process_id) : fd_(std::move(fd)), process_id_(process_id) {}
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The process at the other end, as the kernel gave it.
  std::uint32_t process_id() const { return process_id_; }

 private:
  friend class DesktopLink;
  // Writes `bytes` whole, within kWriteTimeLimitMs; on failure ends the
  // connection (a frame cut short leaves the stream unreadable).
  bool Write(std::span<const std::uint8_t> bytes);
  // Ends the connection both ways; the descriptor stays held until the last
  // holder lets go, so its number is never reused under a writer.
  void ShutDown();
  int fd() const { return fd_.get(); }

  UniqueFd fd_;
  std::uint32_t process_id_;
  std::mutex write_mutex_;
};

class TORVEN_PLATFORM_API DesktopLink {
 public:
  struct Handlers {
    // A whole frame, checked by the codec, and the connection it came on.
    // Runs on the link thread.
    std::function<void(Frame&&, std::shared_ptr<Peer>)> on_frame;
    // A connection to or from `process_id` ended (the process died, closed,
    // or was dropped for bad input or a stall). Runs on the link thread, once
    // per connection: a process with connections both ways is named twice.
    std::function<void(std::uint32_t process_id)> on_peer_gone;
  };

  // Listens on `socket_path` (0600), replacing a socket left by a process
  // that died (kErrorAlreadyExists when a live one listens there, or the path
  // is not a socket), and starts the link thread. `on_start` runs first on
  // that thread, and Start returns once it has; `on_stop` runs last on it,
  // as the link is destroyed. Other processes reach the link at
  // LinkSocketPath(folder, pid), so `socket_path` is named that way except in
  // tests. Errors: kErrorInvalidParameter (path too long for a socket),
  // kErrorAccessDenied, kErrorNotEnoughMemory.
  static Result<std::unique_ptr<DesktopLink>> Start(std::filesystem::path socket_path, Handlers handlers,
                                                    std::function<void()> on_start, std::function<void()> on_stop);

  // Stops the link thread (on_stop runs), ends every connection (without
  // on_peer_gone) and removes the socket.
  ~DesktopLink();
  DesktopLink(const DesktopLink&) = delete;
  DesktopLink& operator=(const DesktopLink&) = delete;

  // Sends `frame` to process `process_id` at LinkSocketPath(folder of this
  // link's socket, process_id), connecting once and keeping the connection;
  // frames answering it come back through on_frame. False when the process
  // cannot be reached or is not of our uid, the frame is over
  // kMaxFrameBytes, or the write failed (the connection then ends).
  bool SendTo(std::uint32_t process_id, const Frame& frame);

  // Writes `frame` on the connection `peer` came on, which outlives the
  // link while anyone holds it. False as SendTo.
  static bool Reply(const std::shared_ptr<Peer>& peer, const Frame& frame);

 private:
  struct Connection;
  DesktopLink(std::filesystem::path socket_path, UniqueFd listener, UniqueFd wake, Handlers handlers);

  void Run(const std::function<void()>& on_stop);
  // How long the link thread may sleep before a begun frame's time limit
  // needs a look; nothing when no frame is begun.
  static std::optional<std::chrono::nanoseconds> NextSleep(const std::vector<Connection>& connections);
  void Adopt(std::vector<Connection>& connections);
  void AcceptAll(std::vector<Connection>& connections);
  bool ReadFrom(Connection& connection);
  void Drop(Connection& connection);
  std::shared_ptr<Peer> OutgoingPeer(std::uint32_t process_id);
  void Wake();

  const std::filesystem::path socket_path_;
  const UniqueFd listener_;
  const UniqueFd wake_;  // an eventfd: stop, or an outgoing connection to read
  const Handlers handlers_;

  std::mutex mutex_;  // guards what follows
  bool stopping_ = false;
  std::map<std::uint32_t, std::shared_ptr<Peer>> outgoing_;
  std::vector<std::shared_ptr<Peer>> new_outgoing_;  // for the link thread to start reading

  std::thread thread_;
};

}  // namespace torven::platform::ui
