// A caller that speaks a local server's wire by hand, so a test can send
// what no proxy would: broken frames, parts of frames, or nothing at all.
// It makes no gtest assertion of its own, so a forked child may use it.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/wire.h"
#include "platform/machine_root.h"

namespace torven::testing {

class RawCaller {
 public:
  // Connects to the socket of `clsid`'s server under the machine root.
  explicit RawCaller(const com::CLSID& clsid) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const std::string braced = platform::GuidText(clsid, platform::GuidCase::kUpper);
    const std::string path = (platform::MachineRoot() / "com" / braced.substr(1, braced.size() - 2)).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawCaller() { ::close(fd_); }
  RawCaller(const RawCaller&) = delete;
  RawCaller& operator=(const RawCaller&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // False when the server took fewer bytes (it hung up).
  bool SendRaw(std::span<const std::uint8_t> bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool Send(const com::wire::Writer& payload) { return SendRaw(Frame(payload)); }

  // The reply's HRESULT, or nullopt once the server closed the connection.
  // A server that neither answers nor hangs up fails this after a generous
  // real bound instead of hanging the test.
  std::optional<com::HRESULT> Reply() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, kGenerousWaitMs) <= 0) return std::nullopt;
    auto frame = com::wire::ReadFrame(fd_);
    if (!frame) return std::nullopt;
    com::wire::Reader reader(*frame);
    std::uint32_t hr = 0;
    if (!reader.U32(&hr)) return std::nullopt;
    return static_cast<com::HRESULT>(hr);
  }
  // True once the server hung up, with no reply left unread.
  bool Closed() {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, kGenerousWaitMs) > 0 && !Reply().has_value();
  }

  // The payload as one frame: its byte count, then its bytes.
  static std::vector<std::uint8_t> Frame(const com::wire::Writer& payload) {
    const auto size = static_cast<std::uint32_t>(payload.bytes().size());
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    bytes.insert(bytes.end(), payload.bytes().begin(), payload.bytes().end());
    return bytes;
  }

  static com::wire::Writer CreateRequest(const com::CLSID& clsid, const com::IID& iid) {
    com::wire::Writer request;
    request.U8(static_cast<std::uint8_t>(com::wire::RequestKind::kCreate)).Guid(clsid).Guid(iid);
    return request;
  }

  static com::wire::Writer CallRequest(const com::IID& iid, std::uint32_t method) {
    com::wire::Writer request;
    request.U8(static_cast<std::uint8_t>(com::wire::RequestKind::kCall)).Guid(iid).U32(method);
    return request;
  }

 private:
  static constexpr int kGenerousWaitMs = 10000;

  int fd_;
  bool connected_ = false;
};

}  // namespace torven::testing
