// Credential protection: the protected form is the marker and the Base64 of
// the UTF-16LE text sealed (AES-256-GCM) under the machine's key, so a
// password crossing from a tile to the LSA is never in the clear, and one
// changed on the way does not decrypt.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/crypto.h"
#include "platform/last_error.h"
#include "platform/lsa.h"
#include "platform/protected_setting.h"

namespace torven::platform::lsa {
namespace {

constexpr std::u16string_view kMarker = u"@@TRV1";
constexpr std::string_view kContext = "torven credential";

std::span<const std::uint8_t> ContextBytes() {
  return {reinterpret_cast<const std::uint8_t*>(kContext.data()), kContext.size()};
}

Result<SecureBytes> MachineKey() { return ReadProtectedSetting(kCredentialKeySetting, crypto::kSealKeySize); }

// The text of a counted input: its first `count` characters, cut at a NUL.
std::u16string_view CountedText(const char16_t* text, DWORD count) {
  const std::u16string_view all(text, count);
  return all.substr(0, all.find(u'\0'));
}

BOOL Fail(Win32Error error) {
  SetLastWin32Error(error);
  return 0;
}

// Copies `text` and its terminator into `out`, or answers the size query.
BOOL Deliver(std::u16string_view text, char16_t* out, DWORD* max_chars) {
  const std::size_t needed = text.size() + 1;
  if (out == nullptr || *max_chars < needed) {
    *max_chars = static_cast<DWORD>(needed);
    return Fail(kErrorInsufficientBuffer);
  }
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = u'\0';
  *max_chars = static_cast<DWORD>(needed);
  SetLastWin32Error(kSuccess);
  return 1;
}

Result<std::u16string> Protect(std::u16string_view plain) {
  auto key = MachineKey();
  if (!key) return Result<std::u16string>::Error(key.error());
  SecureBytes bytes;
  bytes.reserve(plain.size() * 2);
  for (char16_t c : plain) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  auto sealed = crypto::Seal(*key, bytes, ContextBytes());
  if (!sealed) return Result<std::u16string>::Error(sealed.error());
  const std::string encoded = crypto::Base64Encode(*sealed);
  std::u16string text(kMarker);
  text.append(encoded.begin(), encoded.end());
  return text;
}

// The plain text of a protected form: 87 when it is not one, 13 when it
// does not open under this machine's key.
Result<SecureU16String> Unprotect(std::u16string_view text) {
  if (!text.starts_with(kMarker)) return Result<SecureU16String>::Error(kErrorInvalidParameter);
  const std::u16string_view body = text.substr(kMarker.size());
  if (!std::ranges::all_of(body, [](char16_t c) { return c < 0x80; })) {
    return Result<SecureU16String>::Error(kErrorInvalidParameter);
  }
  const std::string ascii(body.begin(), body.end());
  auto sealed = crypto::Base64Decode(ascii);
  if (!sealed) return Result<SecureU16String>::Error(kErrorInvalidParameter);
  auto key = MachineKey();
  if (!key) return Result<SecureU16String>::Error(key.error());
  auto bytes = crypto::Unseal(*key, *sealed, ContextBytes());
  if (!bytes || bytes->size() % 2 != 0) return Result<SecureU16String>::Error(kErrorInvalidData);
  SecureU16String plain;
  plain.reserve(bytes->size() / 2);
  for (std::size_t at = 0; at < bytes->size(); at += 2) {
    plain.push_back(static_cast<char16_t>((*bytes)[at] | (*bytes)[at + 1] << 8));
  }
  return plain;
}

}  // namespace

Status WriteCredentialKey() {
  std::array<std::uint8_t, crypto::kSealKeySize> key{};
  if (Status random = crypto::GenRandom(key); !random) return random;
  Status written = WriteProtectedSetting(kCredentialKeySetting, key);
  std::fill(key.begin(), key.end(), std::uint8_t{0});
  return written;
}

BOOL CredProtectW(BOOL /*as_self*/, const char16_t* credentials, DWORD count, char16_t* out, DWORD* max_chars,
                  CRED_PROTECTION_TYPE* protection_type) {
  if (credentials == nullptr || count == 0 || max_chars == nullptr) return Fail(kErrorInvalidParameter);
  auto text = Protect(CountedText(credentials, count));
  if (!text) return Fail(text.error());
  if (protection_type != nullptr) *protection_type = CredUserProtection;
  return Deliver(*text, out, max_chars);
}

BOOL CredIsProtectedW(const char16_t* text, CRED_PROTECTION_TYPE* protection_type) {
  if (text == nullptr || protection_type == nullptr) return Fail(kErrorInvalidParameter);
  *protection_type = std::u16string_view(text).starts_with(kMarker) ? CredUserProtection : CredUnprotected;
  SetLastWin32Error(kSuccess);
  return 1;
}

BOOL CredUnprotectW(BOOL /*as_self*/, const char16_t* protected_text, DWORD count, char16_t* out,
                    DWORD* max_chars) {
  if (protected_text == nullptr || count == 0 || max_chars == nullptr) return Fail(kErrorInvalidParameter);
  auto plain = Unprotect(CountedText(protected_text, count));
  if (!plain) return Fail(plain.error());
  return Deliver(*plain, out, max_chars);
}

NTSTATUS RevealPassword(std::u16string_view password, SecureU16String* plain) {
  if (!password.starts_with(kMarker)) {
    plain->assign(password.begin(), password.end());
    return STATUS_SUCCESS;
  }
  auto revealed = Unprotect(password);
  if (!revealed) return STATUS_INVALID_PARAMETER;
  *plain = std::move(*revealed);
  return STATUS_SUCCESS;
}

}  // namespace torven::platform::lsa
