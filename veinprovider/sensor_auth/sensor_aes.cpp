// AES as FIPS-197 gives it: the S-box and its inverse are computed at compile
// time from the field arithmetic (inverse in GF(2^8), then the affine map),
// and the rounds work on the column-major 4x4 state.
#include "veinprovider/sensor_auth/sensor_aes.h"

#include <immintrin.h>

#include <array>
#include <cstring>
#include <new>

#include "platform/secure_bytes.h"

namespace torven::veinprovider {
namespace {

using Table = std::array<std::uint8_t, 256>;

// Multiplies by x in GF(2^8). When the top bit is shifted out, 0x1B folds it back in: 0x57 gives
// 0xAE, and 0xAE gives 0x15C, cut to 0x5C and xored to 0x47.
constexpr std::uint8_t XTime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

// Shift-and-add multiplication with xor as the addition: a doubles at each step and is added where
// b has a bit. For 0x57 times 0x13 the terms are 0x57, 0xAE and 0x07, giving 0xFE. It runs only
// while the constant tables are built.
constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b >>= 1, a = XTime(a)) {
    if ((b & 1) != 0) product ^= a;
  }
  return product;
}

constexpr std::uint8_t RotateLeft8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr Table MakeSbox() {
  Table box{};
  for (int x = 0; x < 256; ++x) {
    // x^254 is the multiplicative inverse (0 stays 0), raised by squaring so
    // that every compiler's constant-evaluation budget suffices.
    std::uint8_t inverse = 1;
    std::uint8_t power = static_cast<std::uint8_t>(x);
    // 254 is 11111110 in binary, so the first pass only squares and the seven after it multiply
    // into the result.
    for (int exponent = 254; exponent != 0; exponent >>= 1, power = Multiply(power, power)) {
      if ((exponent & 1) != 0) inverse = Multiply(inverse, power);
    }
    if (x == 0) inverse = 0;
    // The affine map, for x = 0x53 with inverse 0xCA: 0xCA ^ 0x95 ^ 0x2B ^ 0x56 ^ 0xAC ^ 0x63 =
    // 0xED, the value asserted below.
    box[x] = static_cast<std::uint8_t>(inverse ^ RotateLeft8(inverse, 1) ^ RotateLeft8(inverse, 2) ^
                                       RotateLeft8(inverse, 3) ^ RotateLeft8(inverse, 4) ^ 0x63);
  }
  return box;
}

// Relies on box being a permutation; a repeated value would leave some other entry at 0.
constexpr Table MakeInverse(const Table& box) {
  Table inverse{};
  for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<std::uint8_t>(x);
  return inverse;
}

constexpr Table kSbox = MakeSbox();
constexpr Table kInverseSbox = MakeInverse(kSbox);
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kInverseSbox[0x63] == 0x00);

bool KeyLengthOk(std::size_t key_length) { return key_length == 16 || key_length == 24 || key_length == 32; }

// Gives 10, 12 or 14 rounds for keys of 16, 24 or 32 bytes.
int Rounds(std::size_t key_length) { return static_cast<int>(key_length / 4) + 6; }

// Fills state.schedule with one 16-byte round key more than there are rounds. The longest key
// needs 60 words, so the schedule must hold 240 bytes. The key length has to be checked by the
// caller, since it sizes the copy and divides the word index.
void ExpandKey(SensorAesState& state, const std::uint8_t* key, std::size_t key_length) {
  const std::size_t nk = key_length / 4;
  const std::size_t words = 4 * (static_cast<std::size_t>(Rounds(key_length)) + 1);
  std::uint8_t* w = state.schedule;
  std::memcpy(w, key, key_length);
  std::uint8_t rcon = 1;
  for (std::size_t i = nk; i < words; ++i) {
    std::uint8_t temp[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
    if (i % nk == 0) {
      // Kept aside because temp[0] is overwritten before the rotation needs it for temp[3].
      const std::uint8_t first = temp[0];
      temp[0] = static_cast<std::uint8_t>(kSbox[temp[1]] ^ rcon);
      temp[1] = kSbox[temp[2]];
      temp[2] = kSbox[temp[3]];
      temp[3] = kSbox[first];
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with a 32-byte key, where nk is 8: words 12, 20, 28 and so on get the
      // substitution without rotation or round constant.
      for (std::uint8_t& byte : temp) byte = kSbox[byte];
    }
    for (std::size_t j = 0; j < 4; ++j) w[4 * i + j] = static_cast<std::uint8_t>(w[4 * (i - nk) + j] ^ temp[j]);
    platform::SecureWipe(temp, sizeof temp);
  }
}

// Takes the key that state.round selects, so the callers must set round first.
void AddRoundKey(SensorAesState& state) {
  const std::uint8_t* round_key = state.schedule + 16 * state.round;
  for (int i = 0; i < 16; ++i) state.block[i] ^= round_key[i];
}

void Substitute(SensorAesState& state, const Table& box) {
  for (std::uint8_t& byte : state.block) byte = box[byte];
}

// Row r of the column-major state turns left by r (right by r when inverse).
void ShiftRows(SensorAesState& state, bool inverse) {
  std::uint8_t shifted[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Adding 4 keeps the index from going negative: for the inverse with r = 1 and c = 0, the
      // byte comes from column 3.
      const int from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
      shifted[r + 4 * c] = state.block[r + 4 * from];
    }
  }
  std::memcpy(state.block, shifted, sizeof shifted);
  platform::SecureWipe(shifted, sizeof shifted);
}

