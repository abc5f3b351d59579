/*
 * Holds the sensor's AES code to outside references: the FIPS-197 vectors, OpenSSL, and values
 * computed beforehand in Python. Each cipher call gets the raw key and a working state owned by
 * the caller, so no separate key setup has to come first. Single blocks are tested in both
 * directions, then whole buffers, then the two-step chain from which session key and proof are
 * made. After successful calls the tests read the state's bytes to see that no key material stays
 * behind.
 */
#include "veinprovider/sensor_auth/sensor_aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace torven::veinprovider {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so the text needs an even number of digits without spaces or prefix:
// "0a1f" gives 0x0A, 0x1F. std::stoul throws on a pair that does not start with a hex digit.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// AES-ECB of whole blocks by OpenSSL, the reference for our cipher.
Bytes OpenSslEcb(const Bytes& key, const Bytes& data, bool encrypt) {
  // Any size other than 16 or 24 selects AES-256, for which OpenSSL reads 32 key bytes; callers
  // must pass one of the three AES sizes.
  const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(data.size());
  int written = 0;
  EXPECT_EQ(EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0), 1);
  // Without padding, EVP_CipherUpdate delivers all the blocks by itself. With padding, a
  // decryption would hold back the last block until a final call, which is not made here. The data
  // must therefore be a multiple of 16 bytes.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  EXPECT_EQ(EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())), 1);
  return out;
}

// Looks at the whole struct as raw bytes, so a leftover in any field, or in padding between
// fields, makes it false.
bool AllZero(const SensorAesState& state) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
  return std::all_of(bytes, bytes + sizeof state, [](std::uint8_t b) { return b == 0; });
}

TEST(SensorAesTest, Fips197AppendixCVectorsForEveryKeySize) {
  // FIPS-197 Appendix C.1 to C.3 (also checked with `openssl enc -aes-N-ecb`).
  struct Case {
    const char* key;
    const char* ciphertext;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plaintext = FromHex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    const Bytes key = FromHex(c.key);
    SensorAesState state{};
    Bytes out(16);
    ASSERT_EQ(SensorAesEncryptBlock(&state, plaintext.data(), out.data(), key.data(), key.size()), kAesOk);
    EXPECT_EQ(out, FromHex(c.ciphertext)) << key.size() * 8 << "-bit key";
    EXPECT_TRUE(AllZero(state)) << "the working state is wiped after the block";
    // Input and output are the same buffer, so this also holds decryption to working in place. The
    // state wiped by the encryption is used again without any preparation.
    ASSERT_EQ(SensorAesDecryptBlock(&state, out.data(), out.data(), key.data(), key.size()), kAesOk);
    EXPECT_EQ(out, plaintext);
    EXPECT_TRUE(AllZero(state));
  }
}

TEST(SensorAesTest, AgreesWithOpenSslOnRandomKeysAndBlocks) {
  // The fixed seed gives the same keys and blocks on each run, so a failure can be repeated.
  std::mt19937 random(197);
  for (const std::size_t key_size : {16u, 24u, 32u}) {
    for (int round = 0; round < 40; ++round) {
      Bytes key(key_size), block(16);
      for (auto& b : key) b = static_cast<std::uint8_t>(random());
      for (auto& b : block) b = static_cast<std::uint8_t>(random());
      SensorAesState state{};
      Bytes ours(16);
      ASSERT_EQ(SensorAesEncryptBlock(&state, block.data(), ours.data(), key.data(), key.size()), kAesOk);
      EXPECT_EQ(ours, OpenSslEcb(key, block, true));
      // Decrypts the random block itself, not the ciphertext just made. A mistake made alike in
      // both directions would cancel out in a round trip, but not against OpenSSL.
      ASSERT_EQ(SensorAesDecryptBlock(&state, block.data(), ours.data(), key.data(), key.size()), kAesOk);
      EXPECT_EQ(ours, OpenSslEcb(key, block, false));
    }
  }
}

