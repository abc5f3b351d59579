/*
 * Wraps one optional platform key behind calls that answer Windows error numbers. Create and Open
 * drop the held key, resolve the parent to a hive or an open key, translate the mask with
 * AccessOf, and keep the new key in key_. The calls on values and subkeys need that key and answer
 * invalid handle without it. Failures pass through Report, so a caller can use either the returned
 * number or the thread's last error.
 */
#include "bioframework/bioapi_registry/reg_key_for_bioapi.h"

#include <cstring>
#include <span>
#include <string_view>

#include "platform/last_error.h"

namespace torven::bioframework {
namespace {

using platform::Win32Error;
using platform::registry::Access;
using platform::registry::Key;

// Bits outside these two sets are ignored: 0x20000 is in both kKeyRead and kKeyWrite, so it cannot
// tell reading from writing.
constexpr RegAccess kReadBits = 0x1 | 0x8 | 0x10;  // query, enumerate, notify
constexpr RegAccess kWriteBits = 0x2 | 0x4 | 0x20;  // set, create subkey, create link

// Passes a registry answer on, leaving failures as the thread's last error.
Win32Error Report(Win32Error code) {
  // Success leaves the last error as it was, so it may still hold an older failure; only the
  // returned code tells success.
  if (code != platform::kSuccess) platform::SetLastWin32Error(code);
  return code;
}
Win32Error Report(const platform::Status& status) { return Report(status.error()); }

// Building a string_view from a null pointer is undefined, so null becomes an empty name before it
// reaches the platform calls.
std::string_view NameOf(const char* name) { return name == nullptr ? std::string_view{} : std::string_view{name}; }

}  // namespace

// Masks that hold bits of both sets give kAll, as 0xF003F does. 0x20006 has only write bits (0x6)
// and gives kWrite; 0x20019 has only read bits and gives kRead, as does a mask with neither, such
// as 0.
Access AccessOf(RegAccess access) {
  const bool reads = (access & kReadBits) != 0;
  const bool writes = (access & kWriteBits) != 0;
  if (reads && writes) return Access::kAll;
  return writes ? Access::kWrite : Access::kRead;
}

Win32Error CRegKeyForBioAPI::Create(const RegParent& parent, const char* name, const char* /*key_class*/,
                                    std::uint32_t /*options*/, RegAccess access, const void* /*security*/,
                                    std::uint32_t* disposition) {
  // The held key goes before the parent is looked at, so a failed call leaves this object closed,
  // and an object passed as its own parent is answered with invalid handle.
  if (const Win32Error closed = Close(); closed != platform::kSuccess) return closed;
  platform::registry::Disposition how{};
  const Key* parent_key = parent.key() != nullptr ? parent.key()->key() : nullptr;
  // A parent object that is not open must stop here. Otherwise its null key would select the hive
  // branch below, and the name would be created directly under the local machine root.
  if (parent.key() != nullptr && parent_key == nullptr) return Report(platform::kErrorInvalidHandle);
  auto created = parent_key != nullptr ? Key::Create(*parent_key, NameOf(name), AccessOf(access), &how)
                                       : Key::Create(parent.hive(), NameOf(name), AccessOf(access), &how);
  if (!created) return Report(created.error());
  key_.emplace(std::move(created.value()));
  // Written only on success; after a failure the caller's variable keeps its old value.
  if (disposition != nullptr) {
    *disposition = how == platform::registry::Disposition::kCreatedNew ? kRegCreatedNewKey : kRegOpenedExistingKey;
  }
  return platform::kSuccess;
}

// Follows the same steps as Create, including the early close and the test for a closed parent,
// but a missing key is an error here.
Win32Error CRegKeyForBioAPI::Open(const RegParent& parent, const char* name, RegAccess access) {
  if (const Win32Error closed = Close(); closed != platform::kSuccess) return closed;
  const Key* parent_key = parent.key() != nullptr ? parent.key()->key() : nullptr;
  if (parent.key() != nullptr && parent_key == nullptr) return Report(platform::kErrorInvalidHandle);
  auto opened = parent_key != nullptr ? Key::Open(*parent_key, NameOf(name), AccessOf(access))
                                      : Key::Open(parent.hive(), NameOf(name), AccessOf(access));
  if (!opened) return Report(opened.error());
  key_.emplace(std::move(opened.value()));
  return platform::kSuccess;
}

Win32Error CRegKeyForBioAPI::Close() {
  // Destroying the held Key closes it, and resetting an empty optional does nothing, so the answer
  // is success in both cases.
  key_.reset();
  return platform::kSuccess;
}

Win32Error CRegKeyForBioAPI::SetDWORDValue(const char* name, std::uint32_t value) {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  return Report(key_->SetDword(NameOf(name), value));
}

Win32Error CRegKeyForBioAPI::SetStringValue(const char* name, const char* text) {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  // Null differs from an empty string: "" takes the path below and is stored with a terminator.
  if (text == nullptr) return Report(key_->SetValue(NameOf(name), platform::registry::kRegSz, {}));
  return Report(key_->SetString(NameOf(name), std::string_view{text}));
}

Win32Error CRegKeyForBioAPI::SetBinaryValue(const char* name, const void* data, std::uint32_t length) {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  // Null data with length 0 is allowed and stores an empty value; null with any other length would
  // make the span read from a null pointer.
  if (data == nullptr && length != 0) return Report(platform::kErrorInvalidParameter);
  const std::span<const std::uint8_t> bytes{static_cast<const std::uint8_t*>(data), data == nullptr ? 0 : length};
  return Report(key_->SetValue(NameOf(name), platform::registry::kRegBinary, bytes));
}

Win32Error CRegKeyForBioAPI::QueryDWORDValue(const char* name, std::uint32_t& value) const {
  // Zeroed because a value shorter than 4 bytes fills only the front: a single stored byte 05
  // reads as 5 on a little-endian machine.
  std::uint8_t bytes[4] = {};
  std::uint32_t size = sizeof bytes;
  // QueryValue has already recorded the failure, so it is returned without another Report, and
  // value stays untouched.
  if (const Win32Error error = QueryValue(name, bytes, &size); error != platform::kSuccess) return error;
  std::memcpy(&value, bytes, sizeof value);
  return platform::kSuccess;
}

Win32Error CRegKeyForBioAPI::QueryValue(const char* name, void* buffer, std::uint32_t* size) const {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  return Report(key_->QueryValue(NameOf(name), nullptr, static_cast<std::uint8_t*>(buffer), size));
}

Win32Error CRegKeyForBioAPI::DeleteSubKey(const char* name) {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  // The null test comes first because the other two read the text. A name such as a\b is refused
  // since it reaches below an immediate subkey.
  if (name == nullptr || *name == '\0' || std::strchr(name, '\\') != nullptr) {
    return Report(platform::kErrorInvalidParameter);  // an immediate subkey, never this key itself
  }
  return Report(key_->DeleteKey(std::string_view{name}));
}

Win32Error CRegKeyForBioAPI::EnumKey(std::uint32_t index, char* name, std::uint32_t* size) const {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  return Report(key_->EnumKey(index, name, size));
}

Win32Error CRegKeyForBioAPI::QueryInfo(std::uint32_t* subkeys, std::uint32_t* max_subkey_length, std::uint32_t* values,
                                       std::uint32_t* max_value_name_length, std::uint32_t* max_value_size) const {
  if (!key_) return Report(platform::kErrorInvalidHandle);
  // Asks for lengths in UTF-8, to match the 8-bit names that EnumKey hands out.
  auto info = key_->QueryInfo(platform::registry::TextForm::kUtf8);
  if (!info) return Report(info.error());
  // Outputs are written only after the query has succeeded, so a failure changes none of them.
  if (subkeys != nullptr) *subkeys = info->subkey_count;
  if (max_subkey_length != nullptr) *max_subkey_length = info->max_subkey_name_length;
  if (values != nullptr) *values = info->value_count;
  if (max_value_name_length != nullptr) *max_value_name_length = info->max_value_name_length;
  if (max_value_size != nullptr) *max_value_size = info->max_value_data_size;
  return platform::kSuccess;
}

}  // namespace torven::bioframework
