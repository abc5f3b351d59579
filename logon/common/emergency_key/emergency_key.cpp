/*
 * Derives a SHA-1 digest from an installation GUID and a key, and checks a key by deriving its
 * digest again and comparing it with the stored one. Because the GUID is hashed too, the same key
 * gives different digests on different installations. Verification reads the stored digest, then
 * the GUID, and the first failure's code is returned in place of a verdict.
 */
#include "logon/common/emergency_key/emergency_key.h"

#include <array>

#include "common/crypt/hex_text.h"
#include "common/wiping/secure_array.h"
#include "logon/common/settings/gina_setting.h"
#include "platform/com/guid_text.h"
#include "platform/crypto.h"

namespace torven {
namespace {

constexpr std::uint32_t kErrorInvalidPassword = 86;

// The GUID structure's bytes as it lies in memory: three little-endian
// groups, then the last eight bytes as written.
std::array<std::uint8_t, 16> GuidMemoryBytes(const com::GUID& guid) {
  std::array<std::uint8_t, 16> bytes{};
  // Shifting gives the same order on any processor: data1 0x41E8F232 becomes 32 F2 E8 41, and
  // data2 0x19CD becomes CD 19.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid.data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.data4[i];
  return bytes;
}

}  // namespace

com::HRESULT ComputeEmergencyKeyDigest(std::u16string_view guid_text, std::u16string_view key, std::u16string& digest) {
  digest.clear();
  // A string view need not end in a null character, which IIDFromString relies on.
  const std::u16string terminated(guid_text);
  com::GUID guid;
  if (const com::HRESULT hr = com::IIDFromString(terminated.c_str(), &guid); com::FAILED(hr)) return hr;
  SecureArray utf8;
  if (const auto error = TextToUtf8Bytes(key, utf8); error != platform::kSuccess) {
    return static_cast<com::HRESULT>(error);  // already an HRESULT or a Win32 number
  }
  auto hash = platform::crypto::Hash::Create(platform::crypto::AlgId::kSha1);
  if (!hash) return com::HRESULT_FROM_WIN32(hash.error());
  const auto guid_bytes = GuidMemoryBytes(guid);
  // The GUID must go in before the key. Swapping the two updates would change the digest, and
  // stored ones would no longer match.
  if (auto status = hash->Update(guid_bytes); !status) return com::HRESULT_FROM_WIN32(status.error());
  if (auto status = hash->Update({utf8.GetData(), utf8.GetCount()}); !status) {
    return com::HRESULT_FROM_WIN32(status.error());
  }
  const auto value = hash->Final();
  if (!value) return com::HRESULT_FROM_WIN32(value.error());
  const auto hex = BytesToHexText(*value);
  digest.assign(hex.begin(), hex.end());
  return com::S_OK;
}

com::HRESULT ComputeEmergencyKeyDigest(std::u16string_view key, std::u16string& digest) {
  std::u16string guid;
  if (const auto error = GINACOMMON::GinaSetting().GetGuid(guid); error != platform::kSuccess) {
    // The other overload, which clears the digest itself, is not reached on this path.
    digest.clear();
    return com::HRESULT_FROM_WIN32(error);
  }
  return ComputeEmergencyKeyDigest(guid, key, digest);
}

std::uint32_t VerifyEmergencyKey(std::u16string_view key) {
  std::u16string stored;
  if (const auto error = GINACOMMON::GinaSetting().GetEmergencyKey(stored); error != platform::kSuccess) return error;
  std::u16string digest;
  if (const com::HRESULT hr = ComputeEmergencyKeyDigest(key, digest); com::FAILED(hr)) {
    return static_cast<std::uint32_t>(hr);
  }
  // Compares the raw bytes of the UTF-16 text, 80 for 40 digits, so a stored digest in upper case
  // does not match.
  const auto bytes = [](const std::u16string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size() * sizeof(char16_t));
  };
  return platform::crypto::EqualInConstantTime(bytes(stored), bytes(digest)) ? 0 : kErrorInvalidPassword;
}

}  // namespace torven