// The products of every byte with one coefficient of the column mix: the
// mix runs on every block of every frame, where multiplying bit by bit was
// most of the cipher's time.
constexpr Table MakeProducts(std::uint8_t factor) {
  Table products{};
  for (int x = 0; x < 256; ++x) products[x] = Multiply(static_cast<std::uint8_t>(x), factor);
  return products;
}

using MixTables = std::array<Table, 4>;
// Each set holds the first row of its mix matrix; MixColumns gets the other rows by rotating the
// input index.
constexpr MixTables kMix{MakeProducts(0x02), MakeProducts(0x03), MakeProducts(0x01), MakeProducts(0x01)};
constexpr MixTables kInverseMix{MakeProducts(0x0E), MakeProducts(0x0B), MakeProducts(0x0D), MakeProducts(0x09)};

void MixColumns(SensorAesState& state, bool inverse) {
  const MixTables& m = inverse ? kInverseMix : kMix;
  for (int c = 0; c < 4; ++c) {
    std::uint8_t* column = state.block + 4 * c;
    // Each output byte depends on all four inputs, so they are copied before the column is
    // overwritten. Forward, the column DB 13 53 45 starts with 0xAD ^ 0x35 ^ 0x53 ^ 0x45 = 0x8E.
    const std::uint8_t a[4] = {column[0], column[1], column[2], column[3]};
    for (int r = 0; r < 4; ++r) {
      column[r] = static_cast<std::uint8_t>(m[0][a[r]] ^ m[1][a[(r + 1) % 4]] ^ m[2][a[(r + 2) % 4]] ^
                                            m[3][a[(r + 3) % 4]]);
    }
  }
}

void Encrypt(SensorAesState& state, int rounds) {
  state.round = 0;
  AddRoundKey(state);
  for (state.round = 1; state.round < rounds; ++state.round) {
    Substitute(state, kSbox);
    ShiftRows(state, false);
    MixColumns(state, false);
    AddRoundKey(state);
  }
  // The last round has no column mix. The loop leaves state.round equal to rounds, which selects
  // the last round key here.
  Substitute(state, kSbox);
  ShiftRows(state, false);
  AddRoundKey(state);
}

// Undoes Encrypt step by step, taking the round keys from last to first. The key is added before
// the inverse mix because encryption mixed before adding it; swapping the two would require
// transformed keys, as in AesNiDecryptBlocks.
void Decrypt(SensorAesState& state, int rounds) {
  state.round = rounds;
  AddRoundKey(state);
  for (state.round = rounds - 1; state.round > 0; --state.round) {
    ShiftRows(state, true);
    Substitute(state, kInverseSbox);
    AddRoundKey(state);
    MixColumns(state, true);
  }
  ShiftRows(state, true);
  Substitute(state, kInverseSbox);
  AddRoundKey(state);
}

using CipherRounds = void (*)(SensorAesState&, int);

// One block through the rounds under the schedule already in `state`.
void CryptBlock(SensorAesState& state, const std::uint8_t* input, std::uint8_t* output, int rounds, CipherRounds run) {
  // Working in state.block lets input and output be the same memory.
  std::memcpy(state.block, input, kAesBlockSize);
  run(state, rounds);
  std::memcpy(output, state.block, kAesBlockSize);
}

// Expands the key for this one block and wipes the whole state afterwards, so no schedule carries
// over to the next call. Refused parameters leave state and output untouched.
int RunBlock(SensorAesState* state, const std::uint8_t* input, std::uint8_t* output, const std::uint8_t* key,
             std::size_t key_length, CipherRounds run) {
  if (state == nullptr || input == nullptr || output == nullptr || key == nullptr || !KeyLengthOk(key_length)) {
    return kAesInvalidParameter;
  }
  ExpandKey(*state, key, key_length);
  CryptBlock(*state, input, output, Rounds(key_length), run);
  platform::SecureWipe(state, sizeof *state);
  return kAesOk;
}

