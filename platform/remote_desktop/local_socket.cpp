/*
 * Opens, accepts and connects the packet sockets that carry one record per packet, and checks who
 * is at the other end. Listening and accepted sockets are non-blocking, while a connecting socket
 * blocks.
 */
#include "platform/remote_desktop/local_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/machine_root.h"

namespace torven::platform::remote_desktop {
namespace {

// The path must leave room for its terminating NUL: with Linux's 108-byte sun_path, 107 bytes fit
// and 108 are refused.
Result<sockaddr_un> AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return Result<sockaddr_un>::Error(kErrorInvalidParameter);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace

// The old file is unlinked first because bind fails on a path that exists, even when nobody
// listens there any more.
Result<UniqueFd> ListenAt(const std::filesystem::path& path) {
  auto address = AddressOf(path);
  if (!address) return Result<UniqueFd>::Error(address.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return Result<UniqueFd>::Error(kErrorNotEnoughMemory);
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    return Result<UniqueFd>::Error(kErrorAccessDenied);
  }
  return fd;
}

AcceptResult AcceptFrom(const UniqueFd& listener, UniqueFd& accepted) {
  // The flags are given again because Linux does not pass them on from the listener to the
  // accepted socket.
  const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) {
    accepted = UniqueFd(fd);
    return AcceptResult::kAccepted;
  }
  return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM ? AcceptResult::kOutOfDescriptors
                                                                                  : AcceptResult::kNone;
}

Result<UniqueFd> ConnectTo(const std::filesystem::path& path) {
  auto address = AddressOf(path);
  // ListenAt refuses such a path too, so nobody can be listening there and it counts as not found.
  if (!address) return Result<UniqueFd>::Error(kErrorFileNotFound);
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Result<UniqueFd>::Error(kErrorNotEnoughMemory);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0) {
    return Result<UniqueFd>::Error(errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorFileNotFound);
  }
  return fd;
}

// Linux records these credentials when the connection is made, so a later change of user in the
// peer does not show. If either lookup fails, the answer is false, except that root passes before
// the folder is examined.
bool PeerMayUseSession(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  if (credentials.uid == 0) return true;
  struct stat root_status {};
  return ::stat(MachineRoot().c_str(), &root_status) == 0 && root_status.st_uid == credentials.uid;
}

}  // namespace torven::platform::remote_desktop
