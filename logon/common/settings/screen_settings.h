// Settings objects of the keys below the GINA key that hold texts of one
// logon mode, one screen or one dialog. The screen and dialog classes of the
// modules nest them under their own names (ScrnAuthCred::AuthModeSetting,
// GINACOMMON::ScrnCred::ScrnCredSetting, ...); they live here so the two
// modules share one source.
#pragma once

#include <cstdint>
#include <string>

#include "logon/common/settings/gina_setting.h"

namespace torven::logon {

// GINA key \MODE\<mode>.
class AuthModeSetting : public GINACOMMON::GinaSetting {
 public:
  explicit AuthModeSetting(std::uint32_t mode) : mode_(mode) {}
  std::u16string GetKeyPath() const override;

 private:
  std::uint32_t mode_;
};

// GINA key \SCREEN\<name>, or \SCREEN itself for an empty name.
class ScrnCredSetting : public GINACOMMON::GinaSetting {
 public:
  explicit ScrnCredSetting(std::u16string name) : name_(std::move(name)) {}
  std::u16string GetKeyPath() const override;

 private:
  std::u16string name_;
};

// The screen's key \MODE\<mode>.
class AuthModeScreenSetting : public ScrnCredSetting {
 public:
  AuthModeScreenSetting(std::u16string screen, std::uint32_t mode) : ScrnCredSetting(std::move(screen)), mode_(mode) {}
  std::u16string GetKeyPath() const override;

 private:
  std::uint32_t mode_;
};

// GINA key \DLG\<name>, or \DLG itself for an empty name (classic module).
class GinaDialogSetting : public GINACOMMON::GinaSetting {
 public:
  explicit GinaDialogSetting(std::u16string name) : name_(std::move(name)) {}
  std::u16string GetKeyPath() const override;

 private:
  std::u16string name_;
};

}  // namespace torven::logon
