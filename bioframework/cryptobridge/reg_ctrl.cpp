/*
 * Holds at most one registry key and moves setting values through it, plain or encrypted. Writers
 * encode first and then store the bytes as REG_BINARY; encrypted readers fetch the raw bytes
 * through ReadStored and hand them to the matching decoder. Open or Create must succeed before
 * values are used, otherwise the calls answer an invalid handle error. DeleteKey is the exception,
 * as it works from the hive root and ignores the held key.
 */
#include "bioframework/cryptobridge/reg_ctrl.h"

#include <algorithm>
#include <vector>

#include "bioframework/cryptobridge/settings_codec.h"

namespace torven::cryptobridge {
namespace {

namespace registry = platform::registry;
using platform::kErrorInvalidHandle;
using platform::kErrorInvalidParameter;
using platform::Result;
using platform::Status;

// Longest string GetString hands out, in bytes: 255 pass, 256 give kErrorMoreData.
constexpr std::size_t kMaxString = 255;

// Names the Result type explicitly, so that an error number is not taken for a value where T is
// itself an integer, as in GetDWord.
template <class T>
Result<T> Failed(platform::Win32Error code) {
  return Result<T>::Error(code);
}

}  // namespace

bool CRegCtrl::Open(std::string_view subkey, bool create, registry::Access access) {
  // The old key is dropped before the attempt, so after a failure no later call can write to the
  // previous key by mistake.
  key_.reset();
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, subkey, access);
  if (opened) {
    key_.emplace(std::move(*opened));
    return true;
  }
  // Creation follows any failed open, not just a missing key, and Create asks for all access
  // whatever `access` was.
  return create && Create(subkey);
}

bool CRegCtrl::Create(std::string_view subkey) {
  key_.reset();
  auto created = registry::Key::Create(registry::Hive::kLocalMachine, subkey, registry::Access::kAll);
  if (created) key_.emplace(std::move(*created));
  return key_.has_value();
}

Status CRegCtrl::DeleteKey(std::string_view path) {
  // An empty subkey opens the hive root itself. That handle is local and closes on return, leaving
  // the held key as it was.
  auto root = registry::Key::Open(registry::Hive::kLocalMachine, std::string_view{}, registry::Access::kAll);
  if (!root) return root.error();
  return root->DeleteKey(path);
}

Status CRegCtrl::SetDWord(std::string_view name, std::uint32_t value) {
  if (!key_) return kErrorInvalidHandle;
  return key_->SetDword(name, value);
}

Result<std::uint32_t> CRegCtrl::GetDWord(std::string_view name) const {
  if (!key_) return Failed<std::uint32_t>(kErrorInvalidHandle);
  std::uint32_t value = 0;
  if (Status read = key_->GetDword(name, &value); !read) return Failed<std::uint32_t>(read.error());
  return value;
}

Status CRegCtrl::SetBinary(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (!key_) return kErrorInvalidHandle;
  // The handle is checked first, so empty input without an open key reports the handle error.
  // GetBinary checks its buffer first and reports the parameter error in the same situation.
  if (bytes.empty()) return kErrorInvalidParameter;
  return key_->SetValue(name, registry::kRegBinary, bytes);
}

// Shared by GetBinary and the encrypted reads. Capacity is a hard limit: a longer value is an
// error, not a truncated result.
Result<std::vector<std::uint8_t>> CRegCtrl::ReadStored(std::string_view name, std::size_t capacity) const {
  if (!key_) return Failed<std::vector<std::uint8_t>>(kErrorInvalidHandle);
  std::vector<std::uint8_t> stored(capacity);
  registry::ValueType type = registry::kRegNone;
  // In and out: the room available before the query, the bytes stored after it. A 20-byte value
  // read with capacity 64 leaves 20, and the vector shrinks to that.
  auto size = static_cast<std::uint32_t>(capacity);
  if (Status read = key_->QueryValue(name, &type, stored.data(), &size); !read) {
    return Failed<std::vector<std::uint8_t>>(read.error());
  }
  stored.resize(size);
  return stored;
}

Result<std::size_t> CRegCtrl::GetBinary(std::string_view name, std::span<std::uint8_t> out) const {
  if (out.empty()) return Failed<std::size_t>(kErrorInvalidParameter);
  auto stored = ReadStored(name, out.size());
  if (!stored) return Failed<std::size_t>(stored.error());
  // The bytes pass through a temporary, so `out` keeps its old content when the read fails. They
  // fit because ReadStored was limited to out.size(); bytes past the returned count are not
  // written.
  std::copy(stored->begin(), stored->end(), out.begin());
  return stored->size();
}

Result<std::string> CRegCtrl::GetString(std::string_view name) const {
  if (!key_) return Failed<std::string>(kErrorInvalidHandle);
  auto text = key_->GetString(name);
  // The whole string is read before its length is checked, and an error from the read itself is
  // returned unchanged.
  if (text && text->size() > kMaxString) return Failed<std::string>(platform::kErrorMoreData);
  return text;
}

Status CRegCtrl::SetEncryptedInt(std::string_view name, std::int32_t value, std::span<const std::uint8_t> password) {
  // The value widens with its sign, so -1 stays -1, and both integer widths share one stored
  // encoding.
  return SetEncryptedInt64(name, value, password);
}

Result<std::int32_t> CRegCtrl::GetEncryptedInt(std::string_view name, std::span<const std::uint8_t> password) const {
  // The room covers the largest encoded integer of either width, and ReadStored also answers for a
  // missing key.
  auto stored = ReadStored(name, kMaxStoredInteger);
  if (!stored) return Failed<std::int32_t>(stored.error());
  return DecodeEncryptedInt(*stored, password);
}

Status CRegCtrl::SetEncryptedInt64(std::string_view name, std::int64_t value,
                                   std::span<const std::uint8_t> password) {
  if (!key_) return kErrorInvalidHandle;
  // Encoding can fail, for instance on a missing password; returning here leaves the value already
  // in the registry untouched.
  auto stored = EncodeEncryptedInteger(value, password);
  if (!stored) return stored.error();
  return key_->SetValue(name, registry::kRegBinary, *stored);
}

Result<std::int64_t> CRegCtrl::GetEncryptedInt64(std::string_view name,
                                                 std::span<const std::uint8_t> password) const {
  auto stored = ReadStored(name, kMaxStoredInteger);
  if (!stored) return Failed<std::int64_t>(stored.error());
  return DecodeEncryptedInt64(*stored, password);
}

Status CRegCtrl::SetEncryptedBinary(std::string_view name, std::span<const std::uint8_t> bytes,
                                    std::span<const std::uint8_t> password) {
  if (!key_) return kErrorInvalidHandle;
  auto stored = EncryptSettingValue(bytes, password);
  if (!stored) return stored.error();
  return key_->SetValue(name, registry::kRegBinary, *stored);
}

Result<CSecureBuffer> CRegCtrl::GetEncryptedBinary(std::string_view name, std::size_t expected,
                                                   std::span<const std::uint8_t> password) const {
  // Zero is refused before the registry is read, as no useful plaintext could come back.
  if (expected == 0) return Failed<CSecureBuffer>(kErrorInvalidParameter);
  // The limit is on encrypted bytes, which padding makes longer than the plaintext; using
  // `expected` itself would reject values of full length.
  auto stored = ReadStored(name, StoredSizeOf(expected));
  if (!stored) return Failed<CSecureBuffer>(stored.error());
  return DecodeEncryptedBinary(*stored, expected, password);
}

}  // namespace torven::cryptobridge
