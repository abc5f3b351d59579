/*
 * Fixed known answers pin the encryption code from the bottom up: the text hash and the hex and
 * UTF-8 converters first, then the cipher object, then the two calls that encrypt and decrypt
 * under the installation's key. In the cipher tests Setup turns key text and IV text into a ready
 * object, and Encrypt and Decrypt follow it on the same object. The data-key tests run on a user
 * database fixture, because their key comes from the installation's GUID. Results are Win32 codes
 * or HRESULTs, with 0 for success.
 */
#include "common/crypt/trv_crypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypt/data_key.h"
#include "common/crypt/hex_text.h"
#include "common/crypt/trv_hash.h"
#include "platform/crypto.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

using platform::Win32Error;

// Copies just the counted bytes, so a zero kept after them does not show in comparisons.
std::vector<std::uint8_t> Bytes(const SecureArray& array) {
  return {array.GetData(), array.GetData() + array.GetCount()};
}

// Takes two digits at a time, "c6" giving 198. The bound i + 1 < size leaves out an unpaired last
// digit and makes empty text give no bytes.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::span<const std::uint8_t> Span(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Until Init succeeds both calls answer with an invalid handle. The refused empty text comes
// before "abc" on the same object, so the digest also shows that a refusal adds nothing to the
// hash.
TEST(TrvHashTest, HashesTheTextAndAZeroByte) {
  TrvHash hash;
  platform::SecureU16String text;
  EXPECT_EQ(hash.HashText(u"abc"), platform::kErrorInvalidHandle);
  EXPECT_EQ(hash.GetHashText(text), platform::kErrorInvalidHandle);
  ASSERT_EQ(hash.Init(), 0u);
  EXPECT_EQ(hash.HashText(u""), platform::kErrorInvalidParameter);
  ASSERT_EQ(hash.HashText(u"abc"), 0u);
  ASSERT_EQ(hash.GetHashText(text), 0u);
  EXPECT_EQ(text, u"686483805ac47ca14e03514f7481a7973b401762");  // SHA-1 of 61 62 63 00
}

