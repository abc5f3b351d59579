/*
 * Hashes text through a three-step sequence of creating the SHA-1 state, feeding it UTF-8 bytes
 * and finishing it as hexadecimal text. The state lives in the object between calls, so Init comes
 * first and also starts each new digest.
 */
#include "common/crypt/trv_hash.h"

#include "common/crypt/hex_text.h"

namespace torven {

using platform::Win32Error;
namespace crypto = platform::crypto;

Win32Error TrvHash::Init() {
  hash_.reset();
  provider_.reset();
  auto provider = crypto::CryptContext::AcquireVerifyOnly(crypto::ProviderType::kRsaFull);
  if (!provider) return provider.error();
  provider_ = *provider;
  auto hash = crypto::Hash::Create(crypto::AlgId::kSha1);
  if (!hash) return hash.error();
  hash_ = std::move(*hash);
  return platform::kSuccess;
}

// Repeated calls add up, each with its own zero byte: "a" then "b" hashes 61 00 62 00, which
// differs from "ab".
Win32Error TrvHash::HashText(std::u16string_view text) {
  if (!hash_) return platform::kErrorInvalidHandle;
  SecureArray bytes;
  if (const Win32Error error = TextToUtf8Bytes(text, bytes); error != platform::kSuccess) return error;
  // An empty text leaves no stored zero byte to read, so it must stop here.
  if (bytes.IsEmpty()) return platform::kErrorInvalidParameter;
  // The zero byte after the counted ones is hashed too.
  return hash_->Update(std::span(bytes.GetData(), bytes.GetCount() + 1)).error();
}

Win32Error TrvHash::GetHashText(platform::SecureU16String& out) {
  if (!hash_) return platform::kErrorInvalidHandle;
  auto value = hash_->Final();
  if (!value) return value.error();
  out = BytesToHexText(*value);
  return platform::kSuccess;
}

}  // namespace torven
