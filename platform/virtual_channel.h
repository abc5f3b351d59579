// Static virtual channels of a remote session, server side: our stand-in
// for WTSVirtualChannelOpen / Write / Read / Close on the current server
// and session. A process of a remote session opens a channel that the
// connected client PC named (see remote_desktop/session_host.h for the
// session's rules); on the console no client is ever connected.
//
// - Open: 2 when no connected client registered the name (always on the
//   console), 5 for a process of another user.
// - Write: delivers the whole message to the client, or nothing; writes of
//   one handle never interleave (writes of different handles neither). It
//   fails (233) once a read has seen that the client has gone.
// - Read never waits (time-out 0): it returns one piece (up to 1600 bytes)
//   of one message of the client as the client sent it, 0 bytes when none
//   waits, and fails (233) once the client has disconnected.
// - Every client message goes to every open handle of its channel in the
//   session, so each process picks its own messages by their content.
//
// Failures can be injected for tests (InjectChannelFailure).
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// ERROR_PIPE_NOT_CONNECTED: the client has gone.
inline constexpr Win32Error kErrorPipeNotConnected = 233;

class TORVEN_PLATFORM_API VirtualChannel {
 public:
  // Opens `name` in the calling process's session. The caller owns the
  // handle; destroying it closes the channel.
  static Result<std::unique_ptr<VirtualChannel>> Open(std::string_view name);

  ~VirtualChannel();
  VirtualChannel(const VirtualChannel&) = delete;
  VirtualChannel& operator=(const VirtualChannel&) = delete;

  [[nodiscard]] Status Write(std::span<const std::uint8_t> message);

  // One piece into `into` (at least 1600 bytes): its size, 0 when nothing waits.
  Result<std::size_t> Read(std::span<std::uint8_t> into);

  // Waits at most `real_ms` of real time until a Read would return something
  // (or fail). For a reader's idle wait only: it says nothing about time-outs.
  void WaitForData(std::uint32_t real_ms);

  // Closes the channel; on failure the handle stays open.
  [[nodiscard]] Status Close();

 private:
  explicit VirtualChannel(int fd);

  int fd_;
  std::atomic<bool> disconnected_{false};  // a read saw that the client has gone
  std::mutex write_mutex_;
  std::mutex read_mutex_;
};

// For tests: the next `count` calls of `call` (in any thread of the process)
// fail with `error`.
enum class ChannelCall { kOpen, kWrite, kRead, kClose };
TORVEN_PLATFORM_API void InjectChannelFailure(ChannelCall call, Win32Error error, std::uint32_t count = 1);

}  // namespace torven::platform
