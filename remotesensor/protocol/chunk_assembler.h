// ChunkAssembler: how the client joins the chunks in which the channel
// delivers a server message. Flags 1 (first) start a message, 0 (middle)
// continue it, 2 (last) end it, 3 (only) are a whole message; chunks with
// any other flags are ignored. A message that would grow beyond
// kMaxRelayMessageBytes is dropped before it is collected, as is one whose
// bytes cannot be held; the chunks after it are ignored up to the next start.
#pragma once

#include <cstdint>
#include <span>

#include "common/secure_buffer/secure_buffer.h"

namespace torven::remotesensor {

inline constexpr std::uint32_t kChunkMiddle = 0;
inline constexpr std::uint32_t kChunkFirst = 1;
inline constexpr std::uint32_t kChunkLast = 2;
inline constexpr std::uint32_t kChunkOnly = kChunkFirst | kChunkLast;

class ChunkAssembler {
 public:
  // Takes one chunk; true when it completes a message, which message() then
  // holds until the next call.
  bool Add(std::span<const std::uint8_t> chunk, std::uint32_t flags) noexcept;

  std::span<const std::uint8_t> message() const { return {collected_.data(), collected_.size()}; }

 private:
  enum class State {
    kCollecting,  // chunks are appended
    kComplete,    // message() holds a whole message; the next chunk starts afresh
    kDropping,    // the message was dropped; wait for the next first chunk
  };

  void Drop();

  CSecureBuffer collected_;
  State state_ = State::kCollecting;
};

}  // namespace torven::remotesensor
