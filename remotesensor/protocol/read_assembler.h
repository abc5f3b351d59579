// ReadAssembler: how the server collects one client message from reads of
// the channel that do not wait. Each read fills at most one 1600-byte chunk:
// a full chunk means more follows and is read at once; a shorter one ends
// the message. Silence after full chunks is waited out in 5-ms steps on the
// injectable clock, up to 100 empty reads in a row; then the collected bytes
// are discarded and the read fails. A message longer than
// kMaxRelayMessageBytes is read to its end and dropped, never collected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "common/secure_buffer/secure_buffer.h"

namespace torven::remotesensor {

// The channel's read: the number of bytes it put into `into` (0 when
// nothing is waiting), or nothing when the channel failed.
using ChannelRead = std::function<std::optional<std::size_t>(std::span<std::uint8_t> into)>;

enum class ReadOutcome {
  kMessage,    // message() holds a whole message
  kNoMessage,  // nothing was waiting
  kFailed,     // the channel failed, fell silent mid-message, or the message was dropped
};

inline constexpr std::uint32_t kSilentReadLimit = 100;
inline constexpr std::uint32_t kSilentReadPauseMs = 5;

class ReadAssembler {
 public:
  explicit ReadAssembler(ChannelRead read) : read_(std::move(read)) {}

  ReadOutcome ReadMessage() noexcept;

  // The last message read; valid until the next ReadMessage.
  std::span<const std::uint8_t> message() const { return {collected_.data(), collected_.size()}; }

 private:
  ReadOutcome Collect();

  ChannelRead read_;
  CSecureBuffer collected_;
};

}  // namespace torven::remotesensor
