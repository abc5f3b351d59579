// CVCChannel: the server end of the channel "VCNRBSP" in this process: the
// channel handle, the session's write mutex, and the event-log writer that
// records opening and closing (events 61441, 61442, 61697, 61698 under the
// source "RemoteSensorServer").
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>

#include "common/secure_buffer/secure_buffer.h"
#include "platform/com/hresult.h"
#include "platform/mutex.h"
#include "platform/virtual_channel.h"
#include "remotesensor/protocol/read_assembler.h"
#include "remotesensor/settings/event_log_writer.h"

namespace torven::remotesensor {

inline constexpr char kRelayChannelName[] = "VCNRBSP";

// What ReadMessage gives besides a message.
inline constexpr com::HRESULT kNoMessageWaiting = 1;

class CVCChannel {
 public:
  CVCChannel();
  ~CVCChannel();
  CVCChannel(const CVCChannel&) = delete;
  CVCChannel& operator=(const CVCChannel&) = delete;

  // Opens the channel and makes the write mutex: S_OK, or the failure as an
  // HRESULT of its Win32 error (the channel is closed again when the mutex
  // cannot be had).
  com::HRESULT Open();

  // S_OK when closed (or never open); on failure the handle stays open.
  com::HRESULT Close();

  // One whole client message into `message`: 0, kNoMessageWaiting, E_FAIL
  // when the client fell silent mid-message (or it was too long), or the
  // read's failure as an HRESULT.
  com::HRESULT ReadMessage(CSecureBuffer& message);

  // Writes `message` whole while holding the write mutex, waiting at most
  // `timeout_ms` for it: S_OK, or a failure HRESULT (1460 when the mutex
  // could not be had in time).
  com::HRESULT Write(std::span<const std::uint8_t> message, std::uint32_t timeout_ms);

  // The reader's idle wait for something to read (real time, short).
  void WaitForData(std::uint32_t real_ms);

 private:
  com::HRESULT CloseLocked();

  // Writers and the reader use the handle while Open and Close change it.
  std::shared_mutex handle_mutex_;
  std::unique_ptr<platform::VirtualChannel> channel_;
  std::unique_ptr<platform::Mutex> write_mutex_;
  CEventLogWriter event_log_;
  ReadAssembler assembler_;
  platform::Win32Error last_read_error_ = 0;
};

}  // namespace torven::remotesensor
