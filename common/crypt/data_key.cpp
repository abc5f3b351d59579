/*
 * Turns the installation GUID and a caller's text into a ready 3DES cipher for one message. The
 * GUID setting is parsed, laid out as bytes and spelled in hexadecimal, which TrvCrypt::Setup
 * decodes again as key material; the SHA-1 text of iv_text supplies the IV. A reader must
 * therefore have the same GUID and the same iv_text as the writer.
 */
#include "common/crypt/data_key.h"

#include <array>
#include <string>

#include "common/crypt/hex_text.h"
#include "common/crypt/trv_crypt.h"
#include "common/crypt/trv_hash.h"
#include "common/guid_text/guid_text.h"
#include "common/settings/setting.h"

namespace torven {
namespace {

using platform::Win32Error;

// Shifts make the first three fields little-endian on any host: data1 0x01020304 gives 04 03 02
// 01, while data4 keeps its order. Another order would give another key, and existing data would
// no longer decrypt.
std::array<std::uint8_t, 16> MemoryOrder(const platform::Guid& guid) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid.data3 >> (8 * i));
  std::copy(guid.data4.begin(), guid.data4.end(), bytes.begin() + 8);
  return bytes;
}

template <class Operation>
Win32Error WithDataKey(std::u16string_view iv_text, Operation&& operation) {
  TrvCrypt crypt;
  if (const Win32Error error = crypt.SetupDataKey(iv_text); error != platform::kSuccess) return error;
  return operation(crypt);
}

}  // namespace

Win32Error GetDataKeyText(platform::SecureU16String& out) {
  std::u16string text;
  if (const Win32Error error = MHub::Setting().GetStringValue(u"GUID", text); error != platform::kSuccess) {
    return error;
  }
  platform::Guid guid;
  const com::HRESULT hr = GuidFromString(text.c_str(), &guid);
  // Wiped before the result is tested, so a text that fails to parse is cleared too.
  platform::SecureWipe(text.data(), text.size() * sizeof(char16_t));
  if (com::FAILED(hr)) return static_cast<Win32Error>(hr);
  auto bytes = MemoryOrder(guid);
  out = BytesToHexText(bytes);
  platform::SecureWipe(bytes.data(), bytes.size());
  platform::SecureWipe(&guid, sizeof guid);
  return platform::kSuccess;
}

// An empty iv_text fails with 87 from HashText, before any key is set up.
Win32Error TrvCrypt::SetupDataKey(std::u16string_view iv_text) {
  platform::SecureU16String key_text;
  if (const Win32Error error = GetDataKeyText(key_text); error != platform::kSuccess) return error;
  TrvHash hash;
  platform::SecureU16String iv_hex;
  Win32Error error = hash.Init();
  if (error == platform::kSuccess) error = hash.HashText(iv_text);
  if (error == platform::kSuccess) error = hash.GetHashText(iv_hex);
  if (error != platform::kSuccess) return error;
  return Setup(key_text, iv_hex, kCalg3Des);
}

Win32Error EncryptWithDataKey(std::u16string_view iv_text, SecureArray& out, std::span<const std::uint8_t> input) {
  return WithDataKey(iv_text, [&](TrvCrypt& crypt) { return crypt.Encrypt(out, input); });
}

// In CBC mode a different iv_text changes only the first plain block, so a longer message can
// still decrypt with success; callers must supply the matching text themselves.
Win32Error DecryptWithDataKey(std::u16string_view iv_text, SecureArray& out, std::span<const std::uint8_t> input) {
  return WithDataKey(iv_text, [&](TrvCrypt& crypt) { return crypt.Decrypt(out, input); });
}

}  // namespace torven
