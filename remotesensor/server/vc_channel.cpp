/*
 * Owns one end of the relay's virtual channel and moves whole messages over it. Reads go through
 * the assembler, which pulls pieces by way of the constructor's lambda; writes go out under the
 * session-wide write mutex. Open and Close take the handle lock exclusively, while reads, writes
 * and waits share it, so the channel cannot be closed under a running call.
 */
#include "remotesensor/server/vc_channel.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/server/server_write_mutex.h"
#include "remotesensor/settings/relay_resources.h"

namespace torven::remotesensor {

CVCChannel::CVCChannel()
    : event_log_(MakeEventLogWriter(RemoteSensorServerResources())),
      assembler_([this](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
        auto read = channel_->Read(into);
        if (!read) {
          // The assembler sees only an empty optional, so the error code is kept here for
          // ReadMessage to report.
          last_read_error_ = read.error();
          return std::nullopt;
        }
        return *read;
      }) {}

CVCChannel::~CVCChannel() { (void)Close(); }

com::HRESULT CVCChannel::Open() {
  std::unique_lock guard(handle_mutex_);
  auto opened = platform::VirtualChannel::Open(kRelayChannelName);
  if (!opened) {
    (void)ReportRelayEvent(event_log_, RemoteSensorServerResources(), RelayEvent::kChannelOpenFailed);
    return com::HRESULT_FROM_WIN32(opened.error());
  }
  channel_ = std::move(*opened);
  (void)ReportRelayEvent(event_log_, RemoteSensorServerResources(), RelayEvent::kChannelOpened);
  write_mutex_ = CreateServerWriteMutex();
  if (write_mutex_ == nullptr) {
    // The error is read before CloseLocked, whose own calls could overwrite it.
    const com::HRESULT failed = com::HRESULT_FROM_WIN32(platform::LastWin32Error());
    (void)CloseLocked();
    return failed;
  }
  return com::S_OK;
}

com::HRESULT CVCChannel::Close() {
  std::unique_lock guard(handle_mutex_);
  return CloseLocked();
}

// The caller must hold handle_mutex_ exclusively. If the close fails, channel_ stays set, so a
// later Close tries again, but the write mutex is gone and Write answers E_HANDLE.
com::HRESULT CVCChannel::CloseLocked() {
  if (channel_ == nullptr) return com::S_OK;
  com::HRESULT result = com::S_OK;
  if (const platform::Status closed = channel_->Close(); !closed) {
    result = com::HRESULT_FROM_WIN32(closed.error());
    (void)ReportRelayEvent(event_log_, RemoteSensorServerResources(), RelayEvent::kChannelCloseFailed);
  } else {
    channel_.reset();
    (void)ReportRelayEvent(event_log_, RemoteSensorServerResources(), RelayEvent::kChannelClosed);
  }
  write_mutex_.reset();
  return result;
}

com::HRESULT CVCChannel::ReadMessage(CSecureBuffer& message) {
  // Cleared first, so the buffer holds bytes only when S_OK is returned.
  message.Clear();
  std::shared_lock guard(handle_mutex_);
  if (channel_ == nullptr) return com::E_HANDLE;
  // Reset so that a failure without a channel error gives E_FAIL, not the code of an earlier read.
  last_read_error_ = 0;
  switch (assembler_.ReadMessage()) {
    case ReadOutcome::kNoMessage:
      return kNoMessageWaiting;
    case ReadOutcome::kFailed:
      return last_read_error_ != 0 ? com::HRESULT_FROM_WIN32(last_read_error_) : com::E_FAIL;
    case ReadOutcome::kMessage:
      break;
  }
  const auto bytes = assembler_.message();
  message.Append(bytes.data(), bytes.size());
  return com::S_OK;
}

com::HRESULT CVCChannel::Write(std::span<const std::uint8_t> message, std::uint32_t timeout_ms) {
  // Held through the wait for the mutex as well, so a Close on another thread may have to wait for
  // up to timeout_ms and the write itself.
  std::shared_lock guard(handle_mutex_);
  if (channel_ == nullptr || write_mutex_ == nullptr) return com::E_HANDLE;
  const platform::WaitResult taken = write_mutex_->Wait(timeout_ms);
  // An abandoned mutex counts as taken: its owner ended without releasing it, and ownership has
  // passed to this thread. Any other result is reported as a timeout.
  if (taken != platform::WaitResult::kSignalled && taken != platform::WaitResult::kAbandoned) {
    return com::HRESULT_FROM_WIN32(platform::kErrorTimeout);
  }
  const platform::Status written = channel_->Write(message);
  (void)write_mutex_->Release();
  return written ? com::S_OK : com::HRESULT_FROM_WIN32(written.error());
}

void CVCChannel::WaitForData(std::uint32_t real_ms) {
  std::shared_lock guard(handle_mutex_);
  if (channel_ != nullptr) channel_->WaitForData(real_ms);
}

}  // namespace torven::remotesensor
