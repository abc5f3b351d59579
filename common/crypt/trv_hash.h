// TrvHash: the SHA-1 digest of a text as lower-case hexadecimal text, as the
// suite's encrypted files derive their IVs. A text is hashed as its UTF-8
// bytes followed by one zero byte, so the digest of "abc" is not SHA-1("abc").
//
// Use: Init, HashText, GetHashText. Errors are Win32 numbers.
#pragma once

#include <optional>
#include <string_view>

#include "platform/crypto.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven {

class TrvHash {
 public:
  TrvHash() = default;
  TrvHash(const TrvHash&) = delete;
  TrvHash& operator=(const TrvHash&) = delete;
  virtual ~TrvHash() = default;

  // A fresh verify-only context and SHA-1 hash (dropping any held).
  platform::Win32Error Init();
  // Adds `text`'s UTF-8 bytes and a zero byte. 6 before a successful Init;
  // 87 for an empty text.
  platform::Win32Error HashText(std::u16string_view text);
  // The digest as 40 lower-case digits; 6 before a successful Init.
  platform::Win32Error GetHashText(platform::SecureU16String& out);

 private:
  std::optional<platform::crypto::CryptContext> provider_;
  std::optional<platform::crypto::Hash> hash_;
};

}  // namespace torven
