/*
 * Turns text fields into ciphertext and back through one TrvCrypt object, and picks the key text
 * by file version. Init must succeed before Encrypt or Decrypt, as it sets the key and IV both
 * rely on. Text passes through UTF-8 bytes in each direction, and each step's error ends the call
 * as an HRESULT.
 */
#include "signon/data/etext_cipher.h"

#include "common/crypt/hex_text.h"

namespace torven::signon {
namespace {

com::HRESULT AsHresult(platform::Win32Error error) {
  // TrvCrypt gives CryptoAPI and HRESULT numbers as they are, and a few
  // plain Win32 numbers.
  if (error == platform::kSuccess) return com::S_OK;
  // The top bit marks a number that is already an HRESULT: 0x80090005 stays as it is, while 32
  // becomes 0x80070020.
  return (error & 0x80000000u) != 0 ? static_cast<com::HRESULT>(error) : com::HRESULT_FROM_WIN32(error);
}

}  // namespace

// The result is a view into `texts`, which must outlive it. Versions {0, 9, 0} and {1, 0, 5} give
// the built-in text, {1, 1, 0} the GUID text if there is one.
std::u16string_view ChooseKeyText(const std::array<std::uint16_t, 3>& version, const DataKeyTexts& texts) {
  const bool legacy = version[0] == 0 || (version[0] == 1 && version[1] == 0);
  if (legacy || texts.guid.empty()) return texts.builtin;
  return texts.guid;
}

com::HRESULT EtextCipher::Init(std::u16string_view key_text) {
  if (const auto error = crypt_.AcquireContext(kCalg3Des); error != platform::kSuccess) return AsHresult(error);
  SecureArray key_bytes;
  if (const auto error = TextToUtf8Bytes(key_text, key_bytes); error != platform::kSuccess) return AsHresult(error);
  if (const auto error = crypt_.DeriveKey(std::span(key_bytes.GetData(), key_bytes.GetCount()), kCalg3Des);
      error != platform::kSuccess) {
    return AsHresult(error);
  }
  return AsHresult(crypt_.SetIV(u""));  // all zeros
}

com::HRESULT EtextCipher::Encrypt(std::u16string_view text, SecureArray& out) {
  SecureArray plain;
  if (const auto error = TextToUtf8Bytes(text, plain); error != platform::kSuccess) return AsHresult(error);
  return AsHresult(crypt_.Encrypt(out, std::span(plain.GetData(), plain.GetCount())));
}

com::HRESULT EtextCipher::Decrypt(std::span<const std::uint8_t> ciphertext, platform::SecureU16String& out) {
  SecureArray plain;
  if (const auto error = crypt_.Decrypt(plain, ciphertext); error != platform::kSuccess) return AsHresult(error);
  return AsHresult(Utf8BytesToText(std::span(plain.GetData(), plain.GetCount()), out));
}

}  // namespace torven::signon
