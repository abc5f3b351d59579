/*
 * Derives a cipher key from key bytes and runs whole messages through it. Setup drives the steps
 * in their required order: the context comes first because the key is derived from it, and the IV
 * comes last because its length depends on the key's block size. Encrypt and Decrypt then work on
 * the held key and answer NTE_BAD_KEY when there is none. A failed Setup must not be ignored,
 * since a key may already be held when SetIV fails.
 */
#include "common/crypt/trv_crypt.h"

#include <algorithm>
#include <string>

#include "common/crypt/hex_text.h"
#include "platform/com/hresult.h"

namespace torven {
namespace {

using platform::Win32Error;
namespace crypto = platform::crypto;

Win32Error HresultOf(Win32Error code) { return static_cast<Win32Error>(com::HRESULT_FROM_WIN32(code)); }

// Covers the three consecutive AES numbers, 0x660E to 0x6610. kCalgAutomatic is 0 and so counts as
// not AES.
bool IsAes(std::uint32_t algorithm) { return algorithm >= 0x660E && algorithm <= 0x6610; }

// Algorithm 0: the strongest first; PROV_RSA_FULL refuses the AES ones.
constexpr crypto::AlgId kAutomaticOrder[] = {crypto::AlgId::kAes256, crypto::AlgId::kAes192, crypto::AlgId::kAes128,
                                             crypto::AlgId::k3Des};

}  // namespace

// Gives an upper bound, not the exact size: for 13 bytes and 8-byte blocks it yields 21, while the
// padded ciphertext takes 16.
Win32Error AddCipherBlockLength(const crypto::Cipher& key, std::size_t& size) {
  size += key.BlockSize();
  return platform::kSuccess;
}

// The old key and context are dropped first, so after a failure no earlier key can be used by
// mistake. Through Setup, algorithm 0 gets PROV_RSA_FULL, where the AES candidates are refused and
// 3DES is the one left; trying AES automatically takes a context acquired with an AES number.
Win32Error TrvCrypt::AcquireContext(std::uint32_t algorithm) {
  key_.reset();
  provider_.reset();
  auto provider = crypto::CryptContext::AcquireVerifyOnly(IsAes(algorithm) ? crypto::ProviderType::kRsaAes
                                                                            : crypto::ProviderType::kRsaFull);
  if (!provider) return provider.error();
  provider_ = *provider;
  return platform::kSuccess;
}

Win32Error TrvCrypt::DeriveKey(std::span<const std::uint8_t> bytes, std::uint32_t algorithm) {
  if (!provider_) return HresultOf(platform::kErrorInvalidParameter);
  auto hash_value = crypto::Hash::Digest(crypto::AlgId::kSha1, bytes);
  if (!hash_value) return hash_value.error();
  Win32Error last = crypto::kNteBadAlgId;
  for (const crypto::AlgId candidate : kAutomaticOrder) {
    // A fixed algorithm ignores the candidate, and the break below ends the loop after its single
    // attempt; only algorithm 0 moves on to the next entry.
    const auto alg = algorithm == kCalgAutomatic ? candidate : static_cast<crypto::AlgId>(algorithm);
    auto key = provider_->DeriveKey(alg, *hash_value);
    if (key) {
      key_ = std::move(*key);
      return platform::kSuccess;
    }
    last = key.error();
    if (algorithm != kCalgAutomatic) break;
  }
  return last;
}

// For 3DES with its 8-byte block, 16 digits are needed: a 40-digit SHA-1 text is cut to its first
// 16, and a shorter text such as "ab" gets fourteen zeros appended.
Win32Error TrvCrypt::SetIV(std::u16string_view hex_text) {
  if (!key_) return crypto::kNteBadKey;
  const std::size_t digits = key_->BlockSize() * 2;
  std::u16string text(hex_text.substr(0, digits));
  text.resize(digits, u'0');
  SecureArray iv;
  if (const Win32Error error = HexTextToBytes(text, iv); error != platform::kSuccess) return error;
  return key_->SetIv(std::span(iv.GetData(), iv.GetCount())).error();
}

Win32Error TrvCrypt::Setup(std::u16string_view key_hex, std::u16string_view iv_hex, std::uint32_t algorithm) {
  if (const Win32Error error = AcquireContext(algorithm); error != platform::kSuccess) return error;
  SecureArray key_bytes;
  if (const Win32Error error = HexTextToBytes(key_hex, key_bytes); error != platform::kSuccess) return error;
  if (const Win32Error error = DeriveKey(std::span(key_bytes.GetData(), key_bytes.GetCount()), algorithm);
      error != platform::kSuccess) {
    return error;
  }
  return SetIV(iv_hex);
}

// The input must not lie inside out, because resizing out happens before the input is read.
Win32Error TrvCrypt::Encrypt(SecureArray& out, std::span<const std::uint8_t> input) {
  if (!key_) return crypto::kNteBadKey;
  std::size_t needed = input.size();
  if (const Win32Error error = AddCipherBlockLength(*key_, needed); error != platform::kSuccess) return error;
  if (!out.SetCount(needed)) return HresultOf(platform::kErrorNotEnoughMemory);
  std::size_t length = out.GetCount();
  if (const Win32Error error = EncryptInto(input, out.GetData(), &length); error != platform::kSuccess) return error;
  // Trims the array from the upper bound to the real ciphertext length.
  return out.SetCount(length) ? platform::kSuccess : HresultOf(platform::kErrorNotEnoughMemory);
}

Win32Error TrvCrypt::EncryptInto(std::span<const std::uint8_t> input, std::uint8_t* buffer,
                                 std::size_t* buffer_length) {
  if (!key_) return crypto::kNteBadKey;
  // This early test leaves *buffer_length as it was, whereas the later one stores the size needed.
  // With 8 input bytes, an 8-byte buffer and 8-byte blocks, this test passes, the ciphertext is 16
  // bytes, and the caller gets 16 back with the error.
  if (*buffer_length < input.size()) return platform::kErrorMoreData;
  auto ciphertext = key_->Encrypt(input);
  if (!ciphertext) return ciphertext.error();
  if (ciphertext->size() > *buffer_length) {
    *buffer_length = ciphertext->size();
    return HresultOf(platform::kErrorMoreData);
  }
  std::copy(ciphertext->begin(), ciphertext->end(), buffer);
  *buffer_length = ciphertext->size();
  return platform::kSuccess;
}

Win32Error TrvCrypt::Decrypt(SecureArray& out, std::span<const std::uint8_t> input) {
  if (!key_) return crypto::kNteBadKey;
  // Emptied before decryption, so a failure leaves no old content behind; for the same reason the
  // input must not view this array's storage.
  out.RemoveAll();
  auto plain = key_->Decrypt(input);
  if (!plain) return plain.error();
  if (!out.SetCount(plain->size())) return HresultOf(platform::kErrorNotEnoughMemory);
  std::copy(plain->begin(), plain->end(), out.GetData());
  return platform::kSuccess;
}

}  // namespace torven
