/*
 * Joins chunks in one buffer, where state_ decides whether a chunk starts afresh, extends the
 * buffer or is refused.
 */
#include "remotesensor/protocol/chunk_assembler.h"

#include <new>

#include "remotesensor/protocol/vc_message.h"

namespace torven::remotesensor {

bool ChunkAssembler::Add(std::span<const std::uint8_t> chunk, std::uint32_t flags) noexcept {
  if (flags > kChunkOnly) return false;
  if ((flags & kChunkFirst) != 0 || state_ == State::kComplete) {
    collected_.Clear();
    state_ = State::kCollecting;
  }
  if (state_ == State::kDropping) return false;
  // collected_ never exceeds the limit, so this subtraction cannot wrap, whereas a sum of the two
  // sizes could overflow.
  if (chunk.size() > kMaxRelayMessageBytes - collected_.size()) {
    Drop();
    return false;
  }
  try {
    collected_.Append(chunk.data(), chunk.size());
  } catch (const std::bad_alloc&) {
    Drop();
    return false;
  }
  if ((flags & kChunkLast) == 0) return false;
  state_ = State::kComplete;
  return true;
}

void ChunkAssembler::Drop() {
  collected_.Clear();
  state_ = State::kDropping;
}

}  // namespace torven::remotesensor
