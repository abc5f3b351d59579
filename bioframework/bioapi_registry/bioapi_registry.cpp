/*
 * Turns two stored path parts into one open registry key and runs each value or subkey operation
 * against it. SetKeyPath has to succeed first, because OpenPath refuses to work without paths.
 * CreateKey and OpenKey both go through OpenPath and differ in whether the last step may create
 * the subkey. The operations call EnsureOpen, so the first of them may open the key and later ones
 * reuse it.
 */
#include "bioframework/bioapi_registry/bioapi_registry.h"

namespace torven::bioframework {
namespace {

using platform::kSuccess;

constexpr const char* kSoftwareKey = "Software";

bool AllowsWrite(RegAccess access) { return AccessOf(access) != platform::registry::Access::kRead; }

}  // namespace

bool CBioAPIRegistry::SetKeyPath(const char* subkey, const char* base) {
  ClearKeyPath();
  if (subkey == nullptr || base == nullptr) return false;
  subkey_ = subkey;
  base_ = base;
  has_paths_ = true;
  return true;
}

void CBioAPIRegistry::ClearKeyPath() {
  subkey_.clear();
  base_.clear();
  has_paths_ = false;
}

bool CBioAPIRegistry::OpenPath(RegAccess access, bool create_subkey) {
  if (!has_paths_) return false;
  (void)key_.Close();
  // "Software" always exists on the machines the system was built for; a
  // fresh machine root may not have it yet, so it is made when writing.
  CRegKeyForBioAPI software;
  // Each handle is the parent of the next step and closes on return; only key_ stays open.
  CRegKeyForBioAPI base;
  const bool writing = create_subkey || AllowsWrite(access);
  // Creating the subkey takes full access at every step; otherwise the caller's mask is used all
  // the way down.
  const RegAccess step_access = create_subkey ? kKeyAllAccess : access;
  if (writing) {
    if (software.Create(platform::registry::Hive::kLocalMachine, kSoftwareKey, nullptr, 0, step_access) != kSuccess) {
      return false;
    }
    if (base.Create(software, base_.c_str(), nullptr, 0, step_access) != kSuccess) return false;
  } else {
    // A read-only open creates nothing: a missing step ends it with false.
    if (software.Open(platform::registry::Hive::kLocalMachine, kSoftwareKey, access) != kSuccess) return false;
    if (base.Open(software, base_.c_str(), access) != kSuccess) return false;
  }
  if (create_subkey) return key_.Create(base, subkey_.c_str(), nullptr, 0, kKeyAllAccess) == kSuccess;
  // The subkey is opened here and not created, so a missing one gives false even when the steps
  // above have just made its base.
  return key_.Open(base, subkey_.c_str(), access) == kSuccess;
}

bool CBioAPIRegistry::CreateKey() { return OpenPath(kKeyAllAccess, true); }

bool CBioAPIRegistry::OpenKey(RegAccess access) { return OpenPath(access, false); }

// A key that is already open is kept with the access it was opened with, so after
// OpenKey(kKeyRead) the setters run on a read-only key.
bool CBioAPIRegistry::EnsureOpen() { return key_.IsOpen() || OpenKey(kKeyAllAccess); }

std::uint32_t CBioAPIRegistry::GetDWORD(const char* name, std::uint32_t default_value) {
  std::uint32_t value = 0;
  // The name is tested first, so a null name never opens the key. A value longer than 4 bytes
  // fails the query and gives the default too.
  if (name == nullptr || !EnsureOpen() || key_.QueryDWORDValue(name, value) != kSuccess) return default_value;
  return value;
}

bool CBioAPIRegistry::GetBinary(const char* name, void* buffer, std::uint32_t* size) {
  if (buffer == nullptr || size == nullptr || !EnsureOpen()) return false;
  if (name == nullptr || key_.QueryValue(name, buffer, size) != kSuccess) *size = 0;
  return true;
}

std::string CBioAPIRegistry::GetString(const char* name, const char* default_value) {
  const std::string fallback = default_value == nullptr ? std::string{} : std::string{default_value};
  if (name == nullptr || !EnsureOpen()) return fallback;
  char buffer[kRegistryStringLimit] = {};
  std::uint32_t size = sizeof buffer;
  if (key_.QueryValue(name, buffer, &size) != kSuccess) return fallback;
  // Stored text carries its terminator; stop at the first one in any case.
  std::size_t length = 0;
  while (length < size && buffer[length] != '\0') ++length;
  // The scan is bounded by size, so 260 bytes stored without a terminator come back whole. "ab"
  // stored as 3 bytes gives length 2, and a value with no data gives an empty string, not the
  // default.
  return std::string(buffer, length);
}

bool CBioAPIRegistry::SetDWORD(const char* name, std::uint32_t value) {
  return name != nullptr && EnsureOpen() && key_.SetDWORDValue(name, value) == kSuccess;
}

bool CBioAPIRegistry::SetBinary(const char* name, const void* data, std::uint32_t length) {
  return name != nullptr && EnsureOpen() && key_.SetBinaryValue(name, data, length) == kSuccess;
}

bool CBioAPIRegistry::SetString(const char* name, const char* text) {
  return name != nullptr && EnsureOpen() && key_.SetStringValue(name, text) == kSuccess;
}

bool CBioAPIRegistry::EnumSubKey(std::uint32_t index, char* buffer, std::uint32_t* size) {
  if (buffer == nullptr || size == nullptr || !EnsureOpen()) return false;
  const platform::Win32Error error = key_.EnumKey(index, buffer, size);
  // The end of the list is success with *size 0, so a caller can count index up from 0 and still
  // tell the end from a failure.
  if (error == platform::kErrorNoMoreItems) {
    *size = 0;
    return true;
  }
  return error == kSuccess;
}

bool CBioAPIRegistry::GetSubKeyCount(std::uint32_t* count) {
  return count != nullptr && EnsureOpen() && key_.QueryInfo(count, nullptr, nullptr, nullptr, nullptr) == kSuccess;
}

bool CBioAPIRegistry::GetMaxValueSize(std::uint32_t* size) {
  return size != nullptr && EnsureOpen() && key_.QueryInfo(nullptr, nullptr, nullptr, nullptr, size) == kSuccess;
}

bool CBioAPIRegistry::DeleteSubKey(const char* name) {
  return name != nullptr && EnsureOpen() && key_.DeleteSubKey(name) == kSuccess;
}

}  // namespace torven::bioframework
