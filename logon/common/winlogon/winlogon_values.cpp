/*
 * Reads the Windows values that govern the logon screen and shutdown, and writes the user's
 * shutdown choice. The machine-wide reads share two helpers, one for text and one for DWORDs;
 * Shutdown Setting lies in the current user's hive instead. Switches ask the policy key first and
 * the Winlogon key only when the policy cannot be read, and nothing is cached between calls.
 */
#include "logon/common/winlogon/winlogon_values.h"

#include <optional>

#include "common/settings/reg_key_ex.h"
#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"
#include "platform/session.h"
#include "platform/text.h"

namespace torven::logon {
namespace {

using platform::Win32Error;
namespace registry = platform::registry;

constexpr std::u16string_view kPolicyKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";
constexpr std::u16string_view kExplorerKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr std::u16string_view kLogonUiKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";

// Empties text before opening the key and again after a failed read, so a failure leaves no
// partial value. The getters that drop the error rely on this.
Win32Error ReadMachineText(std::u16string_view path, std::u16string_view name, std::u16string& text) {
  text.clear();
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, path)) return opened;
  const Win32Error read = key.QueryStringValue(name, text);
  if (read != platform::kSuccess) text.clear();
  return read;
}

// Makes no difference between a key that does not open and a value that does not read; either way
// the caller turns to its next source.
std::optional<std::uint32_t> ReadMachineDword(std::u16string_view path, std::u16string_view name) {
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, path, registry::Access::kRead);
  std::uint32_t value = 0;
  if (!key || !key->GetDword(name, &value).ok()) return std::nullopt;
  return value;
}

// The policy DWORD `name` (== 1) when it reads, else the Winlogon text
// ("1", any case), else `unreadable`.
bool PolicyOrWinlogonSwitch(std::u16string_view name, bool unreadable) {
  // A policy that reads settles the matter even when it is 0, and the Winlogon text is then not
  // consulted. Numbers other than 1 count as off.
  if (const auto policy = ReadMachineDword(kPolicyKey, name)) return *policy == 1;
  std::u16string text;
  if (ReadMachineText(kWinlogonKeyPath, name, text) != platform::kSuccess) return unreadable;
  return platform::text::EqualsIgnoringAsciiCase(text, u"1");
}

}  // namespace

// When neither place can be read, the last user name may be shown.
bool IsDontDisplayLastUserName() { return PolicyOrWinlogonSwitch(u"DontDisplayLastUserName", false); }

bool IsCtrlAltDelDisabled() {
  auto value = ReadMachineDword(kPolicyKey, u"DisableCAD");
  // The Winlogon value is read as a DWORD here, unlike the text that PolicyOrWinlogonSwitch
  // expects in the same key.
  if (!value) value = ReadMachineDword(kWinlogonKeyPath, u"DisableCAD");
  // An empty optional never equals 1, so with no value in either place the key sequence counts as
  // not disabled.
  return value == 1u;
}

bool IsShutdownWithoutLogon() {
  // A remote session answers false before the registry is read. Otherwise a switch found in
  // neither place counts as on, the opposite of IsDontDisplayLastUserName.
  return !platform::IsRemoteSession() && PolicyOrWinlogonSwitch(u"ShutdownWithoutLogon", true);
}

// The read error is dropped, so an empty name stands both for a missing value and for an empty
// one.
std::u16string GetDefaultUserName() {
  std::u16string name;
  (void)ReadMachineText(kWinlogonKeyPath, u"DefaultUserName", name);
  return name;
}

std::u16string GetDefaultDomainName() {
  std::u16string name;
  (void)ReadMachineText(kWinlogonKeyPath, u"DefaultDomainName", name);
  return name;
}

std::uint32_t GetShutdownSetting() {
  auto key = registry::Key::Open(registry::Hive::kCurrentUser, kExplorerKey, registry::Access::kRead);
  std::uint32_t value = 0;
  // A failed read gives 0, which the caller cannot tell from a stored 0.
  if (!key || !key->GetDword(u"Shutdown Setting", &value).ok()) return 0;
  return value;
}

Win32Error SetShutdownSetting(std::uint32_t value) {
  // Create also opens a key that already exists, so the value can be written whether or not the
  // user has the key yet.
  auto key = registry::Key::Create(registry::Hive::kCurrentUser, kExplorerKey, registry::Access::kWrite);
  if (!key) return key.error();
  return key->SetDword(u"Shutdown Setting", value).error();
}

Win32Error GetLastLoggedOnSAMUser(std::u16string& name) {
  // On failure name is empty, whatever the caller had in it.
  return ReadMachineText(kLogonUiKey, u"LastLoggedOnSAMUser", name);
}

Win32Error GetLastLoggedOnUser(std::u16string& name) { return ReadMachineText(kLogonUiKey, u"LastLoggedOnUser", name); }

Win32Error GetRegisteredGinaDll(std::u16string& file_name) {
  return ReadMachineText(kWinlogonKeyPath, u"GinaDLL", file_name);
}

// The pattern from the string table takes the names in the order target, user, registered. If it
// has fewer than three %s, the names left over do not appear.
std::u16string FormatLogonTarget(std::u16string_view target, std::u16string_view user, std::u16string_view registered) {
  const PatternArgument names[] = {target, user, registered};
  return FormatPattern(LoadModuleString(kIdsLogonTarget), names);
}

}  // namespace torven::logon
