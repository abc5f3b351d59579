// ScrambleBytes: the reversible byte shuffle that turns the settings text
// into the settings key password, so the password never appears as a
// readable text anywhere. `mask` is the installer's one-byte setting.
#pragma once

#include <cstdint>
#include <span>

namespace torven::cryptobridge {

// Scrambles `bytes` in place: one byte is XORed with the mask; more go
// through a chained XOR pass, a mirror swap, a half swap and a mirror swap.
void ScrambleBytes(std::span<std::uint8_t> bytes, std::uint8_t mask);

}  // namespace torven::cryptobridge