// An odd number of digits and a bad character give different codes. The texts with a bad character
// all have an even length, so it is the character that fails them: "12g4" has four, "1234567" has
// seven good digits.
TEST(HexTextTest, ReadsOnlyHexadecimalDigits) {
  struct Case {
    std::u16string_view text;
    Win32Error result;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {u"00112233445566778899", 0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {u"aBcDeF", 0, {0xAB, 0xCD, 0xEF}},
      {u"", 0, {}},
      {u"1234567", 0x80070057, {}},
      {u"0x12345678", platform::kErrorInvalidData, {}},
      {u" 1234567", platform::kErrorInvalidData, {}},
      {u"123456-8", platform::kErrorInvalidData, {}},
      {u"12g4", platform::kErrorInvalidData, {}},
  };
  for (const Case& c : cases) {
    SecureArray out;
    EXPECT_EQ(HexTextToBytes(c.text, out), c.result) << std::string(c.text.begin(), c.text.end());
    if (c.result == 0) {
      EXPECT_EQ(Bytes(out), c.bytes);
    }
  }
  const std::uint8_t key[] = {0x00, 0x9f, 0xff};
  EXPECT_EQ(BytesToHexText(key), u"009fff");
}

TEST(TextToUtf8Test, KeepsAZeroAfterTheBytes) {
  SecureArray out;
  ASSERT_EQ(TextToUtf8Bytes(u"a\u00e9", out), 0u);
  EXPECT_EQ(Bytes(out), (std::vector<std::uint8_t>{'a', 0xC3, 0xA9}));
  EXPECT_EQ(out.GetData()[out.GetCount()], 0);
  EXPECT_NE(TextToUtf8Bytes(std::u16string(1, char16_t{0xD800}), out), 0u);  // a lone surrogate
}

// Keys from "00112233445566778899aabbccddeeff", known answers from openssl enc.
constexpr char16_t kKeyText[] = u"00112233445566778899aabbccddeeff";

// The IV is eight bytes for this cipher. Five bytes of text are filled up with zeros to 01 02 03
// 04 05 00 00 00, and twenty bytes are cut to their first eight, which are the same, so the three
// spellings must give one ciphertext.
TEST(TrvCryptTest, SetIVPadsShortTextAndCutsLongText) {
  const std::vector<std::uint8_t> expected = FromHex("678a04c0e868e6f5d574f32fc25669033e81712037cd6280");
  for (std::u16string_view iv : {u"0102030405", u"0102030405000000", u"01020304050000009999999999999999aaaaaaaa"}) {
    TrvCrypt crypt;
    ASSERT_EQ(crypt.Setup(kKeyText, iv, kCalg3Des), 0u);
    SecureArray out;
    ASSERT_EQ(crypt.Encrypt(out, Span("sixteen byte msg")), 0u);
    EXPECT_EQ(Bytes(out), expected);
  }
  TrvCrypt crypt;
  EXPECT_EQ(crypt.Setup(kKeyText, u"01020g", kCalg3Des), platform::kErrorInvalidData);
}

TEST(TrvCryptTest, AlgorithmZeroFallsBackTo3DesAndAesNeedsItsProvider) {
  TrvCrypt automatic;
  ASSERT_EQ(automatic.Setup(kKeyText, u"0102030405", kCalgAutomatic), 0u);
  SecureArray out;
  ASSERT_EQ(automatic.Encrypt(out, Span("sixteen byte msg")), 0u);
  EXPECT_EQ(Bytes(out), FromHex("678a04c0e868e6f5d574f32fc25669033e81712037cd6280"));

  TrvCrypt aes;
  ASSERT_EQ(aes.Setup(kKeyText, u"000102030405060708090a0b0c0d0e0f", 0x6610), 0u);
  ASSERT_EQ(aes.Encrypt(out, Span("sixteen byte msg")), 0u);
  EXPECT_EQ(Bytes(out), FromHex("c66bc752f2f4518e7b4e06c9eaa3674a0d8fdec3d09e271ae4eb8ebd57c80884"));

  // The algorithm given to AcquireContext settles what DeriveKey accepts later: this context opens
  // without error but refuses 0x6610.
  TrvCrypt on_full;
  ASSERT_EQ(on_full.AcquireContext(0x6603), 0u);
  const std::uint8_t key[] = {1, 2, 3};
  EXPECT_EQ(on_full.DeriveKey(key, 0x6610), platform::crypto::kNteBadAlgId);
}

// Padding is always added, up to the next multiple of eight: 15 bytes grow by one to 16, while 16
// already fill two blocks and get a whole block more, 24. Empty input becomes one block of
// padding.
TEST(TrvCryptTest, CiphertextIsOneToEightBytesLonger) {
  TrvCrypt crypt;
  ASSERT_EQ(crypt.Setup(kKeyText, u"00", kCalg3Des), 0u);
  for (const auto& [length, expected] : {std::pair{16u, 24u}, {15u, 16u}, {0u, 8u}}) {
    const std::vector<std::uint8_t> input(length, 0x5A);
    SecureArray ciphertext;
    ASSERT_EQ(crypt.Encrypt(ciphertext, input), 0u);
    EXPECT_EQ(ciphertext.GetCount(), expected);
    SecureArray plain;
    ASSERT_EQ(crypt.Decrypt(plain, std::span(ciphertext.GetData(), ciphertext.GetCount())), 0u);
    EXPECT_EQ(Bytes(plain), input);
  }
  // The length goes in as the room and comes back as the need. Room for 15 cannot even hold the 16
  // plain bytes; room for 16 holds them but not the padded 24, which gives the HRESULT form of the
  // code and the size to ask for.
  std::uint8_t buffer[24];
  std::size_t length = 15;
  EXPECT_EQ(crypt.EncryptInto(std::vector<std::uint8_t>(16), buffer, &length), platform::kErrorMoreData);
  length = 16;
  EXPECT_EQ(crypt.EncryptInto(std::vector<std::uint8_t>(16), buffer, &length), 0x800700EAu);
  EXPECT_EQ(length, 24u);
}

TEST(TrvCryptTest, AnotherKeyFailsAtThePadding) {
  TrvCrypt writer;
  TrvCrypt reader;
  ASSERT_EQ(writer.Setup(kKeyText, u"00", kCalg3Des), 0u);
  ASSERT_EQ(reader.Setup(u"ffeeddccbbaa99887766554433221100", u"00", kCalg3Des), 0u);
  SecureArray ciphertext;
  ASSERT_EQ(writer.Encrypt(ciphertext, Span("a message long enough for blocks")), 0u);
  SecureArray plain;
  EXPECT_EQ(reader.Decrypt(plain, std::span(ciphertext.GetData(), ciphertext.GetCount())),
            platform::crypto::kNteBadData);
  // Even an empty message encrypts to eight bytes, so an empty ciphertext cannot be a valid one.
  EXPECT_EQ(reader.Decrypt(plain, {}), platform::crypto::kNteBadData);
}

class DataKeyTest : public testing::UserDatabaseTest {};

// The first three GUID fields come out lowest byte first, 00112233 as 33221100, and the last eight
// bytes in written order.
TEST_F(DataKeyTest, KeyComesFromTheInstallationGuidInMemoryOrder) {
  platform::SecureU16String key;
  ASSERT_EQ(GetDataKeyText(key), 0u);
  EXPECT_EQ(key, u"33221100554477668899aabbccddeeff");

  // The plain bytes of a one-record database, encrypted with openssl from
  // the key derived from those bytes and the IV hashed from the IV text.
  const auto ciphertext = FromHex(
      "e850721247dbb6faf208ccd14d057f6635087819f47f24d3115e518cc7fc32d1cb62f16e1edbfa1bea58f85b52022eaf5c39fe4a53a933"
      "1bad5bc19465a6c82fae2664e5ed0fdd6dc64a3e1d57d4b1dd3ba00d8ffa983cea2efa87f22290383b4df1dd1a46efaf60d99fcb2c1e98"
      "9d795d18a34ef33998a8");
  SecureArray plain;
  ASSERT_EQ(DecryptWithDataKey(u"TorvenUserDB", plain, ciphertext), 0u);
  // 119 plain bytes and one of padding make the 120 of the ciphertext.
  ASSERT_EQ(plain.GetCount(), 119u);
  SecureArray again;
  ASSERT_EQ(EncryptWithDataKey(u"TorvenUserDB", again, std::span(plain.GetData(), plain.GetCount())), 0u);
  // Equal bytes are expected because key and IV both follow from fixed inputs; nothing random
  // enters.
  EXPECT_EQ(Bytes(again), ciphertext);

  // The same call now fails, so the GUID is read again at each call and not remembered.
  testing::UserDatabaseSetup::SetGuid(u"not a guid");
  EXPECT_EQ(GetDataKeyText(key), 0x800401F3u);  // CO_E_CLASSSTRING
}

}  // namespace
}  // namespace torven