// The frames' blocks through the processor's AES instructions, from the
// same schedule: a frame is thousands of blocks, and the table rounds above
// cost most of a capture's decryption. The instructions run the equivalent
// inverse cipher, whose middle round keys go through the inverse column mix
// first.
__attribute__((target("aes"))) void AesNiDecryptBlocks(const SensorAesState& state, int rounds,
                                                       const std::uint8_t* input, std::uint8_t* output,
                                                       std::size_t length) {
  const auto round_key = [&](int round) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.schedule + 16 * round));
  };
  // Room for the 15 round keys of the longest key, which has 14 rounds.
  __m128i keys[15];
  keys[0] = round_key(0);
  // _mm_aesdec_si128 mixes before it adds the key. The mix is linear, so mixing the key as well
  // gives the same result as Decrypt. The first and last keys meet no mix and stay as they are.
  for (int round = 1; round < rounds; ++round) keys[round] = _mm_aesimc_si128(round_key(round));
  keys[rounds] = round_key(rounds);
  // Each block is decrypted on its own, without chaining. The length must be a multiple of 16, or
  // the last load and store would run past the end.
  for (std::size_t at = 0; at < length; at += kAesBlockSize) {
    __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at)), keys[rounds]);
    for (int round = rounds - 1; round > 0; --round) block = _mm_aesdec_si128(block, keys[round]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), _mm_aesdeclast_si128(block, keys[0]));
  }
  platform::SecureWipe(keys, sizeof keys);
}

// Must be true before AesNiDecryptBlocks is called, as a processor without these instructions
// cannot run it. The answer is looked up once and kept.
bool HasAesInstructions() {
  static const bool has = __builtin_cpu_supports("aes");
  return has;
}

}  // namespace

int SensorAesEncryptBlock(SensorAesState* state, const std::uint8_t* input, std::uint8_t* output,
                          const std::uint8_t* key, std::size_t key_length) {
  return RunBlock(state, input, output, key, key_length, Encrypt);
}

int SensorAesDecryptBlock(SensorAesState* state, const std::uint8_t* input, std::uint8_t* output,
                          const std::uint8_t* key, std::size_t key_length) {
  return RunBlock(state, input, output, key, key_length, Decrypt);
}

// Decrypts in place, with the same result whichever of the two routes is taken.
int SensorAesDecryptBlocks(SensorAesState* state, std::uint8_t* buffer, std::size_t length, const std::uint8_t* key,
                           std::size_t key_length) {
  if (state == nullptr || buffer == nullptr || length == 0 || key == nullptr || !KeyLengthOk(key_length)) {
    return kAesInvalidParameter;
  }
  // Bytes after the last whole block stay as they were: of 100 bytes, 96 are decrypted. Fewer than
  // 16 bytes give kAesOk with nothing decrypted.
  const std::size_t whole = length - length % kAesBlockSize;
  try {
    const platform::SecureBytes work(buffer, buffer + whole);  // wiped when freed
    // A frame is thousands of blocks under one key: it is expanded once.
    ExpandKey(*state, key, key_length);
    const int rounds = Rounds(key_length);
    if (HasAesInstructions()) {
      AesNiDecryptBlocks(*state, rounds, work.data(), buffer, whole);
    } else {
      for (std::size_t at = 0; at < whole; at += kAesBlockSize) {
        CryptBlock(*state, work.data() + at, buffer + at, rounds, Decrypt);
      }
    }
  } catch (const std::bad_alloc&) {
    // The copy is allocated before the key is expanded, so on this path the buffer is unchanged
    // and state has received no schedule.
    return kAesNoMemory;
  }
  platform::SecureWipe(state, sizeof *state);
  return kAesOk;
}

// Computes E(E(a) ^ b) under a 16-byte key, which is CBC-MAC over the two blocks with a zero start
// value. Each encryption wipes state, so the key is expanded twice.
int SensorChainEncrypt(SensorAesState* state, const std::uint8_t* a, std::uint8_t* out, const std::uint8_t* key,
                       const std::uint8_t* b) {
  if (state == nullptr || a == nullptr || out == nullptr || key == nullptr || b == nullptr) {
    return kAesInvalidParameter;
  }
  std::uint8_t inner[kAesBlockSize];
  int result = SensorAesEncryptBlock(state, a, inner, key, 16);
  if (result == kAesOk) {
    for (std::size_t i = 0; i < kAesBlockSize; ++i) inner[i] ^= b[i];
    result = SensorAesEncryptBlock(state, inner, out, key, 16);
  }
  // Wiped on failure too, since inner holds an intermediate cipher value.
  platform::SecureWipe(inner, sizeof inner);
  return result;
}

}  // namespace torven::veinprovider
