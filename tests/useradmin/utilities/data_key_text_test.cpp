// Texts kept encrypted with the data key as hexadecimal text: the sizes
// the 8-byte block gives, the UTF-8 form under the encryption, the round
// trip, and bad hex text.
#include "useradmin/utilities/data_key_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/crypt/data_key.h"
#include "common/crypt/hex_text.h"
#include "tests/useradmin/utilities/utilities_fixture.h"

namespace torven::useradmin {
namespace {

using fixture::kSuiteRoot;

// The test passes this text as the IV argument wherever it wants a matching pair; decryption gives
// the text back only with the same IV text that encrypted it.
constexpr std::u16string_view kIv = u"UnInstallValue";

class DataKeyTextTest : public fixture::UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    // The data key depends on this registry value. The tests below replace it to get another key
    // and delete it to get error 2, so it has to be in place before the first encryption.
    SetText(kSuiteRoot, u"GUID", u"{6F1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}");
  }
};

TEST_F(DataKeyTextTest, EachTextComesBackAndTakesWholeBlocksOfItsUtf8Bytes) {
  struct Case {
    std::u16string_view text;
    std::size_t digits;
    std::string utf8;
  };
  // Digits are two per cipher byte, and padding always adds 1 to 8 bytes. Empty text pads to 8
  // bytes, so 16 digits; the five katakana letters are 15 UTF-8 bytes, pad to 16 and give 32
  // digits.
  const Case cases[] = {
      {u"", 16, ""},
      {u"a", 16, "a"},
      {u"abcdefg", 16, "abcdefg"},
      {u"abcdefgh", 32, "abcdefgh"},   // a full block adds a block of padding
      {u"あ", 16, "\xE3\x81\x82"},
      {u"パスワード", 32, "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::u16string hex = u"stale";
    ASSERT_EQ(EncryptWithDataKeyToHex(c.text, kIv, hex), 0u);
    EXPECT_EQ(hex.size(), c.digits);
    const auto is_digit = [](char16_t d) { return (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f'); };
    EXPECT_TRUE(std::ranges::all_of(hex, is_digit));
    // Others read the stored form: the text's UTF-8 bytes under the data key.
    SecureArray cipher;
    SecureArray plain;
    // Undoing the two layers by hand checks the stored format itself. A round trip alone would
    // still pass if both directions shared another encoding, such as UTF-16.
    ASSERT_EQ(HexTextToBytes(hex, cipher), 0u);
    ASSERT_EQ(DecryptWithDataKey(kIv, plain, {cipher.GetData(), cipher.GetCount()}), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.GetData()), plain.GetCount()), c.utf8);
    platform::SecureU16String text = u"stale";
    ASSERT_EQ(DecryptWithDataKeyFromHex(hex, kIv, text), 0u);
    EXPECT_EQ(std::u16string_view(text), c.text);
  }
}

TEST_F(DataKeyTextTest, TheIvTextAndTheInstallationChangeTheCiphertext) {
  std::u16string first;
  std::u16string other_iv;
  ASSERT_EQ(EncryptWithDataKeyToHex(u"secret", kIv, first), 0u);
  ASSERT_EQ(EncryptWithDataKeyToHex(u"secret", u"other", other_iv), 0u);
  EXPECT_NE(first, other_iv);
  platform::SecureU16String text;
  const platform::Win32Error wrong_iv = DecryptWithDataKeyFromHex(first, u"other", text);
  // A wrong IV or key need not be reported, since garbled bytes can by chance still have valid
  // padding and be valid UTF-8. Hence either an error or a different text is accepted.
  EXPECT_TRUE(wrong_iv != 0 || std::u16string_view(text) != u"secret");
  SetText(kSuiteRoot, u"GUID", u"{00000000-0000-0000-0000-000000000001}");
  const platform::Win32Error other_key = DecryptWithDataKeyFromHex(first, kIv, text);
  EXPECT_TRUE(other_key != 0 || std::u16string_view(text) != u"secret");
}

TEST_F(DataKeyTextTest, BadInputAndAMissingKeyGiveTheirErrors) {
  std::u16string hex;
  ASSERT_EQ(EncryptWithDataKeyToHex(u"secret", kIv, hex), 0u);
  platform::SecureU16String text = u"stale";
  // Six bytes of text make one block, 16 digits; dropping one leaves 15, which fails as a bad
  // argument before any digit matters.
  EXPECT_EQ(DecryptWithDataKeyFromHex(hex.substr(1), kIv, text), 0x80070057u);  // odd length
  EXPECT_EQ(text, u"");
  // The prefix replaces two digits, so the length stays an even 16 and the failure comes from the
  // character x, not from the length check.
  EXPECT_EQ(DecryptWithDataKeyFromHex(u"0x" + hex.substr(2), kIv, text), 13u);
  EXPECT_EQ(DecryptWithDataKeyFromHex(u" " + hex.substr(1), kIv, text), 13u);
  // Fourteen valid digits are 7 bytes, less than a block; only failure is required here, not a
  // particular code.
  EXPECT_NE(DecryptWithDataKeyFromHex(hex.substr(0, 14), kIv, text), 0u);  // not whole blocks

  // Bytes that decrypt but are not UTF-8.
  SecureArray cipher;
  // In UTF-8, 0xE9 opens a three-byte sequence, and here nothing follows it. Encrypting the raw
  // bytes directly gets them past the UTF-8 conversion that the text functions do.
  const std::uint8_t latin1[] = {'c', 'a', 'f', 0xE9};
  ASSERT_EQ(EncryptWithDataKey(kIv, cipher, latin1), 0u);
  const auto latin1_hex = BytesToHexText({cipher.GetData(), cipher.GetCount()});
  EXPECT_EQ(DecryptWithDataKeyFromHex(std::u16string(latin1_hex.begin(), latin1_hex.end()), kIv, text), 0x80070459u);
  EXPECT_EQ(text, u"");

  // A high surrogate with no low one after it cannot become UTF-8, so encryption fails and clears
  // the digits left from the earlier call.
  EXPECT_EQ(EncryptWithDataKeyToHex(u"Abc\xD800", kIv, hex), 0x80070459u);  // not UTF-16
  EXPECT_EQ(hex, u"");
  // This comes last because the earlier checks need the key.
  ASSERT_TRUE(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kSuiteRoot,
                                            platform::registry::Access::kAll)
                  ->DeleteValue(u"GUID")
                  .ok());
  EXPECT_EQ(EncryptWithDataKeyToHex(u"secret", kIv, hex), 2u);
  // The digits are valid and make two whole blocks, so the missing key is what gives the error.
  EXPECT_EQ(DecryptWithDataKeyFromHex(u"00112233445566778899aabbccddeeff", kIv, text), 2u);
}

}  // namespace
}  // namespace torven::useradmin
