// Conversions between texts, their UTF-8 bytes and hexadecimal text, used
// for the keys, IVs and digests of the suite's encrypted files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/wiping/secure_array.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven {

// The bytes a hexadecimal text spells, in the text's order ("0a1B" gives
// 0a 1b). An odd number of characters gives 0x80070057 (E_INVALIDARG); any
// character that is not a hexadecimal digit gives 13, so no sign, space or
// "0x" is read past. On failure `out` is not to be used.
platform::Win32Error HexTextToBytes(std::u16string_view text, SecureArray& out);

// Two lower-case digits per byte, high digit first, no separators. The
// text wipes itself, since the bytes may be key material.
platform::SecureU16String BytesToHexText(std::span<const std::uint8_t> bytes);

// The UTF-8 bytes of `text` (no terminator counted; one zero byte follows
// them in the storage). An empty text gives an empty array; text that is
// not valid UTF-16 gives 0x80070459 (no mapping for the character).
platform::Win32Error TextToUtf8Bytes(std::u16string_view text, SecureArray& out);

// The text that UTF-8 `bytes` spell, into a wiping string (the reverse of
// TextToUtf8Bytes); bytes that are not UTF-8 give 0x80070459 with `out`
// empty.
platform::Win32Error Utf8BytesToText(std::span<const std::uint8_t> bytes, platform::SecureU16String& out);

}  // namespace torven
