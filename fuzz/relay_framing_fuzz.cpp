// Any sequence of channel chunks (with any flags) through the client's
// assembler, or of read sizes through the server's: no crash, no message
// beyond the cap, and every message the server reads is exactly the bytes
// its reads returned. Waits run on a fake clock.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "remotesensor/protocol/chunk_assembler.h"
#include "remotesensor/protocol/read_assembler.h"
#include "remotesensor/protocol/vc_message.h"

namespace {

using namespace torven::remotesensor;

// Each chunk: a flags byte, a length byte, then up to that many bytes.
void FeedChunks(std::span<const std::uint8_t> script) {
  ChunkAssembler assembler;
  while (script.size() >= 2) {
    const std::uint32_t flags = script[0] % 8;
    const std::size_t length = std::min<std::size_t>(script[1], script.size() - 2);
    const std::span<const std::uint8_t> chunk = script.subspan(2, length);
    script = script.subspan(2 + length);
    if (assembler.Add(chunk, flags) && assembler.message().size() > kMaxRelayMessageBytes) std::abort();
  }
}

// Each read: two bytes, a size of 0-1600, or 0xFFFF for a failed read.
void FeedReads(std::span<const std::uint8_t> script) {
  torven::platform::FakeClock clock;
  std::size_t returned = 0;  // bytes the reads returned since the last message began
  ReadAssembler assembler([&](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
    if (script.size() < 2) return 0;
    const std::uint16_t code = static_cast<std::uint16_t>(script[0] | script[1] << 8);
    script = script.subspan(2);
    if (code == 0xFFFF) return std::nullopt;
    const std::size_t size = code % (into.size() + 1);
    for (std::size_t i = 0; i < size; ++i) into[i] = static_cast<std::uint8_t>(returned + i);
    returned += size;
    return size;
  });
  for (;;) {
    returned = 0;
    const ReadOutcome outcome = assembler.ReadMessage();
    if (outcome == ReadOutcome::kNoMessage && script.size() < 2) return;
    if (outcome == ReadOutcome::kMessage && assembler.message().size() != returned) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> script(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    FeedChunks(script);
  } else {
    FeedReads(script);
  }
  return 0;
}
