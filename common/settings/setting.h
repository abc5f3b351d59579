// The product settings of the framework's deliverables, read from the
// machine hive: MHub::Setting reads values of the settings root, and
// MHub::ProviderSetting those of one provider's subkey below it.
//
// The settings root is the suite's key "Software\NORTAVI SOFT\TORVEN",
// unless its value QvxInstalled says (non-zero) that the server product is
// installed, whose key "Software\NortaviSolutions\QUorvex" then holds the
// settings. Setting looks at the switch on every read; a ProviderSetting
// once, when it is made, and keeps that root for its life.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace torven::MHub {

class Setting {
 public:
  Setting() = default;
  Setting(const Setting&) = default;
  Setting& operator=(const Setting&) = default;
  virtual ~Setting() = default;

  // The path (below HKEY_LOCAL_MACHINE, no trailing '\') values are read from.
  virtual std::u16string GetKeyPath() const;

  // A REG_SZ or REG_EXPAND_SZ value (CRegKeyEx::QueryStringValue); 2 when
  // the key or the value is missing.
  platform::Win32Error GetStringValue(std::u16string_view name, std::u16string& value) const;

  // A REG_DWORD value: 13 for another type, 2 missing, 234 longer than four
  // bytes; `value` holds the number only when 0 is returned.
  platform::Win32Error GetDWORDValue(std::u16string_view name, std::uint32_t& value) const;

  // Appends each string of a REG_MULTI_SZ to `list`, stopping at the first
  // empty string or the end of the data (CRegKeyEx::QueryMultiStringValue's
  // errors; nothing is appended on failure).
  platform::Win32Error ReadMultiString(std::u16string_view name, std::vector<std::u16string>& list) const;

  // Write into the existing key (2 when it is missing: writers never create
  // keys). A text is stored as REG_SZ with its terminator; null gives 13.
  platform::Win32Error WriteDWORD(std::u16string_view name, std::uint32_t value) const;
  platform::Win32Error WriteString(std::u16string_view name, const char16_t* text) const;

 protected:
  // The settings root as the switch reads now.
  static std::u16string RootPath();
};

class ProviderSetting : public Setting {
 public:
  // The root's "Provider" subkey, and below it the subkey named `prog_id`
  // when one is given (null: the "Provider" subkey itself).
  explicit ProviderSetting(const char16_t* prog_id);

  std::u16string GetKeyPath() const override { return key_path_; }

 private:
  std::u16string key_path_;
};

// The "Filter" subkey of the settings root: whether captures are judged by
// the filter conditions (only Enable = 1 means on).
class CFilterSetting : public Setting {
 public:
  std::u16string GetKeyPath() const override { return RootPath() + u"\\Filter"; }

  // The DWORD Enable; callers take 0 when it cannot be read.
  platform::Win32Error GetEnable(std::uint32_t& enable) const { return GetDWORDValue(u"Enable", enable); }
  // Writes Enable; the key is not created.
  platform::Win32Error SetEnable(std::uint32_t enable) const { return WriteDWORD(u"Enable", enable); }
};

}  // namespace torven::MHub
