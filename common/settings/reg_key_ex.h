// CRegKeyEx: a registry key with the framework's typed value readers. Every
// reader answers with a Win32 error number (0 on success) and never throws;
// callers reporting to COM clients turn it into HRESULT_FROM_WIN32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/wiping/secure_array.h"
#include "platform/registry.h"

namespace torven {

class CRegKeyEx {
 public:
  CRegKeyEx() = default;
  CRegKeyEx(const CRegKeyEx&) = delete;
  CRegKeyEx& operator=(const CRegKeyEx&) = delete;
  // Closes the key if one is open.
  virtual ~CRegKeyEx() = default;

  // Opens `path` of `hive` (an open key is closed first); 2 when missing.
  platform::Win32Error Open(platform::registry::Hive hive, std::u16string_view path,
                            platform::registry::Access access = platform::registry::Access::kRead);
  void Close() noexcept { key_.reset(); }

  // The raw query of the open key (6 when none is open): type and data as
  // stored; *size in: room in `data`, out: the data's size.
  platform::Win32Error QueryValue(std::u16string_view name, platform::registry::ValueType* type,
                                  std::uint8_t* data, std::uint32_t* size) const;

  // A REG_SZ or REG_EXPAND_SZ (not expanded) up to its first NUL; 13 for
  // another type or stored text without its closing NUL. On failure `value`
  // is not to be used.
  platform::Win32Error QueryStringValue(std::u16string_view name, std::u16string& value) const;

  // A REG_DWORD (13 for another type); `value` changes only on success.
  platform::Win32Error QueryDWORDValue(std::u16string_view name, std::uint32_t& value) const;

  // A REG_BINARY's bytes (13 for another type); size 0 empties `value`.
  platform::Win32Error QueryBinaryValue(std::u16string_view name, SecureArray& value) const;

  // A REG_MULTI_SZ's code units as stored, terminators included (no data:
  // empty). 13 for another type, an odd byte count, or data whose last unit
  // is not a NUL. On failure `value` is empty.
  platform::Win32Error QueryMultiStringValue(std::u16string_view name, std::u16string& value) const;

  // Value `index` (creation order): its name, and its text when it is a
  // REG_SZ or REG_EXPAND_SZ (up to the first NUL; other types leave `data`
  // empty); `type` receives the type when not null. 259 past the end.
  platform::Win32Error EnumValue(std::uint32_t index, std::u16string& name, std::u16string& data,
                                 platform::registry::ValueType* type = nullptr) const;

  // The name of subkey `index` (sorted without regard to case); 259 past the end.
  platform::Win32Error EnumKey(std::uint32_t index, std::u16string& name) const;

 private:
  std::optional<platform::registry::Key> key_;
};

}  // namespace torven
