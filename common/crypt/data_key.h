// The data key of the user database: key material made from the
// installation GUID (the `GUID` value of the product settings root), built
// afresh for every use and never written anywhere. The value lives in the
// machine hive, which only root may write, and the database files are
// private to their owner: the key is protected by access, since every
// reader and writer of the file format must derive it alike.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/wiping/secure_array.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven {

// The GUID's 16 bytes in memory order as 32 lower-case digits. The
// registry's error when the value cannot be read (2 when missing), the
// parser's HRESULT when it is no GUID.
platform::Win32Error GetDataKeyText(platform::SecureU16String& out);

// One TrvCrypt set up with the data key and the IV hashed from `iv_text`,
// for one whole message; results as TrvCrypt::SetupDataKey and Encrypt /
// Decrypt give them.
platform::Win32Error EncryptWithDataKey(std::u16string_view iv_text, SecureArray& out,
                                        std::span<const std::uint8_t> input);
platform::Win32Error DecryptWithDataKey(std::u16string_view iv_text, SecureArray& out,
                                        std::span<const std::uint8_t> input);

}  // namespace torven
