#include "logon/common/winlogon/winlogon_values.h"

#include "common/settings/reg_key_ex.h"
#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"
#include "platform/text.h"

namespace torven::logon {
namespace {

using platform::Win32Error;
namespace registry = platform::registry;

constexpr std::u16string_view kPolicyKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";
constexpr std::u16string_view kWinlogonKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr std::u16string_view kLogonUiKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";

Win32Error ReadMachineText(std::u16string_view path, std::u16string_view name, std::u16string& text) {
  text.clear();
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, path)) return opened;
  const Win32Error read = key.QueryStringValue(name, text);
  if (read != platform::kSuccess) text.clear();
  return read;
}

}  // namespace

bool IsDontDisplayLastUserName() {
  if (auto policy = registry::Key::Open(registry::Hive::kLocalMachine, kPolicyKey, registry::Access::kRead)) {
    std::uint32_t value = 0;
    if (policy->GetDword(u"DontDisplayLastUserName", &value).ok()) return value == 1;
  }
  std::u16string text;
  return ReadMachineText(kWinlogonKey, u"DontDisplayLastUserName", text) == platform::kSuccess &&
         platform::text::EqualsIgnoringAsciiCase(text, u"1");
}

Win32Error GetLastLoggedOnSAMUser(std::u16string& name) {
  return ReadMachineText(kLogonUiKey, u"LastLoggedOnSAMUser", name);
}

Win32Error GetLastLoggedOnUser(std::u16string& name) { return ReadMachineText(kLogonUiKey, u"LastLoggedOnUser", name); }

Win32Error GetRegisteredGinaDll(std::u16string& file_name) { return ReadMachineText(kWinlogonKey, u"GinaDLL", file_name); }

std::u16string FormatLogonTarget(std::u16string_view target, std::u16string_view user, std::u16string_view registered) {
  const PatternArgument names[] = {target, user, registered};
  return FormatPattern(LoadModuleString(kIdsLogonTarget), names);
}

}  // namespace torven::logon