TEST(SensorAesTest, BadArgumentsAreRefusedWithTheOutputUntouched) {
  const Bytes key(32, 7);
  const Bytes input(16, 1);
  SensorAesState state{};
  // The lengths lie just beside 16 and 32, plus zero and 20, which is a whole number of 32-bit
  // words but no AES key size. 33 exceeds the key buffer, so the length has to be refused before
  // the key is read.
  for (const std::size_t bad_length : {0u, 15u, 17u, 20u, 31u, 33u}) {
    Bytes out(16, 0xEE);
    EXPECT_EQ(SensorAesEncryptBlock(&state, input.data(), out.data(), key.data(), bad_length), kAesInvalidParameter);
    EXPECT_EQ(SensorAesDecryptBlock(&state, input.data(), out.data(), key.data(), bad_length), kAesInvalidParameter);
    EXPECT_EQ(out, Bytes(16, 0xEE)) << bad_length;
  }
  Bytes out(16);
  // State, input, output, key and the chain's second block are null in turn, with the other
  // arguments valid.
  EXPECT_EQ(SensorAesEncryptBlock(nullptr, input.data(), out.data(), key.data(), 16), kAesInvalidParameter);
  EXPECT_EQ(SensorAesEncryptBlock(&state, nullptr, out.data(), key.data(), 16), kAesInvalidParameter);
  EXPECT_EQ(SensorAesEncryptBlock(&state, input.data(), nullptr, key.data(), 16), kAesInvalidParameter);
  EXPECT_EQ(SensorAesDecryptBlock(&state, input.data(), out.data(), nullptr, 16), kAesInvalidParameter);
  EXPECT_EQ(SensorChainEncrypt(&state, input.data(), out.data(), key.data(), nullptr), kAesInvalidParameter);
}

TEST(SensorAesTest, DecryptBlocksTakesWholeBlocksOnly) {
  // Frames take the processor's AES instructions where it has them: held
  // to OpenSSL for every key size.
  Bytes plain(36360);
  // i * 7 repeats every 256 bytes; adding i / 256 shifts the next run by one, so a block taken
  // from the neighbouring run does not pass for the right one.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const Bytes whole(plain.begin(), plain.begin() + 36352);
  for (const char* key_hex : {"9b70a7b77358f2af26d584da50321aed", "000102030405060708090a0b0c0d0e0f1011121314151617",
                              "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"}) {
    const Bytes key = FromHex(key_hex);
    Bytes buffer = OpenSslEcb(key, whole, true);
    // The tail is already plaintext, so one comparison with plain covers both the decrypted blocks
    // and the untouched last 8 bytes.
    buffer.insert(buffer.end(), plain.end() - 8, plain.end());  // 8 bytes past the last block
    SensorAesState state{};
    // The full 36,360 bytes are passed although they are no multiple of 16: the call handles
    // 36,352 of them and still reports success.
    ASSERT_EQ(SensorAesDecryptBlocks(&state, buffer.data(), buffer.size(), key.data(), key.size()), kAesOk);
    EXPECT_EQ(buffer, plain) << key_hex;  // 2,272 blocks decrypted, the tail left as it was
    EXPECT_TRUE(AllZero(state));
  }

  const Bytes key(16, 9);
  Bytes buffer = plain;
  SensorAesState state{};
  // A length of zero, a null buffer and key sizes of 15 and 20 are refused before a byte of the
  // buffer changes.
  EXPECT_EQ(SensorAesDecryptBlocks(&state, buffer.data(), 0, key.data(), 16), kAesInvalidParameter);
  EXPECT_EQ(SensorAesDecryptBlocks(&state, nullptr, 16, key.data(), 16), kAesInvalidParameter);
  EXPECT_EQ(SensorAesDecryptBlocks(&state, buffer.data(), 16, key.data(), 15), kAesInvalidParameter);
  EXPECT_EQ(SensorAesDecryptBlocks(&state, buffer.data(), 16, key.data(), 20), kAesInvalidParameter);
  EXPECT_EQ(buffer, plain);
}

TEST(SensorAesTest, ChainEncryptGivesTheSessionKeyOfTheExchange) {
  // Computed with Python's AES: Ks = E_k(E_k(C) XOR N) for key 9 of the
  // installed table, C = 10 11 .. 1f, N = a0 a1 .. af.
  const Bytes key = FromHex("9b70a7b77358f2af26d584da50321aed");
  const Bytes c = FromHex("101112131415161718191a1b1c1d1e1f");
  const Bytes n = FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  SensorAesState state{};
  Bytes session_key(16);
  // The third argument receives the result, the last is the block XORed in between the two
  // encryptions: here C goes in first and N is mixed in.
  ASSERT_EQ(SensorChainEncrypt(&state, c.data(), session_key.data(), key.data(), n.data()), kAesOk);
  EXPECT_EQ(session_key, FromHex("575c10b85d039625f8da946f9275fca9"));
  Bytes proof(16);
  // The proof swaps the roles under the new key: E_Ks(E_Ks(N) XOR C). A mix-up of the two blocks
  // would show in one of the two expected values.
  ASSERT_EQ(SensorChainEncrypt(&state, n.data(), proof.data(), session_key.data(), c.data()), kAesOk);
  EXPECT_EQ(proof, FromHex("7b8d02a8529c95fcf7f1fb0f903c1efe"));
  EXPECT_TRUE(AllZero(state));
}

}  // namespace
}  // namespace torven::veinprovider
