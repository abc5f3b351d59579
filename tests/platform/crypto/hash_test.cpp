/*
 * Runs known texts through the hash and HMAC calls in two ways, one-shot and in pieces, and
 * compares both with fixed hex values. The pieces go through one object: create it, feed it with
 * Update, read it with Final. The expected values were made by other tools, so a mistake shared by
 * both ways still shows. Further tests pin what an object does after its value was read and which
 * algorithm ids are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::platform::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

// Copies the bytes into a plain vector so they can be compared with what FromHex returns.
std::vector<std::uint8_t> Plain(const SecureBytes& bytes) { return {bytes.begin(), bytes.end()}; }

const std::string kFox = "The quick brown fox jumps over the lazy dog";

// Expected values from `printf '%s' TEXT | openssl dgst -sha1` / `-sha256`.
struct DigestCase {
  AlgId alg;
  std::string text;
  std::string_view hex;
};

const DigestCase kDigests[] = {
    {AlgId::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {AlgId::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {AlgId::kSha1, kFox, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    {AlgId::kSha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {AlgId::kSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {AlgId::kSha256, kFox, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
};

TEST(HashTest, KnownDigestsOneShotAndByteByByte) {
  for (const DigestCase& c : kDigests) {
    SCOPED_TRACE(c.text);
    const auto one_shot = Hash::Digest(c.alg, Bytes(c.text));
    ASSERT_TRUE(one_shot);
    EXPECT_EQ(Plain(*one_shot), FromHex(c.hex));

    auto hash = Hash::Create(c.alg);
    ASSERT_TRUE(hash);
    // Two hex digits stand for one byte: the 40 digits of a SHA-1 value give a size of 20, the 64
    // of SHA-256 give 32.
    EXPECT_EQ(hash->Size(), c.hex.size() / 2);
    EXPECT_EQ(hash->Algorithm(), c.alg);
    // One byte per call. For the empty text the loop runs zero times, so Final is also tested on a
    // hash that got no data.
    for (const char ch : c.text) ASSERT_TRUE(hash->Update(Bytes(std::string_view(&ch, 1))));
    const auto incremental = hash->Final();
    ASSERT_TRUE(incremental);
    EXPECT_EQ(Plain(*incremental), FromHex(c.hex));
  }
}

// Expected values from `printf '%s' TEXT | openssl dgst -sha1 -hmac key` (and
// -sha256), and python3 hmac.new(b"\xaa"*80, TEXT, hashlib.sha1) for a key
// longer than the hash's block, which HMAC hashes first.
struct HmacCase {
  AlgId alg;
  std::vector<std::uint8_t> key;
  std::string text;
  std::string_view hex;
};

TEST(HashTest, KnownHmacs) {
  const std::vector<std::uint8_t> kKey = {'k', 'e', 'y'};
  const HmacCase cases[] = {
      {AlgId::kSha1, kKey, kFox, "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9"},
      {AlgId::kSha256, kKey, kFox, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
      {AlgId::kSha1, std::vector<std::uint8_t>(80, 0xAA), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const HmacCase& c : cases) {
    // The hex names the case, because the first two cases share both key and text.
    SCOPED_TRACE(c.hex);
    const auto one_shot = Hash::Hmac(c.alg, c.key, Bytes(c.text));
    ASSERT_TRUE(one_shot);
    EXPECT_EQ(Plain(*one_shot), FromHex(c.hex));

    auto hmac = Hash::CreateHmac(c.alg, c.key);
    ASSERT_TRUE(hmac);
    // An HMAC object reports kHmac, not the hash it was built on.
    EXPECT_EQ(hmac->Algorithm(), AlgId::kHmac);
    const std::string_view text = c.text;
    ASSERT_TRUE(hmac->Update(Bytes(text.substr(0, 10))));
    // substr throws if it starts beyond the end, so a new case needs a text of at least 10
    // characters.
    ASSERT_TRUE(hmac->Update(Bytes(text.substr(10))));
    const auto incremental = hmac->Final();
    ASSERT_TRUE(incremental);
    EXPECT_EQ(Plain(*incremental), FromHex(c.hex));
  }
}

TEST(HashTest, ValueIsFixedOnceRead) {
  auto hash = Hash::Create(AlgId::kSha1);
  ASSERT_TRUE(hash);
  ASSERT_TRUE(hash->Update(Bytes("abc")));
  const auto first = hash->Final();
  ASSERT_TRUE(first);
  // Final closed the hash to new data. The refused Update must also leave the value alone, which
  // the second Final shows.
  EXPECT_EQ(hash->Update(Bytes("more")).error(), kNteBadHashState);
  const auto again = hash->Final();
  ASSERT_TRUE(again);
  EXPECT_EQ(Plain(*again), FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(HashTest, RefusesAlgorithmsThatAreNotHashes) {
  // kHmac is refused too, although HMAC objects report it: CreateHmac has to be told the
  // underlying hash.
  for (const AlgId alg : {AlgId::kAes128, AlgId::k3Des, AlgId::kHmac, static_cast<AlgId>(0x8003)}) {
    EXPECT_EQ(Hash::Create(alg).error(), kNteBadAlgId);
    EXPECT_EQ(Hash::CreateHmac(alg, Bytes("key")).error(), kNteBadAlgId);
    EXPECT_EQ(Hash::Digest(alg, Bytes("abc")).error(), kNteBadAlgId);
  }
}

}  // namespace
}  // namespace torven::platform::crypto
