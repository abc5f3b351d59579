/*
 * Gives a process its end of a virtual channel over a socket to the session's host. Open connects,
 * sends the channel name and waits for the host's verdict; Write then sends a message as chunks,
 * and Read hands back one chunk at a time without blocking. A disconnect notice or closed socket
 * makes Read set disconnected_, after which Read and Write both fail. Open, Write, Read and Close
 * first consult a shared table of injected failures, so an armed failure comes before any other
 * check.
 */
#include "platform/virtual_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/remote_desktop/host_wire.h"
#include "platform/remote_desktop/local_socket.h"
#include "platform/session.h"

namespace torven::platform {
namespace {

using remote_desktop::ReceiveStatus;
using remote_desktop::Record;
using remote_desktop::RecordKind;

struct InjectedFailure {
  std::atomic<Win32Error> error{kSuccess};
  std::atomic<std::uint32_t> remaining{0};
};
// Indexed by the numeric value of ChannelCall, which must stay below 4.
std::array<InjectedFailure, 4> injected_failures;

// The injected error for this call, if one is due.
Win32Error TakeInjectedFailure(ChannelCall call) {
  InjectedFailure& failure = injected_failures[static_cast<std::size_t>(call)];
  std::uint32_t remaining = failure.remaining.load();
  while (remaining > 0) {
    // A failed exchange reloads remaining, so threads racing here never use up more failures than
    // were armed. With a count of 2, two calls fail and the third goes through.
    if (failure.remaining.compare_exchange_weak(remaining, remaining - 1)) return failure.error.load();
  }
  return kSuccess;
}

// How long Open waits for the host's answer: a host is never slow to
// answer, so this only guards against one that hangs.
constexpr timeval kOpenAnswerLimit{10, 0};

}  // namespace

void InjectChannelFailure(ChannelCall call, Win32Error error, std::uint32_t count) {
  InjectedFailure& failure = injected_failures[static_cast<std::size_t>(call)];
  // The error is stored before the count, so a call that sees the new count also finds its error.
  failure.error = error;
  failure.remaining = count;
}

Result<std::unique_ptr<VirtualChannel>> VirtualChannel::Open(std::string_view name) {
  using Opened = Result<std::unique_ptr<VirtualChannel>>;
  if (const Win32Error injected = TakeInjectedFailure(ChannelCall::kOpen); injected != kSuccess) {
    return Opened::Error(injected);
  }
  if (!remote_desktop::IsChannelName(name)) return Opened::Error(kErrorInvalidParameter);
  if (!IsRemoteSession()) return Opened::Error(kErrorFileNotFound);
  auto fd = remote_desktop::ConnectTo(SessionFolder(CurrentSessionId()) / "channels.sock");
  if (!fd) return Opened::Error(fd.error());
  (void)::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &kOpenAnswerLimit, sizeof kOpenAnswerLimit);
  Record open{RecordKind::kOpen, 0, 0, 0, std::vector<std::uint8_t>(name.begin(), name.end())};
  Record answer;
  if (!remote_desktop::SendRecord(fd->get(), open, true) ||
      remote_desktop::ReceiveRecord(fd->get(), true, answer) != ReceiveStatus::kRecord ||
      answer.kind != RecordKind::kOpenResult) {
    return Opened::Error(kErrorFileNotFound);
  }
  // The host puts its Win32 number in flags, so its refusal reaches the caller unchanged.
  if (answer.flags != kSuccess) return Opened::Error(answer.flags);
  // The descriptor is released only once the channel exists; if the allocation throws, fd still
  // closes it.
  auto channel = std::unique_ptr<VirtualChannel>(new VirtualChannel(fd->get()));
  fd->Release();
  return channel;
}

VirtualChannel::VirtualChannel(int fd) : fd_(fd) {}

VirtualChannel::~VirtualChannel() {
  if (fd_ >= 0) ::close(fd_);
}

Status VirtualChannel::Write(std::span<const std::uint8_t> message) {
  if (const Win32Error injected = TakeInjectedFailure(ChannelCall::kWrite); injected != kSuccess) {
    return Status(injected);
  }
  if (message.size() > remote_desktop::kMaxMessageBytes) return Status(kErrorInvalidParameter);
  if (disconnected_) return Status(kErrorPipeNotConnected);
  // Held for the whole message, because the host joins the chunks of a connection in arrival order
  // and two mixed writes would not add up.
  std::lock_guard guard(write_mutex_);
  for (const Record& chunk : remote_desktop::SplitIntoChunks(message, 0)) {
    if (!remote_desktop::SendRecord(fd_, chunk, true)) return Status(kErrorPipeNotConnected);
  }
  return Status();
}

Result<std::size_t> VirtualChannel::Read(std::span<std::uint8_t> into) {
  if (const Win32Error injected = TakeInjectedFailure(ChannelCall::kRead); injected != kSuccess) {
    return Result<std::size_t>::Error(injected);
  }
  std::lock_guard guard(read_mutex_);
  for (;;) {
    if (disconnected_) return Result<std::size_t>::Error(kErrorPipeNotConnected);
    Record record;
    switch (remote_desktop::ReceiveRecord(fd_, false, record)) {
      case ReceiveStatus::kNothing:
        // Zero means nothing is waiting now, not that the channel has ended.
        return std::size_t{0};
      case ReceiveStatus::kClosed:
        disconnected_ = true;
        // Goes back to the check at the top of the loop, which returns the error.
        continue;
      case ReceiveStatus::kBadRecord:
        continue;
      case ReceiveStatus::kRecord:
        break;
    }
    if (record.kind == RecordKind::kDisconnect) {
      disconnected_ = true;
      continue;
    }
    // The buffer has to hold an entire chunk: a larger one is consumed and passed over, never
    // split across reads.
    if (record.kind != RecordKind::kChunk || record.body.size() > into.size()) continue;
    std::copy(record.body.begin(), record.body.end(), into.begin());
    return record.body.size();
  }
}

void VirtualChannel::WaitForData(std::uint32_t real_ms) {
  // Data, a hang-up and a time-out all end the wait alike, so the caller has to Read to learn
  // which it was.
  pollfd ready{fd_, POLLIN, 0};
  (void)::poll(&ready, 1, static_cast<int>(real_ms));
}

Status VirtualChannel::Close() {
  // An injected failure leaves the descriptor open, so Close can be called again.
  if (const Win32Error injected = TakeInjectedFailure(ChannelCall::kClose); injected != kSuccess) {
    return Status(injected);
  }
  if (fd_ >= 0) ::close(fd_);
  // The -1 keeps a second Close or the destructor from closing a number the system may have
  // reused.
  fd_ = -1;
  return Status();
}

}  // namespace torven::platform
