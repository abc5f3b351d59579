/*
 * Checks a provider's file against an expected SHA-1 digest given as base64 text. The provider's
 * UUID leads to a registered path, the path to an open stream, and the stream to a digest text
 * that is compared with the caller's. Each step returns nothing on failure, and VerifyProviderFile
 * turns that into the code for the step that failed.
 */
#include "bioframework/cryptobridge/provider_file.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bioapi/uuid_text.h"
#include "bioframework/cryptobridge/base64.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/text_arguments.h"
#include "platform/crypto.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;

// The closing backslash is needed, because the UUID text is appended directly.
constexpr char kProvidersKey[] = "SOFTWARE\\Nortavi\\BioAPI\\BSP\\";
constexpr char kPathValue[] = "path";
constexpr std::size_t kDigestTextLength = 28;
constexpr char kSearchPathSeparator = ':';

std::optional<std::string> RegisteredPath(const BioAPI_UUID& provider) {
  CRegCtrl key;
  if (!key.Open(kProvidersKey + bioapi::UuidToText(provider), false, platform::registry::Access::kRead)) return std::nullopt;
  auto path = key.GetString(kPathValue);
  if (!path || path->empty()) return std::nullopt;
  return *path;
}

// The registered path as given, else after each folder of PATH in order.
std::optional<std::ifstream> OpenProviderFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (file) return file;
  const char* search = std::getenv("PATH");
  if (search == nullptr) return std::nullopt;
  std::string_view folders(search);
  while (true) {
    const std::size_t end = folders.find(kSearchPathSeparator);
    // At the last folder `end` is npos, so substr takes the rest and that folder is still tried
    // before the loop gives up. With PATH "/a:/b" and path "p.so" the order is "/a/p.so", then
    // "/b/p.so".
    std::ifstream candidate(std::string(folders.substr(0, end)) + "/" + path, std::ios::binary);
    if (candidate) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// The base64 text of the file's SHA-1, or nullopt for an empty or unreadable file.
std::optional<std::string> DigestText(std::ifstream& file) {
  auto hash = crypto::Hash::Create(crypto::AlgId::kSha1);
  if (!hash) return std::nullopt;
  std::vector<char> chunk(64 * 1024);
  std::size_t total = 0;
  while (file) {
    file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count. A file of 100000 bytes is hashed as 65536 and then 34464.
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count != 0 && !hash->Update({reinterpret_cast<const std::uint8_t*>(chunk.data()), count})) return std::nullopt;
    total += count;
  }
  // Leaving the loop without end-of-file means a read error, so a digest of only part of the file
  // is not returned.
  if (!file.eof() || total == 0) return std::nullopt;
  auto digest = hash->Final();
  if (!digest) return std::nullopt;
  return Base64Encode(*digest);
}

}  // namespace

BioAPI_RETURN VerifyProviderFile(const BioAPI_UUID* provider, const char* expected_digest) {
  if (expected_digest == nullptr) return NVCB_DIGEST_MISMATCH;
  if (provider == nullptr) return NVCB_PROVIDER_NOT_FOUND;
  const std::string_view expected(expected_digest);
  if (expected.empty() || expected.size() > kMaxTextArgument) return NVCB_DIGEST_MISMATCH;
  const auto path = RegisteredPath(*provider);
  if (!path) return NVCB_PROVIDER_NOT_FOUND;
  auto file = OpenProviderFile(*path);
  if (!file) return NVCB_PROVIDER_NOT_FOUND;
  const auto digest = DigestText(*file);
  if (!digest) return NVCB_CANNOT_DO;
  // The 20 bytes of a SHA-1 make 28 base64 characters; the cut drops the line feed after them. The
  // expected text must therefore be those 28 characters exactly, with matching case and no line
  // feed.
  return std::string_view(*digest).substr(0, kDigestTextLength) == expected ? BioAPI_OK : NVCB_DIGEST_MISMATCH;
}

}  // namespace torven::cryptobridge
