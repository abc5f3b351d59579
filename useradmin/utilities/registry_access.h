// Registry access of the administration program, all in the machine hive:
// values of the product settings root (switched by its QvxInstalled flag on
// every call) and of keys below it, and whether the server product is
// installed. Keys are opened, never created: a missing key or value gives 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings/setting.h"
#include "platform/registry.h"
#include "platform/result.h"

namespace torven::useradmin {

// The key `subkey` below the product root ("" is the root itself), for the
// settings readers that take a key (MHub::Setting's and the logon
// settings').
class ProductSubkey : public MHub::Setting {
 public:
  explicit ProductSubkey(std::u16string_view subkey) : subkey_(subkey) {}
  std::u16string GetKeyPath() const override;

 private:
  std::u16string subkey_;
};

// Values of the product root. A DWORD read wants a REG_DWORD of 4 bytes
// (13 otherwise); `value` changes only on success.
platform::Win32Error ReadRootDWORD(std::u16string_view name, std::uint32_t& value);
platform::Win32Error WriteRootDWORD(std::u16string_view name, std::uint32_t value);
// REG_SZ or REG_EXPAND_SZ (not expanded); 13 for another type.
platform::Win32Error ReadRootString(std::u16string_view name, std::u16string& text);
// Stores `text` with its terminator as `type` (REG_SZ, REG_EXPAND_SZ); 13
// for a null text.
platform::Win32Error WriteRootString(std::u16string_view name, const char16_t* text,
                                     platform::registry::ValueType type = platform::registry::kRegSz);

// Values of the key `subkey` (such as "LOG" or "TORVEN\DLG\MESSAGE") below
// the product root, read and written as above.
platform::Win32Error ReadSubkeyDWORD(std::u16string_view subkey, std::u16string_view name, std::uint32_t& value);
platform::Win32Error ReadSubkeyString(std::u16string_view subkey, std::u16string_view name, std::u16string& text);
platform::Win32Error WriteSubkeyDWORD(std::u16string_view subkey, std::u16string_view name, std::uint32_t value);

// The filter option: true only when Enable of the "Filter" key reads 1;
// anything else, or nothing to read, is off.
bool IsFilterOptionOn();

// True when QvxInstalled of the fixed key "Software\NORTAVI SOFT\TORVEN\TORVEN"
// reads as a non-zero value of four bytes (its type is not looked at).
bool IsServerProductInstalled();

}  // namespace torven::useradmin
