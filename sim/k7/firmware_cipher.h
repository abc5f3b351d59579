// The K-7 firmware's AES-128 engine. It runs on OpenSSL, apart from the
// host's own AES, so every session with the simulator checks the host's
// cipher against an independent one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torven::sim {

using CipherBlock = std::array<std::uint8_t, 16>;

// E_key(block).
CipherBlock EncryptBlock(std::span<const std::uint8_t, 16> key, std::span<const std::uint8_t, 16> block);

// E_key(E_key(a) XOR b).
CipherBlock ChainEncrypt(std::span<const std::uint8_t, 16> key, std::span<const std::uint8_t, 16> a,
                         std::span<const std::uint8_t, 16> b);

// Encrypts whole blocks in place, each on its own (ECB).
void EncryptEcb(std::span<const std::uint8_t, 16> key, std::span<std::uint8_t> data);

}  // namespace torven::sim
