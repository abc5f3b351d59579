// Unix sockets of the session host: packet sockets (SOCK_SEQPACKET) bound
// to a path in a session's private folder, and who may use them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "platform/result.h"

namespace torven::platform::remote_desktop {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { Reset(); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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
