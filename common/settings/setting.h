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

}  // namespace torven::MHub
