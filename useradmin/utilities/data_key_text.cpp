/*
 * Chains conversions in both directions: text to UTF-8, cipher bytes and hexadecimal digits, and
 * back again. Each step runs only when the one before succeeded, and its error is passed on
 * unchanged. Both directions must be given the same IV text for the original text to return.
 */
#include "useradmin/utilities/data_key_text.h"

#include "common/crypt/data_key.h"
#include "common/crypt/hex_text.h"
#include "common/wiping/secure_array.h"

namespace torven::useradmin {

using platform::Win32Error;

Win32Error EncryptWithDataKeyToHex(std::u16string_view text, std::u16string_view iv_text, std::u16string& hex) {
  hex.clear();
  SecureArray plain;
  if (const Win32Error error = TextToUtf8Bytes(text, plain); error != platform::kSuccess) return error;
  SecureArray cipher;
  const Win32Error error = EncryptWithDataKey(iv_text, cipher, {plain.GetData(), plain.GetCount()});
  if (error != platform::kSuccess) return error;
  const platform::SecureU16String digits = BytesToHexText({cipher.GetData(), cipher.GetCount()});
  // Only encrypted data reaches this ordinary string; the plain bytes stay in a SecureArray.
  hex.assign(digits.begin(), digits.end());
  return platform::kSuccess;
}

// The hex text must not view the output, which is cleared before reading starts.
Win32Error DecryptWithDataKeyFromHex(std::u16string_view hex, std::u16string_view iv_text,
                                     platform::SecureU16String& text) {
  text.clear();
  SecureArray cipher;
  if (const Win32Error error = HexTextToBytes(hex, cipher); error != platform::kSuccess) return error;
  SecureArray plain;
  const Win32Error error = DecryptWithDataKey(iv_text, plain, {cipher.GetData(), cipher.GetCount()});
  if (error != platform::kSuccess) return error;
  return Utf8BytesToText({plain.GetData(), plain.GetCount()}, text);
}

}  // namespace torven::useradmin
