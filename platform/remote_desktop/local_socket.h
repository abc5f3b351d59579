// Unix sockets of the session host: packet sockets (SOCK_SEQPACKET) bound
// to a path in a session's private folder, and who may use them.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace torven::platform::remote_desktop {

// A listening packet socket at `path` (an old file there is replaced).
Result<UniqueFd> ListenAt(const std::filesystem::path& path);

// What taking a connection from a listening socket gave.
enum class AcceptResult {
  kAccepted,
  kNone,               // nothing waited, or it went before it was taken
  kOutOfDescriptors,   // the process or the system had no descriptor (or
                       // memory) for it: it stays queued
};

// Takes the next connection waiting on `listener`, non-blocking and
// close-on-exec, into `accepted`.
AcceptResult AcceptFrom(const UniqueFd& listener, UniqueFd& accepted);

// A packet socket connected to `path`: 2 when nobody listens there, 5 when
// we may not reach it.
Result<UniqueFd> ConnectTo(const std::filesystem::path& path);

// True when the peer of `fd` is root or the owner of the machine root.
bool PeerMayUseSession(int fd);

}  // namespace torven::platform::remote_desktop
