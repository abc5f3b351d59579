/*
 * Reads the program's settings from the registry, and derives data-file paths and the emergency
 * key digest from them. Most getters go through DwordInRange or ReadString, which choose the key
 * by hive; the log, filter and root settings have their own setting classes. Each getter reads
 * again when called, so a changed value is seen at the next call. Unreadable values become
 * defaults, empty results or error codes, depending on the getter.
 */
#include "signon/settings/application_settings.h"

#include "common/settings/reg_key_ex.h"
#include "common/settings/setting.h"
#include "logon/common/emergency_key/emergency_key.h"
#include "platform/text.h"
#include "platform/ui/processes.h"
#include "platform/user_folders.h"
#include "signon/resources/vaultrix_resources.h"
#include "signon/settings/vaultrix_setting.h"

namespace torven::signon {

namespace registry = platform::registry;
using platform::Win32Error;
using registry::Hive;

namespace {

constexpr std::u16string_view kServerProductSwitchKey = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN";
// All bits set, so both the success and the failure switch are on.
constexpr std::uint32_t kEveryLogSwitch = 0xFFFFFFFF;

std::u16string ProgramString(std::uint32_t id) {
  return std::u16string(VaultrixResources().LoadString(id).value_or(u""));
}

// The string table holds UTF-16, while the path is built from UTF-8 bytes.
std::filesystem::path PathPart(std::uint32_t id) {
  return std::filesystem::path(platform::text::Utf16ToUtf8Lossy(ProgramString(id)));
}

}  // namespace

// One object serves the whole process; it is built at the first call and shared as const.
const CApplicationSettings& CApplicationSettings::Instance() {
  static const CApplicationSettings settings;
  return settings;
}

// Machine values are read through the setting class itself. For another hive, only its key path is
// borrowed and opened under that hive, so both hives use the same path.
Win32Error CApplicationSettings::ReadDWORD(Hive hive, std::u16string_view name, std::uint32_t& value) const {
  const CVaultrixSetting setting;
  if (hive == Hive::kLocalMachine) return setting.GetDWORDValue(name, value);
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(hive, setting.GetKeyPath())) return opened;
  return key.QueryDWORDValue(name, value);
}

// Reads into a local first, so value keeps its old content when the key or the value can't be
// read.
Win32Error CApplicationSettings::ReadString(Hive hive, std::u16string_view name, std::u16string& value) const {
  const CVaultrixSetting setting;
  std::u16string read;
  if (hive == Hive::kLocalMachine) {
    if (const Win32Error queried = setting.GetStringValue(name, read)) return queried;
  } else {
    CRegKeyEx key;
    if (const Win32Error opened = key.Open(hive, setting.GetKeyPath())) return opened;
    if (const Win32Error queried = key.QueryStringValue(name, read)) return queried;
  }
  value = std::move(read);
  return platform::kSuccess;
}

// Creates the key when it isn't there yet, so a first write works for a user who has no settings.
Win32Error CApplicationSettings::WriteDWORD(Hive hive, std::u16string_view name, std::uint32_t value) const {
  auto key = registry::Key::Create(hive, CVaultrixSetting().GetKeyPath(), registry::Access::kWrite);
  if (!key) return key.error();
  return key->SetDword(name, value).error();
}

Win32Error CApplicationSettings::ReadRootString(std::u16string_view name, std::u16string& value) const {
  return MHub::Setting().GetStringValue(name, value);
}

// A value out of range is replaced by the fallback, not moved to the nearest bound: for
// REGIST_APP_NUM, with range 10 to 100 and fallback 10, a stored 200 gives 10. Both bounds are
// allowed values.
std::uint32_t CApplicationSettings::DwordInRange(Hive hive, std::u16string_view name, std::uint32_t low,
                                                 std::uint32_t high, std::uint32_t fallback) const {
  std::uint32_t value = 0;
  if (ReadDWORD(hive, name, value) != platform::kSuccess || value < low || value > high) return fallback;
  return value;
}

std::uint32_t CApplicationSettings::GetRegistLimit() const {
  return DwordInRange(Hive::kLocalMachine, u"REGIST_APP_NUM", 10, 100, 10);
}

std::uint32_t CApplicationSettings::GetRegistProcLimit() const {
  return DwordInRange(Hive::kLocalMachine, u"REGIST_PROC_NUM", 20, 50, 20);
}

std::uint32_t CApplicationSettings::GetManageMode() const {
  return DwordInRange(Hive::kLocalMachine, u"MANAGE_MODE", 0, 1, 0);
}

std::uint32_t CApplicationSettings::GetRegisterMachine() const {
  return DwordInRange(Hive::kLocalMachine, u"REGISTER_MACHINE", 0, 1, 0);
}

// Account and domain count only as a pair; if either can't be read, the other is dropped. An empty
// string that was read successfully still counts.
std::optional<VerifyAccount> CApplicationSettings::GetVerifyAccount() const {
  VerifyAccount names;
  if (ReadString(Hive::kLocalMachine, u"Account", names.account) != platform::kSuccess ||
      ReadString(Hive::kLocalMachine, u"Domain", names.domain) != platform::kSuccess) {
    return std::nullopt;
  }
  return names;
}

