/*
 * Computes the keyed digest of a database copy and reads or writes the small file that lists such
 * digests. The key is derived anew for each digest, in a secure buffer that lasts only for the
 * call. The file is bare 32-byte values end to end, with no header or count, so its length alone
 * tells how many it holds.
 */
#include "common/userdb/db_digest.h"

#include <algorithm>
#include <string_view>

#include "common/crypt/data_key.h"
#include "common/crypt/hex_text.h"
#include "common/userdb/db_files.h"
#include "common/userdb/db_layout.h"
#include "platform/crypto.h"

namespace torven::userdb {
namespace {

using platform::Win32Error;
namespace crypto = platform::crypto;

constexpr std::size_t kMaxDigests = 2;

// Keeps the digest key apart from the cipher key made of the same GUID.
constexpr std::string_view kKeyLabel = "torvenDB digest key";

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The data key's hex text is turned into bytes, which then key an HMAC over the label; the result
// is the digest key.
Win32Error DigestKey(platform::SecureBytes& key) {
  platform::SecureU16String key_text;
  if (const Win32Error error = GetDataKeyText(key_text); error != platform::kSuccess) return error;
  SecureArray material;
  if (const Win32Error error = HexTextToBytes(key_text, material); error != platform::kSuccess) return error;
  auto derived = crypto::Hash::Hmac(crypto::AlgId::kSha256, std::span(material.GetData(), material.GetCount()),
                                    Bytes(kKeyLabel));
  if (!derived) return derived.error();
  key = std::move(*derived);
  return platform::kSuccess;
}

}  // namespace

Win32Error DigestOf(std::span<const std::uint8_t> ciphertext, Digest& digest) {
  platform::SecureBytes key;
  if (const Win32Error error = DigestKey(key); error != platform::kSuccess) return error;
  auto value = crypto::Hash::Hmac(crypto::AlgId::kSha256, key, ciphertext);
  if (!value) return value.error();
  // The output is a fixed array, so the length must match before the copy. On any error the
  // caller's digest stays unchanged.
  if (value->size() != digest.size()) return platform::kErrorInternal;
  std::copy(value->begin(), value->end(), digest.begin());
  return platform::kSuccess;
}

Win32Error ReadDigests(const std::filesystem::path& folder, std::vector<Digest>& digests) {
  platform::SecureBytes bytes;
  // The size limit is 2 * 32 = 64 bytes.
  const Win32Error error = ReadRegularFile(folder / kDigestFile, kMaxDigests * sizeof(Digest), bytes);
  // A file above two values is as damaged as one of a wrong size.
  if (error == platform::kErrorNotEnoughMemory) return crypto::kNteBadData;
  if (error != platform::kSuccess) return error;
  // A length of 33 leaves a remainder of 1 and is refused, while 64 gives two digests. An empty
  // file would pass the remainder test, hence its own check.
  if (bytes.empty() || bytes.size() % sizeof(Digest) != 0) return crypto::kNteBadData;
  digests.resize(bytes.size() / sizeof(Digest));
  for (std::size_t i = 0; i < digests.size(); ++i) {
    // Value i starts at byte i * 32, so the second covers bytes 32 to 63.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * sizeof(Digest)), sizeof(Digest), digests[i].begin());
  }
  return platform::kSuccess;
}

Win32Error WriteDigests(const std::filesystem::path& folder, std::span<const Digest> digests) {
  // Refusing these counts keeps the writer from producing a file that ReadDigests would reject.
  if (digests.empty() || digests.size() > kMaxDigests) return platform::kErrorInvalidParameter;
  std::vector<std::uint8_t> bytes;
  for (const Digest& digest : digests) bytes.insert(bytes.end(), digest.begin(), digest.end());
  return ReplaceFile(folder, kDigestFile, bytes);
}

}  // namespace torven::userdb
