// The sensor libraries' own AES (FIPS-197) for the sensor authentication and
// the image frames: 128-, 192- and 256-bit keys. Every call expands the key
// (once for all the blocks it runs), runs the rounds and wipes the key copy,
// the schedule and the state before it returns, so no key material outlives
// it.
// The working state belongs to one sensor record (or to the caller), so
// records on different threads never share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torven::veinprovider {

inline constexpr int kAesOk = 0;
inline constexpr int kAesInvalidParameter = 87;         // ERROR_INVALID_PARAMETER
inline constexpr int kAesNoMemory = static_cast<int>(0x8009000E);  // NTE_NO_MEMORY
inline constexpr std::size_t kAesBlockSize = 16;

// Expanded key schedule, state block and round counter of one cipher user.
struct SensorAesState {
  std::uint8_t schedule[240];
  std::uint8_t block[kAesBlockSize];
  int round;
};

// Encrypts / decrypts one 16-byte block with a key of 16, 24 or 32 bytes.
// 87 for a null pointer or another key length; the output is untouched then.
// `input` and `output` may be the same block.
int SensorAesEncryptBlock(SensorAesState* state, const std::uint8_t* input, std::uint8_t* output,
                          const std::uint8_t* key, std::size_t key_length);
int SensorAesDecryptBlock(SensorAesState* state, const std::uint8_t* input, std::uint8_t* output,
                          const std::uint8_t* key, std::size_t key_length);

// Decrypts `length` bytes in place, block by block (ECB); bytes past the last
// whole block are left as they are. 87 for a null pointer, a length of 0 or
// a key length other than 16, 24 or 32; 0x8009000E when the work copy
// cannot be had.
int SensorAesDecryptBlocks(SensorAesState* state, std::uint8_t* buffer, std::size_t length,
                           const std::uint8_t* key, std::size_t key_length);

// out = E(E(a) XOR b) under a 16-byte key. 87 for a null pointer.
int SensorChainEncrypt(SensorAesState* state, const std::uint8_t* a, std::uint8_t* out, const std::uint8_t* key,
                       const std::uint8_t* b);

}  // namespace torven::veinprovider
