// Small texts encrypted with the installation's data key (the uninstall
// password is kept this way): the text's UTF-8 bytes, encrypted with the
// data key set up with the caller's IV text, stored as lower-case
// hexadecimal text. The data key's block is 8 bytes, so one character
// gives 16 digits and 8 UTF-8 bytes 32.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::useradmin {

// `text` encrypted into `hex`: 0, or the error of the conversion or of the
// data-key encryption (`hex` then empty).
platform::Win32Error EncryptWithDataKeyToHex(std::u16string_view text, std::u16string_view iv_text,
                                             std::u16string& hex);

// The text that `hex` holds encrypted: 0, or the error of reading the hex
// text (HexTextToBytes), of the data-key decryption, or 0x80070459 when
// the plain bytes are not UTF-8 (`text` then empty).
platform::Win32Error DecryptWithDataKeyFromHex(std::u16string_view hex, std::u16string_view iv_text,
                                               platform::SecureU16String& text);

}  // namespace torven::useradmin
