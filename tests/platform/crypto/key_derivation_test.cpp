/*
 * Checks that cipher keys derived from a hash value, or directly from a passphrase, have the
 * expected bytes. A SHA-1 value goes through a stretching step that ends in 40 bytes, from which
 * the key is cut, while a SHA-256 value gives its own first bytes. The last test lists the
 * requests that are refused, with the error for each.
 */
#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::platform::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

constexpr std::string_view kPassphrase = "Torven sample passphrase";
// SHA-1 and SHA-256 of kPassphrase (python3 hashlib).
constexpr std::string_view kSha1Hex = "979677ac73c812c0e05580b4e56a50e696f1d7a9";
constexpr std::string_view kSha256Hex = "9c6d68e4f8b9fc20b795d8581018e23a9eeae54004d870904223a7981a7843bb";

// Expected keys from python3, following the documented construction:
//   b1 = bytearray(b"\x36" * 64); b2 = bytearray(b"\x5c" * 64)
//   for i, c in enumerate(h): b1[i] ^= c; b2[i] ^= c
//   key = (sha1(b1).digest() + sha1(b2).digest())[:n]
// with h = sha1(kPassphrase).digest().
struct DeriveCase {
  AlgId cipher;
  std::string_view key_hex;
};

// The keys are prefixes of one another, since only n differs: 16, 24 or 32 bytes. 3DES and AES-192
// both take 24 bytes and so get the same key.
const DeriveCase kFromSha1[] = {
    {AlgId::k3Des, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685"},
    {AlgId::kAes128, "edf7e51880160a9a9d060f9ef9df9498"},
    {AlgId::kAes192, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685"},
    {AlgId::kAes256, "edf7e51880160a9a9d060f9ef9df94985e83424e36a44685ee3e03ddc8cb7e2b"},
};

TEST(DeriveKeyTest, StretchesSha1ValuesForEveryCipher) {
  for (const DeriveCase& c : kFromSha1) {
    SCOPED_TRACE(c.key_hex);
    const auto from_value = DeriveKey(c.cipher, AlgId::kSha1, FromHex(kSha1Hex));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(std::vector<std::uint8_t>(from_value->begin(), from_value->end()), FromHex(c.key_hex));
    // No hash is named here, so equality with the other key shows that the data is hashed with
    // SHA-1.
    const auto from_data = DeriveKeyFromData(c.cipher, Bytes(kPassphrase));
    ASSERT_TRUE(from_data);
    EXPECT_EQ(*from_data, *from_value);
  }
}

TEST(DeriveKeyTest, TakesTheStartOfSha256Values) {
  const std::vector<std::uint8_t> value = FromHex(kSha256Hex);
  for (const AlgId cipher : {AlgId::k3Des, AlgId::kAes128, AlgId::kAes256}) {
    const auto key = DeriveKey(cipher, AlgId::kSha256, value);
    ASSERT_TRUE(key);
    // The size must hold before the next line, which walks the key's length through the 32 bytes
    // of value.
    ASSERT_EQ(key->size(), *KeySize(cipher));
    EXPECT_TRUE(std::equal(key->begin(), key->end(), value.begin()));
  }
}

TEST(DeriveKeyTest, RefusesBadRequests) {
  const std::vector<std::uint8_t> sha1_value = FromHex(kSha1Hex);
  EXPECT_EQ(DeriveKey(AlgId::kSha1, AlgId::kSha1, sha1_value).error(), kNteBadAlgId);    // not a cipher
  EXPECT_EQ(DeriveKey(AlgId::kAes128, AlgId::kHmac, sha1_value).error(), kNteBadAlgId);  // not a plain hash
  // The 20 bytes would cover a 16-byte AES-128 key, but the length is checked against the named
  // hash, which gives 32.
  EXPECT_EQ(DeriveKey(AlgId::kAes128, AlgId::kSha256, sha1_value).error(), kNteBadLen);  // value too short
  // Again more bytes than the key needs, yet one short of a full SHA-1 value.
  EXPECT_EQ(DeriveKey(AlgId::kAes128, AlgId::kSha1, std::span(sha1_value).first(19)).error(), kNteBadLen);
  EXPECT_EQ(DeriveKeyFromData(AlgId::kSha256, Bytes(kPassphrase)).error(), kNteBadAlgId);
}

}  // namespace
}  // namespace torven::platform::crypto
