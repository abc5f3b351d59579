/*
 * Copies the settings server's answer into this machine's stored settings, and writes and uploads
 * the security log. The fetch gathers the URL, computer name and GUID, makes one service call and
 * spreads the answer over several setting stores, the emergency key last. The log calls look up
 * the same URL before they turn to the log file object. Fetch and upload share the timeouts held
 * in timeouts_.
 */
#include "logon/common/server/mhub_base.h"

#include "common/settings/setting.h"
#include "logon/common/module_resources.h"
#include "logon/common/security_log/security_log_file.h"
#include "logon/common/server/network_auth_settings.h"
#include "logon/common/server/utility_service.h"
#include "platform/accounts.h"

namespace torven {
namespace {

using com::HRESULT;
using com::HRESULT_FROM_WIN32;
using platform::Win32Error;

constexpr std::size_t kEmergencyKeyDigestLength = 40;

struct SecurityLogEntry {
  std::uint32_t entry;
  std::uint32_t log_bit;
};
// The bits do not run in step with the entry numbers: 105 has 0x20 but 106 has 0x400. The entry
// number is also the string resource loaded as the log text, so a new row needs a string of the
// same number.
constexpr SecurityLogEntry kSecurityLogEntries[] = {{104, 0x10}, {105, 0x20}, {106, 0x400}, {107, 0x800}};

// Sign-extends: -1 becomes 0xFFFFFFFF, not 0xFFFF.
std::uint32_t Widened(std::int16_t value) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(value)); }

SecurityLogFile ModuleLogFile() {
  return SecurityLogFile(logon::LoadModuleString(logon::kIdsCompanyFolder), logon::LoadModuleString(logon::kIdsProductFolder));
}

// QVX_SERVER: S_OK with the URL, S_FALSE when none is set, else the error.
HRESULT ServerUrl(const MHubGinaSetting& setting, std::u16string& url) {
  const Win32Error read = setting.GetQvxServer(url);
  if (read == platform::kErrorFileNotFound) return com::S_FALSE;
  return HRESULT_FROM_WIN32(read);
}

}  // namespace

bool IsEmergencyKeyDigest(std::u16string_view text) {
  if (text.size() != kEmergencyKeyDigestLength) return false;
  for (char16_t digit : text) {
    if (!((digit >= u'0' && digit <= u'9') || (digit >= u'a' && digit <= u'f'))) return false;
  }
  return true;
}

HRESULT MHubBase::FetchServerSettings() {
  std::u16string url;
  // S_FALSE is a success code, so the test is against S_OK; a FAILED test would go on without a
  // URL.
  if (const HRESULT server = ServerUrl(setting_, url); server != com::S_OK) return server;
  char16_t computer[platform::kMaxComputerNameLength + 1] = {};
  // Goes in as the buffer's size with the terminator and comes back as the name's length without
  // it, which bounds the view passed to the service below.
  std::uint32_t length = std::size(computer);
  if (const Win32Error named = platform::GetComputerNameW(computer, &length)) return HRESULT_FROM_WIN32(named);
  std::u16string guid;
  if (const Win32Error read = setting_.GetGuid(guid)) return HRESULT_FROM_WIN32(read);

  CUtilityServiceT service;
  service.SetTimeouts(timeouts_);
  if (const HRESULT set = service.SetUrl(url); com::FAILED(set)) return set;
  SystemInfo3 info;
  if (const HRESULT called = service.GetSystemSettings3({computer, length}, guid, info); com::FAILED(called)) {
    return called;
  }
  // A non-zero code drops the answer before the first write below.
  if (info.returnCode != 0) return com::E_FAIL;

  // The results of these writes do not stop the fetch.
  (void)StoreNetworkAuthSettings(info);
  (void)setting_.SetLogonModeMask(Widened(info.authenticationMode));
  (void)setting_.SetSequentialMode(Widened(info.sequentialMode));
  (void)setting_.SetUseAlgorithm(Widened(info.useAlgorithm));
  (void)MHub::CFilterSetting().SetEnable(Widened(info.filterOption));

  // Zero leaves the stored key alone, and emergencyPassword is not looked at.
  if (info.emergencyPasswordSynchronous != 0) {
    // Only a well-formed digest replaces the key; anything else keeps the old one.
    if (!info.emergencyPassword || !IsEmergencyKeyDigest(*info.emergencyPassword)) {
      return HRESULT_FROM_WIN32(platform::kErrorInvalidData);
    }
    if (const Win32Error written = setting_.SetEmergencyKey(info.emergencyPassword->c_str())) {
      return HRESULT_FROM_WIN32(written);
    }
  }
  return com::S_OK;
}

bool MHubBase::IsEmergencyKeyMode() {
  std::uint32_t mode = 0;
  // A failed read counts as off, as does a value other than 1.
  return setting_.GetEmergencyKeyMode(mode) == platform::kSuccess && mode == 1;
}

HRESULT MHubBase::WriteSecurityLog(std::uint32_t entry) {
  std::u16string url;
  if (const HRESULT server = ServerUrl(setting_, url); server != com::S_OK) {
    // S_FALSE is kept for an entry that is unknown or switched off, so a missing server is turned
    // into S_OK.
    return server == com::S_FALSE ? com::S_OK : server;
  }
  const std::uint32_t enabled = LogSetting().GetLogGinaSetting();
  const auto known = std::find_if(std::begin(kSecurityLogEntries), std::end(kSecurityLogEntries),
                                  [&](const SecurityLogEntry& e) { return e.entry == entry; });
  // With a setting of 0x30, entry 105 passes (0x30 & 0x20) and 106 stops (0x30 & 0x400 is 0).
  if (known == std::end(kSecurityLogEntries) || (enabled & known->log_bit) == 0) return com::S_FALSE;
  return ModuleLogFile().AppendLine(logon::LoadModuleString(entry));
}

HRESULT MHubBase::UploadSecurityLog() {
  std::u16string url;
  if (const HRESULT server = ServerUrl(setting_, url); server != com::S_OK) {
    return server == com::S_FALSE ? com::S_OK : server;
  }
  return ModuleLogFile().UploadAll(url, timeouts_);
}

}  // namespace torven
