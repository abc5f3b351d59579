// The security wrapper's building blocks on their own: the base64 encoder
// and application identities, ScrambleBytes, the text checks, the strict
// decimal parser, CCrypt, the stored form of encrypted settings, CBIRCtrl
// and the export frame. Expected bytes were computed with python3 and the
// openssl command line.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/base64.h"
#include "bioframework/cryptobridge/bir_ctrl.h"
#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/export_frame.h"
#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/scramble.h"
#include "bioframework/cryptobridge/settings_codec.h"
#include "bioframework/cryptobridge/text_arguments.h"
#include "platform/crypto.h"
#include "tests/support/byte_text.h"

namespace torven::cryptobridge {
namespace {

// Takes two digits at a time, so "065d53" gives 06, 5d, 53. An odd last digit is dropped, and a
// pair that does not start with a hex digit makes std::stoi throw.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

using torven::testing::Bytes;

// Copies any byte range into a vector so that EXPECT_EQ can compare and print it. The template
// parameter hides the Bytes function inside this template.
template <class Bytes>
std::vector<std::uint8_t> Vec(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Base64Test, EncodesWithLineFeedsAfterEvery72CharactersAndAtTheEnd) {
  // 60 bytes encode to 80 characters, so the text breaks after 72 and the remaining 8 get a line
  // feed of their own.
  std::vector<std::uint8_t> sixty(60);
  for (std::size_t i = 0; i < sixty.size(); ++i) sixty[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Base64Encode(sixty),
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1\nNjc4OTo7\n");
  EXPECT_EQ(Base64Encode(Bytes("f")), "Zg==\n");
  EXPECT_EQ(Base64Encode(Bytes("fo")), "Zm8=\n");
  EXPECT_EQ(Base64Encode(Bytes("foo")), "Zm9v\n");
  EXPECT_EQ(Base64Encode({}), "");
  // 54 bytes give exactly one full line: one line feed, not two.
  EXPECT_EQ(Base64Encode(std::vector<std::uint8_t>(54, 0)), std::string(72, 'A') + "\n");
}

// A SHA-1 digest has 20 bytes, which give 28 base64 characters with one padding sign, and the
// encoder adds the line feed. Code that uses the identity as a key name has to cut that line feed
// off.
TEST(ApplicationIdTest, IsTheBase64OfTheNamesSha1WithALineFeedAndLetterCaseCounts) {
  EXPECT_EQ(MakeApplicationId("TrvUserAdmin"), "As5UE2cbhQtoniURqavGoUNNViw=\n");
  EXPECT_EQ(MakeApplicationId("trvuseradmin"), "8ZOLEdSKMWYcJL4c+FyNvzAHmRA=\n");
}

TEST(ScrambleBytesTest, MatchesVectorsOfAPlainImplementation) {
  struct Case {
    std::size_t n;
    const char* expected;
  };
  // The lengths cover the shortest inputs and two long ones, of which 64 is a multiple of eight
  // and 67 is not. For a single byte the result equals 01 xor 5a = 5b.
  const Case cases[] = {
      {1, "5b"},
      {2, "0153"},
      {3, "065d53"},
      {64, "01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3dabababababa7a7a7a7a3a3a3a3a3a7a7a7a7a7ab"
           "abababa7a7a7a7a7a3a3a3a3a"},
      {67, "061104ef123d200b3e495c472a5578637641749f826d90bbaeb98cb7dac5a8d3e67db3bda3b143756371433d332133457361"
           "737d43b1a3b54371637d73413325334173"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.n);
    for (std::size_t i = 0; i < c.n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // The bytes are changed in place, so the input has to be built anew for each length.
    ScrambleBytes(bytes, 0x5A);
    EXPECT_EQ(bytes, FromHex(c.expected)) << "n = " << c.n;
  }
}

TEST(TextArgumentsTest, MissingComesBeforeEmptyOrTooLongInArgumentOrder) {
  const std::string long_text(256, 'a');
  // 255 characters are the longest text accepted, and one more is refused with the same code as an
  // empty text.
  const std::string longest(255, 'a');
  struct Case {
    const char* first;
    const char* second;
    BioAPI_RETURN expected;
  };
  // Null pointers are looked for across both arguments before any length is judged. After that the
  // first bad argument wins, so a too long first text with an empty second one gives 0x805. The
  // codes are the ones passed in with each argument, without an origin bit.
  const Case cases[] = {
      {"app", "text", 0},
      {longest.c_str(), "text", 0},
      {nullptr, "text", 0x805},
      {"", nullptr, 0x804},  // a missing second text outranks an empty first
      {"", "text", 0x805},
      {"app", "", 0x804},
      {long_text.c_str(), "", 0x805},
      {"app", long_text.c_str(), 0x804},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTextArguments({{c.first, 0x805}, {c.second, 0x804}}), c.expected)
        << (c.first ? std::strlen(c.first) : 0) << "/" << (c.second ? std::strlen(c.second) : 0);
  }
}

TEST(TextArgumentsTest, KeyTextRulesNeedSixBytesWithUpperLowerAndDigitBeforeAnyMultibyteCharacter) {
  struct Case {
    std::string text;
    bool passes;
  };
  // The literal with the multibyte character is split in two because a hex escape would otherwise
  // take in the 3 and the letters after it. Length counts bytes, so three letters and one
  // three-byte character make the required six.
  const Case cases[] = {
      {"aB3defg", true},
      {"aB3def", true},
      {"aB3de", false},        // five bytes
      {"ab3defg", false},      // no upper case
      {"AB3DEFG", false},      // no lower case
      {"aBcdefg", false},      // no digit
      {"aB\xE3\x81\x82" "3defg", false},  // the digit follows a multibyte character
      {"aB3\xE3\x81\x82", true},
      {std::string(33, 'a') + "B3", true},  // length limits are the callers'
  };
  for (const Case& c : cases) EXPECT_EQ(CheckKeyTextRules(c.text), c.passes) << c.text;
}

TEST(DecimalParserTest, AcceptsOnlyAWholeSignedDecimalOfItsWidth) {
  EXPECT_EQ(*ParseDecimalInt32("0"), 0);
  EXPECT_EQ(*ParseDecimalInt32("-1"), -1);
  EXPECT_EQ(*ParseDecimalInt32("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, and negating it would give
  // the constant a wider type.
  EXPECT_EQ(*ParseDecimalInt32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(*ParseDecimalInt64("133000000000000000"), 133000000000000000);
  // Signs without digits, a plus sign, blanks, a trailing line feed, other notations and a value
  // one above the maximum all give the same error, so a caller cannot take a partly read number
  // for a valid one.
  for (const char* bad : {"", "-", "+5", " 5", "5 ", "5x", "x5", "0x10", "2147483648", "1e3", "5\n"}) {
    EXPECT_EQ(ParseDecimalInt32(bad).error(), platform::kErrorInvalidData) << '"' << bad << '"';
  }
  // One above the largest 64-bit value.
  EXPECT_FALSE(ParseDecimalInt64("9223372036854775808"));
}

TEST(CCryptTest, RecordCiphertextSizesAddOneToABlockOfPadding) {
  const std::vector<std::uint8_t> key(64, 0x42);
  struct Case {
    std::uint32_t cipher;
    std::size_t plain;
    std::size_t encrypted;
  };
  // The size is (plain / block + 1) * block with integer division: 258 / 8 = 32 gives 33 * 8 =
  // 264, and 512 / 16 = 32 gives 33 * 16 = 528. Even one byte takes a whole block.
  const Case cases[] = {
      {kCipher3Des, 258, 264}, {kCipherAes256, 258, 272}, {kCipher3Des, 256, 264},
      {kCipherAes256, 256, 272}, {kCipher3Des, 1, 8},     {kCipherAes256, 512, 528},
  };
  for (const Case& c : cases) {
    CCrypt crypt;
    ASSERT_TRUE(crypt.SetAlgorithm(c.cipher));
    EXPECT_EQ(*crypt.EncryptedSize(c.plain, key, IvText()), c.encrypted) << c.cipher << "/" << c.plain;
  }
}

TEST(CCryptTest, EncryptsWithTheKeyDerivedFromTheKeyBytesAndTheIvTextsFirstBlock) {
  std::vector<std::uint8_t> key(64);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  const auto plain = Bytes("0123456789abcdef");
  struct Case {
    std::uint32_t cipher;
    const char* expected;
  };
  // Fixed results pin down the key derivation, the initialisation vector and the padding together.
  // A change to one of them would leave data already stored unreadable, even though a round trip
  // would still pass. The 16-byte text gives 32 bytes under AES and 24 under 3DES.
  const Case cases[] = {
      {kCipherAes256, "6ab514ee864c2cd42b310a83c3cdfe5071357e36ec741e76d8a3d68fa1184e21"},
      {kCipher3Des, "992867692981ddf8748b44b3dcdd01bb52da5b4f922723b8"},
  };
  for (const Case& c : cases) {
    CCrypt crypt;
    ASSERT_TRUE(crypt.SetAlgorithm(c.cipher));
    std::vector<std::uint8_t> out(64);
    auto written = crypt.Encrypt(plain, out, key, IvText());
    ASSERT_TRUE(written);
    // The buffer is larger than needed and must be cut to the bytes written, since decryption
    // takes the whole vector as ciphertext.
    out.resize(*written);
    EXPECT_EQ(out, FromHex(c.expected));

    // Decryption works in place: the plaintext replaces the start of out and the return value is
    // its length. What follows in the buffer is not part of the result.
    auto decrypted = crypt.Decrypt(out, key, IvText());
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + *decrypted), Vec(plain));
  }
}

TEST(CCryptTest, RefusesMissingArgumentsShortBuffersAndForeignCiphertext) {
  const std::vector<std::uint8_t> key(64, 1);
  const auto plain = Bytes("plain text");
  CCrypt crypt;
  // The 10-byte text needs 16 bytes with either block size, so this buffer fits exactly and the
  // 8-byte one further down is too small.
  std::vector<std::uint8_t> out(16);
  EXPECT_EQ(crypt.Encrypt({}, out, key, IvText()).error(), platform::kErrorInvalidParameter);
  EXPECT_EQ(crypt.Encrypt(plain, out, {}, IvText()).error(), platform::kErrorInvalidParameter);
  EXPECT_EQ(crypt.Encrypt(plain, out, key, {}).error(), platform::kErrorInvalidParameter);
  EXPECT_EQ(crypt.EncryptedSize(0, key, IvText()).error(), platform::kErrorInvalidParameter);
  // An initialisation vector belongs to a session key, and the refused calls above have not left
  // one behind.
  EXPECT_EQ(crypt.SetIV(IvText()).error(), platform::kErrorInvalidHandle);  // no session key yet

  std::vector<std::uint8_t> short_out(8, 0xEE);
  EXPECT_EQ(crypt.Encrypt(plain, short_out, key, IvText()).error(), platform::crypto::kNteBadLen);
  EXPECT_EQ(short_out, std::vector<std::uint8_t>(8, 0xEE));

  // The earlier calls with this buffer were refused, so this one puts a real ciphertext in it for
  // the wrong key to fail on.
  ASSERT_TRUE(crypt.Encrypt(plain, out, key, IvText()));
  const std::vector<std::uint8_t> other_key(64, 2);
  EXPECT_FALSE(crypt.Decrypt(out, other_key, IvText()));
  std::vector<std::uint8_t> not_blocks(13, 7);
  EXPECT_EQ(crypt.Decrypt(not_blocks, key, IvText()).error(), platform::crypto::kNteBadData);

  // SetAlgorithm stores the number without judging it. An unknown algorithm shows up only when a
  // key is needed, as the EncryptedSize call for 0x1234 does. Callers that allow just certain
  // ciphers have to check that themselves.
  ASSERT_TRUE(crypt.SetAlgorithm(0x660E));  // accepted here, refused by the callers
  EXPECT_TRUE(crypt.EncryptedSize(16, key, IvText()));
  ASSERT_TRUE(crypt.SetAlgorithm(0x1234));
  EXPECT_EQ(crypt.EncryptedSize(16, key, IvText()).error(), platform::crypto::kNteBadAlgId);
}

TEST(SettingsCodecTest, StoresIntegersAsTheirEncryptedDecimalText) {
  const auto password = Bytes("pw");
  auto five = EncodeEncryptedInteger(5, password);
  ASSERT_TRUE(five);
  // The text "5" is one byte and fills one 8-byte block. "-12345678" has nine characters and takes
  // two blocks, and so does "12345678", because a full block of text gets another block of
  // padding.
  EXPECT_EQ(*five, FromHex("371cf2e988ef99d1"));
  auto negative = EncodeEncryptedInteger(-12345678, password);
  ASSERT_TRUE(negative);
  EXPECT_EQ(*negative, FromHex("4f44e89458ea3208a9a07f369517ea0b"));
  EXPECT_EQ(EncodeEncryptedInteger(12345678, password)->size(), 16u);

  EXPECT_EQ(*DecodeEncryptedInt(*five, password), 5);
  EXPECT_EQ(*DecodeEncryptedInt(*negative, password), -12345678);
  EXPECT_EQ(*DecodeEncryptedInt64(*EncodeEncryptedInteger(-133000000000000000, password), password),
            -133000000000000000);
  EXPECT_FALSE(DecodeEncryptedInt(*five, Bytes("other")));
  // 2 to the power of 40 decrypts to a proper number but does not fit in 32 bits. It must be an
  // error: cutting it to its low 32 bits would give 0.
  EXPECT_FALSE(DecodeEncryptedInt(*EncodeEncryptedInteger(1LL << 40, password), password));
}

TEST(SettingsCodecTest, ANonNumberIsAnErrorNeverZero) {
  const auto password = Bytes("pw");
  // Each text that can be stored decrypts correctly and then fails as a number. The last one has
  // digits only but is beyond the 32-bit range. Reading such a value as 0 would turn a damaged
  // setting into a valid one.
  for (const char* text : {"", "x", "5x", " 5", "0x1F", "99999999999"}) {
    auto stored = EncryptSettingValue(Bytes(text), password);
    if (!stored) continue;  // the empty text cannot even be stored
    EXPECT_EQ(DecodeEncryptedInt(*stored, password).error(), platform::kErrorInvalidData) << '"' << text << '"';
  }
  EXPECT_FALSE(DecodeEncryptedInt({}, password));
  EXPECT_FALSE(DecodeEncryptedInt(std::vector<std::uint8_t>(256, 0), password));  // longer than an integer can be
}

TEST(SettingsCodecTest, BinaryValuesOfAnyLengthUpToTheExpectedReadBack) {
  const auto password = Bytes("pw");
  // The lengths include whole blocks, such as 8 and 64, and lengths next to them, so padding of a
  // full block and of a single byte are both read back.
  for (std::size_t length : {1u, 2u, 3u, 7u, 8u, 20u, 64u, 255u}) {
    const std::vector<std::uint8_t> value(length, static_cast<std::uint8_t>(length));
    auto stored = EncryptSettingValue(value, password);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), StoredSizeOf(length));
    auto read = DecodeEncryptedBinary(*stored, length, password);
    ASSERT_TRUE(read) << length;
    EXPECT_EQ(std::vector<std::uint8_t>(read->data(), read->data() + read->size()), value);
    // A value one byte longer than expected is refused and not cut short: 8 bytes read with an
    // expected length of 7 give an error. Length 1 is left out because the expected length would
    // be 0.
    if (length > 1) {
      EXPECT_EQ(DecodeEncryptedBinary(*stored, length - 1, password).error(), platform::kErrorInvalidData)
          << "a value longer than expected, " << length;
    }
  }
}

// The block's size becomes the record's length, which means bytes present for a source and
// capacity for a target. The record does not own the block, so the vector must outlive it.
BioAPI_BIR RecordWith(std::uint8_t type, std::vector<std::uint8_t>& block) {
  BioAPI_BIR record{};
  record.Header.HeaderVersion = 0x20;
  record.Header.Type = type;
  record.SecurityBlock = {static_cast<std::uint32_t>(block.size()), block.empty() ? nullptr : block.data()};
  return record;
}

TEST(BirCtrlTest, CopiesTheHeaderAlwaysAndTheSecurityBlockIntoARoomyBufferOnly) {
  std::vector<std::uint8_t> source_block{1, 2, 3, 4};
  const BioAPI_BIR source = RecordWith(0x24, source_block);
  struct Case {
    std::size_t target_capacity;
    bool target_buffer;
    bool copied;
  };
  // The source block has 4 bytes: an exact and a larger buffer take it, while 3 bytes are too few.
  // In the last case the length promises room but the pointer is null.
  const Case cases[] = {{4, true, true}, {8, true, true}, {3, true, false}, {4, false, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> target_block(c.target_capacity, 0xEE);
    BioAPI_BIR target = RecordWith(0x02, target_block);
    if (!c.target_buffer) target.SecurityBlock.Data = nullptr;
    EXPECT_EQ(CBIRCtrl::CopyHeaderAndSecurityBlock(&target, &source), c.copied) << c.target_capacity;
    // The header arrives even when the block does not, so the copied type alone does not tell
    // whether a security block came with it. The caller has to use the return value.
    EXPECT_EQ(target.Header.Type, 0x24);
    if (c.copied) {
      // The length becomes the number of bytes copied, so it falls from 8 to 4 in the roomier
      // buffer.
      EXPECT_EQ(target.SecurityBlock.Length, 4u);
      EXPECT_TRUE(std::equal(source_block.begin(), source_block.end(), target_block.begin()));
    }
  }
  std::vector<std::uint8_t> none;
  BioAPI_BIR unsigned_source = RecordWith(0x02, none);
  BioAPI_BIR target = RecordWith(0x00, none);
  // A source without a block counts as success although the target has no buffer, since there is
  // nothing to lose.
  EXPECT_TRUE(CBIRCtrl::CopyHeaderAndSecurityBlock(&target, &unsigned_source));
  EXPECT_FALSE(CBIRCtrl::CopyHeaderAndSecurityBlock(nullptr, &unsigned_source));
  EXPECT_FALSE(CBIRCtrl::CopyHeaderAndSecurityBlock(&target, nullptr));
}

TEST(ExportFrameTest, MissingContextAnswers0x101AndEveryFailureCarriesTheOriginBit) {
  SettingsCache caches;
  CAppContext context(caches);
  // Without a context the answer is the bare 0x101, without the origin bit. The body would have
  // returned 0, so the code comes from the frame.
  EXPECT_EQ(RunExport(nullptr, [](CAppContext&) { return BioAPI_RETURN{0}; }), 0x101u);
  EXPECT_EQ(RunExport(&context, [](CAppContext&) { return BioAPI_RETURN{0}; }), 0u);
  // The body returns a short code and the frame adds the origin bit: 0x806 becomes 0x08000806.
  // Success stays 0.
  EXPECT_EQ(RunExport(&context, [](CAppContext&) { return BioAPI_RETURN{0x806}; }), 0x08000806u);
  // An exception is turned into a code and does not leave the export. The lambda names its return
  // type because a body that only throws would be deduced as void.
  EXPECT_EQ(RunExport(&context, [](CAppContext&) -> BioAPI_RETURN { throw std::bad_alloc(); }), 0x08000102u);
}

}  // namespace
}  // namespace torven::cryptobridge
