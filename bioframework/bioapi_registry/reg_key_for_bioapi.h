// CRegKeyForBioAPI: one open registry key, with the handful of calls the
// BioAPI component registry needs, answering Windows error numbers.
//
// Text is 8-bit: names and string data are passed as UTF-8 and the registry
// stores string data as it always does. A failing call also leaves its
// number as the thread's last error, so the install utilities can describe it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/registry.h"
#include "platform/result.h"

namespace torven::bioframework {

// Access masks as the system's callers pass them.
using RegAccess = std::uint32_t;
inline constexpr RegAccess kKeyRead = 0x20019;
inline constexpr RegAccess kKeyWrite = 0x20006;
inline constexpr RegAccess kKeyAllAccess = 0xF003F;

// Dispositions reported by Create.
inline constexpr std::uint32_t kRegCreatedNewKey = 1;
inline constexpr std::uint32_t kRegOpenedExistingKey = 2;

// The access a mask asks for on our registry: any write bit asks for write,
// any read bit for read.
platform::registry::Access AccessOf(RegAccess access);

class CRegKeyForBioAPI;

// Where a key is opened from: a hive's root or an open key.
class RegParent {
 public:
  RegParent(platform::registry::Hive hive) : hive_(hive) {}  // NOLINT: implicit by design
  RegParent(const CRegKeyForBioAPI& key) : key_(&key) {}     // NOLINT: implicit by design

  platform::registry::Hive hive() const { return hive_; }
  const CRegKeyForBioAPI* key() const { return key_; }

 private:
  platform::registry::Hive hive_ = platform::registry::Hive::kLocalMachine;
  const CRegKeyForBioAPI* key_ = nullptr;
};

class CRegKeyForBioAPI {
 public:
  CRegKeyForBioAPI() = default;
  CRegKeyForBioAPI(const CRegKeyForBioAPI&) = delete;
  CRegKeyForBioAPI& operator=(const CRegKeyForBioAPI&) = delete;
  // Closes the key.
  virtual ~CRegKeyForBioAPI() = default;

  // Closes any open key, then creates or opens parent\name and keeps it.
  // `key_class`, `options` and `security` are accepted as the system's
  // callers pass them (our registry keeps no class, and every key is
  // persistent). `disposition`, when not null, receives kRegCreatedNewKey or
  // kRegOpenedExistingKey.
  virtual platform::Win32Error Create(const RegParent& parent, const char* name, const char* key_class = nullptr,
                                      std::uint32_t options = 0, RegAccess access = kKeyAllAccess,
                                      const void* security = nullptr, std::uint32_t* disposition = nullptr);
  // Closes any open key, then opens parent\name (2 when it does not exist).
  virtual platform::Win32Error Open(const RegParent& parent, const char* name, RegAccess access = kKeyAllAccess);
  // 0 also when no key was open.
  platform::Win32Error Close();

  platform::Win32Error SetDWORDValue(const char* name, std::uint32_t value);
  // REG_SZ with its terminator; a null text stores no data.
  platform::Win32Error SetStringValue(const char* name, const char* text);
  platform::Win32Error SetBinaryValue(const char* name, const void* data, std::uint32_t length);
  // Reads at most 4 bytes, whatever the value's type (a longer value: 234).
  platform::Win32Error QueryDWORDValue(const char* name, std::uint32_t& value) const;
  // Raw read: in, *size is the capacity of `buffer`; out, the data's size.
  platform::Win32Error QueryValue(const char* name, void* buffer, std::uint32_t* size) const;
  // Deletes an immediate subkey that has no subkeys of its own.
  platform::Win32Error DeleteSubKey(const char* name);
  // The name of subkey `index`: in, *size is the capacity of `name` counting
  // the terminator; out, the name's length (234 when it does not fit).
  platform::Win32Error EnumKey(std::uint32_t index, char* name, std::uint32_t* size) const;
  // Counts and sizes of the key (lengths in 8-bit characters); each may be null.
  platform::Win32Error QueryInfo(std::uint32_t* subkeys, std::uint32_t* max_subkey_length, std::uint32_t* values,
                                 std::uint32_t* max_value_name_length, std::uint32_t* max_value_size) const;

  bool IsOpen() const { return key_.has_value(); }
  const platform::registry::Key* key() const { return key_ ? &*key_ : nullptr; }

 private:
  std::optional<platform::registry::Key> key_;
};

}  // namespace torven::bioframework
