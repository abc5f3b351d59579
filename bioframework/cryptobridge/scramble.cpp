#include "bioframework/cryptobridge/scramble.h"

#include <utility>

namespace torven::cryptobridge {
namespace {

// Swaps byte j with its mirror image when their lowest bits differ.
void MirrorPass(std::span<std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t j = 0; j < n / 2; ++j) {
    if (((bytes[j] ^ bytes[n - 1 - j]) & 1) != 0) std::swap(bytes[j], bytes[n - 1 - j]);
  }
}

}  // namespace

void ScrambleBytes(std::span<std::uint8_t> bytes, std::uint8_t mask) {
  const std::size_t n = bytes.size();
  if (n == 0) return;
  if (n == 1) {
    bytes[0] ^= mask;
    return;
  }
  // Each step sees the bytes as earlier steps left them.
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= bytes[(i + n / 2) % n] ^ mask;
  MirrorPass(bytes);
  const std::size_t upper_half = n - n / 2;  // ceil(n / 2): an odd middle byte stays
  for (std::size_t i = 0; i < n / 2; ++i) std::swap(bytes[i], bytes[i + upper_half]);
  MirrorPass(bytes);
}

}  // namespace torven::cryptobridge
