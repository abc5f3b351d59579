/*
 * Checks the block ciphers against ciphertexts made with the openssl tool, then checks the rules
 * around them: padding, size queries, key and IV lengths, and errors for damaged input. A cipher
 * is created from an algorithm and a key, may be given an IV, and then handles any number of
 * separate messages. Several tests reuse one cipher after a failure, after an IV change or from
 * several threads, to show that no message affects the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/crypto.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::platform::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

constexpr std::string_view kPlaintext = "Finger vein template #0001";  // 26 bytes

// Keys are the CryptDeriveKey keys of "Torven sample passphrase" (see
// key_derivation_test.cpp) and, for the last case, its SHA-256; ciphertexts
// from `printf '%s' "Finger vein template #0001" | openssl enc -des-ede3-cbc
// -K KEY -iv IV` (and -aes-128-cbc, -aes-192-cbc, -aes-256-cbc).
struct KnownAnswer {
  AlgId alg;
  std::string_view key_hex;
  std::string_view iv_hex;  // empty: the default all-zero IV
  std::string_view plaintext;
  std::string_view ciphertext_hex;
};

// Other tests pick rows by position: 0 for triple DES, 3 for AES-128 and 5 for AES-256, each with
// the default IV. New rows belong at the end, or those indexes have to change too.
const KnownAnswer kKnownAnswers[] = {
    {AlgId::k3Des, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685", "", kPlaintext,
     "91f5361e2feff1be59334bf5ef58e98229d3979dc38489e51a93b8d255a6ee2d"},
    {AlgId::k3Des, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685", "", "", "86e9cdc0066b0826"},
    {AlgId::k3Des, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685", "", "12345678",
     "c460b883425fb63ceb2a22ba5313cc67"},
    {AlgId::kAes128, "edf7e51880160a9a9d060f9ef9df9498", "", kPlaintext,
     "beefe94c7c5b187a9684a780e43bc38d262aa4f23fa8bd2f09bce5e427799920"},
    {AlgId::kAes192, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685", "", kPlaintext,
     "d7b5dc507b573f10c408d9019e6256ad3c839ddd45c6b8d25b2811833c87c70d"},
    {AlgId::kAes256, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685ee3e03ddc8cb7e2b", "", kPlaintext,
     "c3d0f9de153da0ac1dc9f833da41b726e86479a56ea09cdecae17e7a8682c1f4"},
    {AlgId::kAes256, "9c6d68e4f8b9fc20b795d8581018e23a9eeae54004d870904223a7981a7843bb",
     "000102030405060708090a0b0c0d0e0f", kPlaintext,
     "ccb5d7ad1a049de52290afde297ebb30af639de7cf45eaff920a9f8b72f2b3d7"},
};

TEST(CipherTest, KnownCiphertextsBothWays) {
  for (const KnownAnswer& c : kKnownAnswers) {
    SCOPED_TRACE(c.ciphertext_hex);
    auto cipher = Cipher::Create(c.alg, FromHex(c.key_hex));
    ASSERT_TRUE(cipher);
    // Rows without an IV skip the call, so they also prove what a new cipher starts with.
    if (!c.iv_hex.empty()) {
      ASSERT_TRUE(cipher->SetIv(FromHex(c.iv_hex)));
    }
    const auto encrypted = cipher->Encrypt(Bytes(c.plaintext));
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(*encrypted, FromHex(c.ciphertext_hex));
    // The size query must agree with real output. The 26-byte plaintext gives 32 bytes with 8-byte
    // blocks (four of them) and also with 16-byte blocks (two).
    EXPECT_EQ(*cipher->EncryptedSize(c.plaintext.size()), encrypted->size());
    const auto decrypted = cipher->Decrypt(FromHex(c.ciphertext_hex));
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(std::string(decrypted->begin(), decrypted->end()), c.plaintext);
  }
}

TEST(CipherTest, KeyDerivedFromPassphraseEncryptsLikeOpenssl) {
  const auto key = DeriveKeyFromData(AlgId::k3Des, Bytes("Torven sample passphrase"));
  ASSERT_TRUE(key);
  auto cipher = Cipher::Create(AlgId::k3Des, *key);
  ASSERT_TRUE(cipher);
  // Row 0 lists the key for this same passphrase in hex, so a match here ties key derivation and
  // encryption together.
  EXPECT_EQ(*cipher->Encrypt(Bytes(kPlaintext)), FromHex(kKnownAnswers[0].ciphertext_hex));
}

// Padding is at least one byte, so the size is (n / block + 1) * block. For 8-byte blocks, 7 gives
// 8 but 8 gives 16; for 16-byte blocks, 17 gives 32 and 32 gives 48.
TEST(CipherTest, SizeQueryAlwaysAddsPadding) {
  const struct {
    AlgId alg;
    std::size_t plaintext;
    std::size_t ciphertext;
  } cases[] = {
      {AlgId::k3Des, 0, 8},    {AlgId::k3Des, 1, 8},     {AlgId::k3Des, 7, 8},     {AlgId::k3Des, 8, 16},
      {AlgId::k3Des, 9, 16},   {AlgId::kAes128, 0, 16},  {AlgId::kAes128, 15, 16}, {AlgId::kAes128, 16, 32},
      {AlgId::kAes256, 17, 32}, {AlgId::kAes256, 32, 48},
  };
  for (const auto& c : cases) {
    // Only the length of the key matters here, so KeySize supplies it and the bytes are a filler.
    auto cipher = Cipher::Create(c.alg, std::vector<std::uint8_t>(*KeySize(c.alg), 0x11));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(*cipher->EncryptedSize(c.plaintext), c.ciphertext) << c.plaintext;
  }
  auto cipher = Cipher::Create(AlgId::kAes128, std::vector<std::uint8_t>(16));
  // Rounding this length up to the next block would wrap around to 0, so the query has to fail
  // instead.
  EXPECT_EQ(cipher->EncryptedSize(SIZE_MAX).error(), kNteBadLen);
}

TEST(CipherTest, DecryptRefusesDamagedCiphertext) {
  const KnownAnswer& des = kKnownAnswers[0];
  auto cipher = Cipher::Create(des.alg, FromHex(des.key_hex));
  ASSERT_TRUE(cipher);
  const std::vector<std::uint8_t> good = FromHex(des.ciphertext_hex);

  std::vector<std::uint8_t> bad_padding = good;
  // The ciphertext has 32 bytes, so this is index 23, the end of the third block. CBC XORs it into
  // the last plaintext byte. The message has 26 bytes and hence six padding bytes of 06; the last
  // becomes 07, which would need seven equal bytes.
  bad_padding[good.size() - 9] ^= 0x01;  // previous block: flips a bit of the last padding byte
  // With the last block gone, the final plaintext byte is index 23 of the message, the digit '0'
  // or 0x30. As a padding length that is far above the block size of 8.
  const std::vector<std::uint8_t> cases[] = {
      {},                                                   // nothing
      std::vector<std::uint8_t>(good.begin(), good.end() - 1),  // not whole blocks
      std::vector<std::uint8_t>(good.begin(), good.end() - 8),  // last block cut off: padding is text
      bad_padding,
  };
  for (const auto& ciphertext : cases) {
    EXPECT_EQ(cipher->Decrypt(ciphertext).error(), kNteBadData) << ciphertext.size();
  }

  auto other_key = Cipher::Create(des.alg, FromHex("00112233445566778899aabbccddeeff0011223344556677"));
  const auto wrong_key = other_key->Decrypt(good);
  // A wrong key usually ruins the padding, but by chance the garbled end can look valid. Either
  // outcome is accepted as long as the text does not come back.
  EXPECT_TRUE(!wrong_key || std::string(wrong_key->begin(), wrong_key->end()) != des.plaintext);
}

// Long messages are decrypted in runs on several threads: they must come
// back as OpenSSL's one pass encrypted them, chained across every run's
// border, with the padding checked once at the end.
TEST(CipherTest, LongMessagesDecryptAsOnePass) {
  const KnownAnswer& des = kKnownAnswers[0];
  auto cipher = Cipher::Create(des.alg, FromHex(des.key_hex));
  ASSERT_TRUE(cipher);
  ASSERT_TRUE(cipher->SetIv(FromHex("0123456789abcdef")));
  // The first size fills its blocks exactly and gets a whole block of padding; the second ends 3
  // bytes into a block and gets 5 bytes.
  for (const std::size_t size : {std::size_t{512} << 10, (std::size_t{512} << 10) + 3}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> plain(size);
    // The i / 251 term shifts the pattern as it goes, so it does not simply repeat every 256 bytes
    // and a misplaced block would show.
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const auto encrypted = cipher->Encrypt(plain);
    ASSERT_TRUE(encrypted);
    const auto decrypted = cipher->Decrypt(*encrypted);
    ASSERT_TRUE(decrypted);
    EXPECT_TRUE(std::equal(decrypted->begin(), decrypted->end(), plain.begin(), plain.end()));

    // A damaged block garbles itself and flips the same bit of the next
    // one, wherever the runs are cut; nothing else changes.
    const std::size_t half = size / 8 / 2;  // blocks to where the runs are cut
    // Half is 32768 blocks for both sizes. Damage to block half - 1 also reaches block half
    // through the chaining, so an error in passing ciphertext across the cut would show here.
    for (const std::size_t block : {std::size_t{1}, half - 1, half, half + 1}) {
      std::vector<std::uint8_t> damaged = *encrypted;
      damaged[block * 8 + 2] ^= 0x10;
      const auto garbled = cipher->Decrypt(damaged);
      // The damage lies far from the final blocks, so the padding stays valid and decryption
      // succeeds.
      ASSERT_TRUE(garbled) << block;
      std::vector<std::uint8_t> expected = plain;
      const auto at = static_cast<std::ptrdiff_t>(block * 8);
      // What the damaged block turns into cannot be predicted, so it is taken from the result. The
      // comparison then covers all the other bytes, including the single flipped bit in the next
      // block.
      std::copy_n(garbled->begin() + at, 8, expected.begin() + at);
      expected[(block + 1) * 8 + 2] ^= 0x10;
      EXPECT_TRUE(std::equal(garbled->begin(), garbled->end(), expected.begin(), expected.end())) << block;
    }
    std::vector<std::uint8_t> bad_padding = *encrypted;
    // The last padding byte goes from 08 to 09, more than a block, or from 05 to 04, which the
    // bytes before it contradict.
    bad_padding[bad_padding.size() - 9] ^= 0x01;
    EXPECT_EQ(cipher->Decrypt(bad_padding).error(), kNteBadData);
  }
}

// Messages decrypted one after another by one cipher, a damaged one and a
// change of IV among them, come out as a fresh cipher decrypts each.
TEST(CipherTest, ARunOfDecryptionsMatchesFreshCiphers) {
  for (const KnownAnswer& answer : kKnownAnswers) {
    auto cipher = Cipher::Create(answer.alg, FromHex(answer.key_hex));
    ASSERT_TRUE(cipher);
    if (!answer.iv_hex.empty()) ASSERT_TRUE(cipher->SetIv(FromHex(answer.iv_hex)));
    const std::vector<std::uint8_t> good = FromHex(answer.ciphertext_hex);
    std::vector<std::uint8_t> damaged = good;
    // Changing the last block garbles the end of the plaintext. That usually fails the padding
    // check but need not, so the check in the loop allows an error or a different text.
    damaged.back() ^= 0x01;
    // From the second round on, the good message follows a damaged one, so chaining state left
    // over from it would show up as a wrong plaintext.
    for (int round = 0; round < 3; ++round) {
      const auto plain = cipher->Decrypt(good);
      ASSERT_TRUE(plain) << answer.ciphertext_hex;
      EXPECT_EQ(std::string(plain->begin(), plain->end()), answer.plaintext);
      EXPECT_TRUE(!cipher->Decrypt(damaged) || *cipher->Decrypt(damaged) != *plain);
    }
    // The IV must be exactly one block long, 8 or 16 bytes depending on the row.
    std::vector<std::uint8_t> other_iv(cipher->BlockSize(), 0x5A);
    ASSERT_TRUE(cipher->SetIv(other_iv));
    const auto encrypted = cipher->Encrypt(Bytes(answer.plaintext));
    auto fresh = Cipher::Create(answer.alg, FromHex(answer.key_hex));
    ASSERT_TRUE(fresh->SetIv(other_iv));
    // The used cipher and the fresh one share key and IV, so their results may differ only if
    // earlier messages or the earlier IV left something behind.
    EXPECT_EQ(*cipher->Decrypt(*encrypted), *fresh->Decrypt(*encrypted));
  }
}

TEST(CipherTest, RefusesBadKeysAndIvs) {
  EXPECT_EQ(Cipher::Create(AlgId::kSha1, std::vector<std::uint8_t>(20)).error(), kNteBadAlgId);
  EXPECT_EQ(Cipher::Create(static_cast<AlgId>(0x6601), std::vector<std::uint8_t>(8)).error(), kNteBadAlgId);
  // Several wrong sizes are right for another algorithm, such as 24 bytes for AES-128 or 16 for
  // AES-192, so the length must be checked against the chosen one. 31 is a single byte short.
  const struct {
    AlgId alg;
    std::size_t wrong_size;
  } keys[] = {{AlgId::k3Des, 16}, {AlgId::k3Des, 0}, {AlgId::kAes128, 24}, {AlgId::kAes192, 16}, {AlgId::kAes256, 31}};
  for (const auto& c : keys) {
    EXPECT_EQ(Cipher::Create(c.alg, std::vector<std::uint8_t>(c.wrong_size)).error(), kNteBadKey) << c.wrong_size;
  }
  auto des = Cipher::Create(AlgId::k3Des, std::vector<std::uint8_t>(24));
  EXPECT_EQ(des->BlockSize(), 8u);
  // 16 bytes would suit AES, but this cipher has 8-byte blocks; a longer IV is refused, not cut
  // down.
  EXPECT_EQ(des->SetIv(std::vector<std::uint8_t>(16)).error(), kEInvalidArg);
  EXPECT_EQ(des->SetIv({}).error(), kEInvalidArg);
}

TEST(CipherTest, EachMessageStartsFromTheIv) {
  auto cipher = Cipher::Create(AlgId::kAes128, FromHex(kKnownAnswers[3].key_hex));
  ASSERT_TRUE(cipher);
  // If the second message were chained onto the end of the first, the two ciphertexts would
  // differ.
  EXPECT_EQ(*cipher->Encrypt(Bytes(kPlaintext)), *cipher->Encrypt(Bytes(kPlaintext)));
  ASSERT_TRUE(cipher->SetIv(std::vector<std::uint8_t>(16, 0x5A)));
  const auto with_iv = cipher->Encrypt(Bytes(kPlaintext));
  EXPECT_NE(*with_iv, FromHex(kKnownAnswers[3].ciphertext_hex));
  const auto back = cipher->Decrypt(*with_iv);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), kPlaintext);
}

// All threads share one cipher without a lock. The key is set before they start and no thread
// changes the IV, so each call must give the same result as it would alone.
TEST(CipherTest, OneCipherServesSeveralThreads) {
  const KnownAnswer& aes = kKnownAnswers[5];
  auto cipher = Cipher::Create(aes.alg, FromHex(aes.key_hex));
  ASSERT_TRUE(cipher);
  const std::vector<std::uint8_t> expected = FromHex(aes.ciphertext_hex);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const auto encrypted = cipher->Encrypt(Bytes(kPlaintext));
        const auto decrypted = cipher->Decrypt(expected);
        // Failures are counted in an atomic and checked once after the joins, so the threads share
        // no other state that they write to.
        if (!encrypted || *encrypted != expected || !decrypted || decrypted->size() != kPlaintext.size()) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace torven::platform::crypto
