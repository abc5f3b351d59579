/*
 * Reads, sets and removes the registry value that names Winlogon's logon module. Reading goes
 * through the shared logon code, while setting and removing open the key for writing on each call
 * and return the first error.
 */
#include "useradmin/utilities/winlogon_gina.h"

#include "logon/common/winlogon/winlogon_values.h"
#include "platform/registry.h"

namespace torven::useradmin {
namespace {

using platform::Win32Error;
namespace registry = platform::registry;

constexpr std::u16string_view kGinaDllValue = u"GinaDLL";

platform::Result<registry::Key> OpenWinlogonForWriting() {
  return registry::Key::Open(registry::Hive::kLocalMachine, logon::kWinlogonKeyPath, registry::Access::kWrite);
}

}  // namespace

Win32Error ReadGinaDll(std::u16string& file_name) { return logon::GetRegisteredGinaDll(file_name); }

Win32Error WriteGinaDll(const char16_t* file_name) {
  // Checked before the key is opened, so a null name leaves the stored value alone.
  if (file_name == nullptr) return platform::kErrorInvalidData;
  auto key = OpenWinlogonForWriting();
  if (!key) return key.error();
  return key->SetString(kGinaDllValue, file_name).error();
}

Win32Error DeleteGinaDll() {
  auto key = OpenWinlogonForWriting();
  if (!key) return key.error();
  // Removing twice gives 2 the second time, which callers may meet on a clean machine.
  return key->DeleteValue(kGinaDllValue).error();
}

}  // namespace torven::useradmin
