/*
 * Polls the channel through the injected read_ and gathers chunks in collected_ until a short
 * chunk ends the message. ReadMessage wraps Collect, turning a failed allocation into kFailed and
 * clearing partial bytes.
 */
#include "remotesensor/protocol/read_assembler.h"

#include <array>
#include <new>

#include "platform/clock.h"
#include "platform/secure_bytes.h"
#include "remotesensor/protocol/vc_message.h"

namespace torven::remotesensor {

ReadOutcome ReadAssembler::ReadMessage() noexcept {
  collected_.Clear();
  ReadOutcome outcome = ReadOutcome::kFailed;
  try {
    outcome = Collect();
  } catch (const std::bad_alloc&) {
    outcome = ReadOutcome::kFailed;
  }
  if (outcome != ReadOutcome::kMessage) collected_.Clear();
  return outcome;
}

ReadOutcome ReadAssembler::Collect() {
  std::array<std::uint8_t, kChannelChunkLength> chunk;
  // The destructor zeroes the stack chunk on each return and also when Append throws.
  struct WipeOnExit {
    std::array<std::uint8_t, kChannelChunkLength>& bytes;
    ~WipeOnExit() { platform::SecureWipe(bytes.data(), bytes.size()); }
  } wipe{chunk};

  bool full_chunk_read = false;
  bool dropping = false;
  std::uint32_t silent_reads = 0;
  for (;;) {
    const std::optional<std::size_t> count = read_(chunk);
    if (!count || *count > chunk.size()) return ReadOutcome::kFailed;
    if (*count == 0) {
      if (!full_chunk_read) return ReadOutcome::kNoMessage;
      // The hundredth empty read in a row returns before sleeping, so one silence costs at most 99
      // pauses, 495 ms.
      if (++silent_reads == kSilentReadLimit) return ReadOutcome::kFailed;
      platform::clock::Sleep(kSilentReadPauseMs);
      continue;
    }
    silent_reads = 0;
    if (*count > kMaxRelayMessageBytes - collected_.size()) {
      // Reading goes on after the drop, so the rest is not taken for the next message.
      collected_.Clear();
      dropping = true;
    }
    if (!dropping) collected_.Append(chunk.data(), *count);
    if (*count < chunk.size()) return dropping ? ReadOutcome::kFailed : ReadOutcome::kMessage;
    full_chunk_read = true;
  }
}

}  // namespace torven::remotesensor
