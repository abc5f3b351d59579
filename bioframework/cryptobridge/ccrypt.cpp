/*
 * Encrypts, decrypts and hashes over the platform's cryptography, keeping one session key between
 * calls. Encrypt reaches Prepare through EncryptedSize and Decrypt calls it directly; Prepare
 * derives a key when the given bytes differ from those behind the held one, then sets the IV. The
 * cipher, the session key and the bytes it came from must stay in step, so a change of cipher and
 * a new derivation both begin with Release.
 */
#include "bioframework/cryptobridge/ccrypt.h"

#include <algorithm>
#include <cstring>

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;
using platform::kErrorInvalidHandle;
using platform::kErrorInvalidParameter;
using platform::Result;
using platform::SecureBytes;
using platform::Status;

}  // namespace

Result<SecureBytes> CCrypt::Hash(std::span<const std::uint8_t> bytes) {
  return crypto::Hash::Digest(crypto::AlgId::kSha1, bytes);
}

Result<SecureBytes> CCrypt::HmacSha1(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key_text) {
  if (data.empty() || key_text.empty()) return Result<SecureBytes>::Error(kErrorInvalidParameter);
  // This key is local to the call and leaves the held session key alone. It is derived for the
  // current cipher, so SetAlgorithm has a part in the HMAC too.
  auto key = crypto::DeriveKeyFromData(static_cast<crypto::AlgId>(cipher_), key_text);
  if (!key) return Result<SecureBytes>::Error(key.error());
  return crypto::Hash::Hmac(crypto::AlgId::kSha1, *key, data);
}

Status CCrypt::SetAlgorithm(std::uint32_t cipher) {
  // Prepare compares key bytes but not the cipher, so a key of the old cipher left here would be
  // used again.
  if (cipher != cipher_) Release();
  cipher_ = cipher;
  return {};
}

void CCrypt::Release() {
  session_key_.reset();
  derived_from_.clear();
  certificate_.reset();
}

Status CCrypt::DeriveKey(std::span<const std::uint8_t> key_bytes) {
  // Dropping the old key first means a failed derivation leaves none behind; the held certificate
  // goes with it.
  Release();
  if (key_bytes.empty()) return kErrorInvalidParameter;
  auto key = crypto::DeriveKeyFromData(static_cast<crypto::AlgId>(cipher_), key_bytes);
  if (!key) return key.error();
  auto cipher = crypto::Cipher::Create(static_cast<crypto::AlgId>(cipher_), *key);
  if (!cipher) return cipher.error();
  session_key_.emplace(std::move(*cipher));
  derived_from_.assign(key_bytes.begin(), key_bytes.end());
  return {};
}

Status CCrypt::SetIV(std::span<const std::uint8_t> iv_text) {
  if (!session_key_) return kErrorInvalidHandle;
  if (iv_text.empty()) return kErrorInvalidParameter;
  // With 3DES and its 8-byte blocks, a 28-byte text gives its first 8 bytes, and a 5-byte text is
  // followed by three zeros.
  SecureBytes iv(session_key_->BlockSize(), 0);
  std::copy_n(iv_text.begin(), std::min(iv.size(), iv_text.size()), iv.begin());
  return session_key_->SetIv(iv);
}

Status CCrypt::Prepare(std::span<const std::uint8_t> key_bytes, std::span<const std::uint8_t> iv_text) {
  if (key_bytes.empty() || iv_text.empty()) return kErrorInvalidParameter;
  const bool derived_already =
      session_key_ && std::equal(key_bytes.begin(), key_bytes.end(), derived_from_.begin(), derived_from_.end());
  if (!derived_already) {
    if (Status derived = DeriveKey(key_bytes); !derived) return derived;
  }
  return SetIV(iv_text);
}

Result<std::size_t> CCrypt::EncryptedSize(std::size_t length, std::span<const std::uint8_t> key_bytes,
                                          std::span<const std::uint8_t> iv_text) {
  if (length == 0) return Result<std::size_t>::Error(kErrorInvalidParameter);
  if (Status prepared = Prepare(key_bytes, iv_text); !prepared) return Result<std::size_t>::Error(prepared.error());
  // With 8-byte blocks, 15 bytes give 16 and 16 give 24.
  return session_key_->EncryptedSize(length);
}

Result<std::size_t> CCrypt::Encrypt(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out,
                                    std::span<const std::uint8_t> key_bytes, std::span<const std::uint8_t> iv_text) {
  if (plain.empty() || out.empty()) return Result<std::size_t>::Error(kErrorInvalidParameter);
  // Besides the size, this call sets up the key and IV that the encryption below uses, so it must
  // come first.
  auto size = EncryptedSize(plain.size(), key_bytes, iv_text);
  if (!size) return size;
  if (out.size() < *size) return Result<std::size_t>::Error(crypto::kNteBadLen);
  auto cipher_text = session_key_->Encrypt(plain);
  if (!cipher_text) return Result<std::size_t>::Error(cipher_text.error());
  std::memmove(out.data(), cipher_text->data(), cipher_text->size());
  return cipher_text->size();
}

Result<std::size_t> CCrypt::Decrypt(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> key_bytes,
                                    std::span<const std::uint8_t> iv_text) {
  if (buffer.empty()) return Result<std::size_t>::Error(kErrorInvalidParameter);
  if (Status prepared = Prepare(key_bytes, iv_text); !prepared) return Result<std::size_t>::Error(prepared.error());
  auto plain = session_key_->Decrypt(buffer);
  if (!plain) return Result<std::size_t>::Error(plain.error());
  // The plaintext is shorter than the buffer and the bytes behind it keep their old content, so
  // callers must go by the returned length.
  std::copy(plain->begin(), plain->end(), buffer.begin());
  return plain->size();
}

}  // namespace torven::cryptobridge
