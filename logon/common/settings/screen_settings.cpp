/*
 * Builds the registry paths of the keys that hold the texts of one mode, screen or dialog. Each
 * class overrides only GetKeyPath and extends the path of a base class, which it calls by name, so
 * a mode key can hang below the GINA key or below a screen.
 */
#include "logon/common/settings/screen_settings.h"

namespace torven::logon {
namespace {

std::u16string ModeSuffix(std::uint32_t mode) {
  std::u16string suffix = u"\\MODE\\";
  // The number is written in decimal, so its characters are plain ASCII and can be widened one by
  // one.
  for (char c : std::to_string(mode)) suffix.push_back(static_cast<char16_t>(c));
  return suffix;
}

std::u16string NamedSubkey(std::u16string path, std::u16string_view name) {
  if (!name.empty()) path.append(u"\\").append(name);
  return path;
}

}  // namespace

std::u16string AuthModeSetting::GetKeyPath() const { return GinaSetting::GetKeyPath() + ModeSuffix(mode_); }

std::u16string ScrnCredSetting::GetKeyPath() const {
  return NamedSubkey(GinaSetting::GetKeyPath() + u"\\SCREEN", name_);
}

// Mode 3 of a screen named X ends in \SCREEN\X\MODE\3; with an empty name it ends in
// \SCREEN\MODE\3.
std::u16string AuthModeScreenSetting::GetKeyPath() const { return ScrnCredSetting::GetKeyPath() + ModeSuffix(mode_); }

std::u16string GinaDialogSetting::GetKeyPath() const { return NamedSubkey(GinaSetting::GetKeyPath() + u"\\DLG", name_); }

}  // namespace torven::logon
