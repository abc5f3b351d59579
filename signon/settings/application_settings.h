// CApplicationSettings: the sign-on program's settings. One program-wide
// instance, made on first use; it holds nothing and reads every value when
// asked, so a value changed by the administration program counts at the
// next read.
//
// The settings key is the subkey "Vaultrix" of the product settings root
// (which follows the root's server-product switch), in the machine hive and,
// for the per-user switch, in the user's hive. A DWORD value of another
// registry type counts as missing; every getter with a default puts it in
// place of a value that is missing or out of its range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/registry.h"
#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::signon {

// The data files' format selectors: the current names, and the legacy ones.
inline constexpr std::uint32_t kDataFileSelector = 0x01060000;
inline constexpr std::uint32_t kLegacyDataFileSelector = 0x01010000;

// LogVXSetting's switches.
inline constexpr std::uint32_t kLogSuccesses = 0x1;
inline constexpr std::uint32_t kLogFailures = 0x2;

struct VerifyAccount {
  std::u16string account;
  std::u16string domain;
};

class CApplicationSettings {
 public:
  static const CApplicationSettings& Instance();

  // REGIST_APP_NUM: most registrations per registrant, 10..100, else 10.
  std::uint32_t GetRegistLimit() const;
  // REGIST_PROC_NUM: most fill values per registration, 20..50, else 20.
  std::uint32_t GetRegistProcLimit() const;
  // MANAGE_MODE and REGISTER_MACHINE: 0 or 1; anything else is 0.
  std::uint32_t GetManageMode() const;
  std::uint32_t GetRegisterMachine() const;
  // Account and Domain: nothing unless both read (the caller then takes the
  // process user).
  std::optional<VerifyAccount> GetVerifyAccount() const;
  // The hook library's wait on the credential dialog's edit controls.
  std::uint32_t GetNumOfEditDirectUiHwnd() const;
  std::uint32_t GetMaxRetryCountDirectUiHwnd() const;
  std::uint32_t GetIntervalRetryDirectUiHwnd() const;  // milliseconds
  // LOGO: the emergency dialog's picture file; nothing gives the built-in one.
  std::optional<std::u16string> GetLogoPath() const;
  // FUNCTION_LIMIT_ENABLE of the user's hive: 0 or 1; anything else is 0.
  std::uint32_t GetFunctionLimitEnable() const;
  // Writes it, creating the user's key when needed.
  platform::Win32Error SetFunctionLimitEnable(std::uint32_t enable) const;
  // LogVXSetting of the root's "LOG" key; all bits when it cannot be read.
  std::uint32_t GetLogVXSetting() const;
  // Enable of the root's "Filter" key is 1.
  bool IsFilterEnabled() const;
  // QvxInstalled of "Software\NORTAVI SOFT\TORVEN\TORVEN" is a non-zero DWORD.
  bool IsServerProductInstalled() const;

  // The data files' paths for a format selector: the folder chain below the
  // local application-data folder and the current or legacy file name.
  // Empty when the application-data folder cannot be obtained.
  std::filesystem::path GetAppDataFilePath(std::uint32_t selector) const;
  std::filesystem::path GetProcDataFilePath(std::uint32_t selector) const;

  // String 103 (empty when missing); GUID of the root (empty when it cannot
  // be read).
  std::u16string GetBuiltinKeyText() const;
  std::u16string GetGuidText() const;
  // EMKEY of the root.
  platform::Win32Error GetEmergencyKeyDigest(std::u16string& digest) const;
  // The emergency-key digest of `password` under the root's GUID: S_OK, or
  // the failing step's HRESULT (the GUID's read, its conversion, hashing).
  com::HRESULT MakeEmergencyDigest(std::u16string_view password, std::u16string& digest) const;

  // Values of the settings key of `hive`: a DWORD (13 for another type) or a
  // string (REG_SZ / REG_EXPAND_SZ); `value` changes only on success.
  platform::Win32Error ReadDWORD(platform::registry::Hive hive, std::u16string_view name,
                                 std::uint32_t& value) const;
  platform::Win32Error ReadString(platform::registry::Hive hive, std::u16string_view name,
                                  std::u16string& value) const;
  // Writes a DWORD there, creating the key.
  platform::Win32Error WriteDWORD(platform::registry::Hive hive, std::u16string_view name,
                                  std::uint32_t value) const;
  // A string value of the root itself.
  platform::Win32Error ReadRootString(std::u16string_view name, std::u16string& value) const;

  // Whether the process owning `window` runs as 32-bit code: S_OK, or the
  // HRESULT of the failure to open it.
  com::HRESULT IsWow64Window(platform::ui::WindowHandle window, bool& wow64) const;

  // The target-selection tool's frame and highlight.
  static constexpr std::uint32_t GetFramePenWidth() { return 3; }
  static constexpr std::uint32_t GetFrameColour() { return 0x000000FF; }      // red
  static constexpr std::uint32_t GetHighlightColour() { return 0x00FFFFFF; }  // white
  static constexpr std::uint8_t GetHighlightAlpha() { return 127; }

 private:
  CApplicationSettings() = default;

  // A DWORD of the settings key of `hive` within [low, high], else `fallback`.
  std::uint32_t DwordInRange(platform::registry::Hive hive, std::u16string_view name, std::uint32_t low,
                             std::uint32_t high, std::uint32_t fallback) const;
  std::filesystem::path DataFilePath(std::uint32_t name_id) const;
};

}  // namespace torven::signon
