// The cipher of the sign-on data files' text fields: 3DES in CBC mode with
// a zero IV and PKCS#5 padding, under a key derived from a key text (SHA-1
// of its UTF-8 bytes, then CryptDeriveKey), made once per file operation.
// Each field is a whole message of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/crypt/trv_crypt.h"
#include "common/wiping/secure_array.h"
#include "platform/com/hresult.h"
#include "platform/secure_bytes.h"

namespace torven::signon {

// The key texts a file operation chooses from: the built-in text (the
// program's string 103) and the installation GUID text (the `GUID` value of
// the product settings root, empty when it cannot be read). The program
// takes both from its settings.
struct DataKeyTexts {
  std::u16string builtin;
  std::u16string guid;
};

// The key text for the version words of a file: the built-in text for
// versions 0.x and 1.0, else the GUID text, or the built-in one when that
// is empty.
std::u16string_view ChooseKeyText(const std::array<std::uint16_t, 3>& version, const DataKeyTexts& texts);

class EtextCipher {
 public:
  EtextCipher() = default;
  EtextCipher(const EtextCipher&) = delete;
  EtextCipher& operator=(const EtextCipher&) = delete;

  // Derives the key; a CryptoAPI error when that fails.
  com::HRESULT Init(std::u16string_view key_text);
  // The ciphertext of the text's UTF-8 bytes (8 bytes for the empty text).
  com::HRESULT Encrypt(std::u16string_view text, SecureArray& out);
  // The text of a ciphertext: the CryptoAPI error of a bad length or
  // padding, 0x80070459 for bytes that are not UTF-8.
  com::HRESULT Decrypt(std::span<const std::uint8_t> ciphertext, platform::SecureU16String& out);

 private:
  TrvCrypt crypt_;
};

}  // namespace torven::signon