// With bounds 0 and UINT32_MAX no stored number is refused, so the fallback applies only when the
// read fails. The next two getters work the same way.
std::uint32_t CApplicationSettings::GetNumOfEditDirectUiHwnd() const {
  return DwordInRange(Hive::kLocalMachine, u"NumOfEditDirectUiHwnd", 0, UINT32_MAX, 2);
}

std::uint32_t CApplicationSettings::GetMaxRetryCountDirectUiHwnd() const {
  return DwordInRange(Hive::kLocalMachine, u"MaxRetryCountDirectUiHwnd", 0, UINT32_MAX, 10);
}

std::uint32_t CApplicationSettings::GetIntervalRetryDirectUiHwnd() const {
  return DwordInRange(Hive::kLocalMachine, u"IntervalRetryDirectUiHwnd", 0, UINT32_MAX, 100);
}

std::optional<std::u16string> CApplicationSettings::GetLogoPath() const {
  std::u16string path;
  if (ReadString(Hive::kLocalMachine, u"LOGO", path) != platform::kSuccess) return std::nullopt;
  return path;
}

// Kept in the current user's hive, unlike the limits above, so it can differ between users of one
// machine.
std::uint32_t CApplicationSettings::GetFunctionLimitEnable() const {
  return DwordInRange(Hive::kCurrentUser, u"FUNCTION_LIMIT_ENABLE", 0, 1, 0);
}

Win32Error CApplicationSettings::SetFunctionLimitEnable(std::uint32_t enable) const {
  return WriteDWORD(Hive::kCurrentUser, u"FUNCTION_LIMIT_ENABLE", enable);
}

// A missing or unreadable value logs everything; a stored 0 is a valid choice and silences both
// successes and failures.
std::uint32_t CApplicationSettings::GetLogVXSetting() const {
  std::uint32_t switches = 0;
  if (CVaultrixLogSetting().GetDWORDValue(u"LogVXSetting", switches) != platform::kSuccess) return kEveryLogSwitch;
  return switches;
}

// Only exactly 1 enables the filter, whereas QvxInstalled below accepts any nonzero value.
bool CApplicationSettings::IsFilterEnabled() const {
  std::uint32_t enable = 0;
  return MHub::CFilterSetting().GetEnable(enable) == platform::kSuccess && enable == 1;
}

bool CApplicationSettings::IsServerProductInstalled() const {
  CRegKeyEx key;
  if (key.Open(Hive::kLocalMachine, kServerProductSwitchKey) != platform::kSuccess) return false;
  std::uint32_t installed = 0;
  return key.QueryDWORDValue(u"QvxInstalled", installed) == platform::kSuccess && installed != 0;
}

std::filesystem::path CApplicationSettings::DataFilePath(std::uint32_t name_id) const {
  const std::filesystem::path folder = platform::LocalAppDataFolder();
  // Without this check the joined path would be relative and depend on the current directory;
  // callers get an empty path instead.
  if (folder.empty()) return {};
  return folder / PathPart(kIdsCompanyFolder) / PathPart(kIdsProductFolder) / PathPart(name_id);
}

// Selectors from kDataFileSelector upward pick the newer file name, lower ones the legacy name.
// GetProcDataFilePath must use the same threshold so that both files belong to one format.
std::filesystem::path CApplicationSettings::GetAppDataFilePath(std::uint32_t selector) const {
  return DataFilePath(selector >= kDataFileSelector ? kIdsAppDataFile : kIdsLegacyAppDataFile);
}

std::filesystem::path CApplicationSettings::GetProcDataFilePath(std::uint32_t selector) const {
  return DataFilePath(selector >= kDataFileSelector ? kIdsProcDataFile : kIdsLegacyProcDataFile);
}

std::u16string CApplicationSettings::GetBuiltinKeyText() const { return ProgramString(kIdsBuiltinKeyText); }

std::u16string CApplicationSettings::GetGuidText() const {
  std::u16string guid;
  if (ReadRootString(u"GUID", guid) != platform::kSuccess) return {};
  return guid;
}

Win32Error CApplicationSettings::GetEmergencyKeyDigest(std::u16string& digest) const {
  return ReadRootString(u"EMKEY", digest);
}

// The stored GUID goes into the digest with the password, so the same password gives a digest tied
// to that GUID. Clearing digest first means a failed GUID read can't leave an earlier digest
// behind. A Win32 error is returned as an HRESULT: 2 becomes 0x80070002.
com::HRESULT CApplicationSettings::MakeEmergencyDigest(std::u16string_view password, std::u16string& digest) const {
  digest.clear();
  std::u16string guid;
  if (const Win32Error read = ReadRootString(u"GUID", guid)) return com::HRESULT_FROM_WIN32(read);
  return ComputeEmergencyKeyDigest(guid, password, digest);
}

com::HRESULT CApplicationSettings::IsWow64Window(platform::ui::WindowHandle window, bool& wow64) const {
  std::uint32_t process_id = 0;
  (void)platform::ui::GetWindowThreadProcessId(window, &process_id);
  // Limited query rights are enough for the WOW64 question and are granted for more processes than
  // full query rights. If opening fails, wow64 keeps the caller's value.
  const auto process = platform::ui::OpenProcess(platform::ui::kProcessQueryLimitedInformation, process_id);
  if (!process) return com::HRESULT_FROM_WIN32(process.error());
  wow64 = false;
  (void)platform::ui::IsWow64Process(*process, &wow64);
  return com::S_OK;
}

}  // namespace torven::signon
