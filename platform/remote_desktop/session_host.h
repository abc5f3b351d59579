// The session host: our stand-in for a remote-desktop session on this
// machine. It makes a remote session under the machine root (the next free
// id from 2, its private folder SessionFolder(id), mode 0700, held by a lock
// file so a host that died leaves an id the next host may take), listens
// for one client PC on "client.sock" in that folder, and routes the static
// virtual channels between that client and the processes of the session
// (platform/virtual_channel.h), which reach it on "channels.sock".
//
// Rules it keeps:
// - Only the machine root's owner or root may connect, as client or process
//   (a process of another user is refused with 5).
// - The client names its channels when it connects (kChannels, up to 30
//   names of up to 7 characters) and is answered 0, or refused when a client
//   is already connected or the list is bad. One client at a time; after it
//   left another may connect.
// - A process opens a channel by name: 2 when no connected client named it.
// - A process's write reaches the client whole, in chunks of 1600 bytes, and
//   never interleaved with another write; a message whose chunks do not add
//   up is dropped.
// - Each chunk of the client goes, as it came, to every open handle of its
//   channel; a handle with kMaxMessageBytes unread already loses the chunk.
// - When the client leaves, every open handle is told so.
// - When the process has no descriptor left for a new connection, the host
//   stops taking connections for kAcceptPauseMs (on the injectable clock)
//   and goes on serving those it has; the new ones wait in the listeners'
//   queues until it tries again.
//
// All of it runs on one thread of the host's process, which never blocks on
// a peer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::remote_desktop {

// How long the host leaves new connections waiting after it ran out of
// descriptors.
inline constexpr std::uint64_t kAcceptPauseMs = 100;

class TORVEN_PLATFORM_API SessionHost {
 public:
  // Makes the session and starts serving it. Errors: the machine root's
  // folders or sockets cannot be made.
  static Result<std::unique_ptr<SessionHost>> Create();

  // Ends the session: the client and every process connection are closed
  // and the session's folder removed.
  ~SessionHost();
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  std::uint32_t session_id() const;
  std::filesystem::path client_socket_path() const;

  // Waits (real time, up to `wait_ms`) until a client is connected (or,
  // with `connected` false, until none is); false when it did not happen.
  bool WaitForClient(std::uint32_t wait_ms, bool connected = true) const;

  // Chunks the host dropped because a handle had too much unread.
  std::uint64_t dropped_chunks() const;

  // Connections the host could not take for want of a descriptor (each
  // followed by a pause).
  std::uint64_t accepts_short_of_descriptors() const;

  struct Impl;

 private:
  explicit SessionHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace torven::platform::remote_desktop
