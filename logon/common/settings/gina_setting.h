// The settings of the logon modules: the "GINA" key below the product
// settings root and the keys below it, read afresh on every call (nothing is
// cached, so a value the administration program or the server-settings
// fetch changed counts at the next read). Every accessor answers with a
// Win32 error number unless it says otherwise; the getters that carry a
// default always succeed and put the default in place of a value that cannot
// be read (missing, or of another type: 13).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings/setting.h"

namespace torven {
namespace GINACOMMON {

class GinaSetting : public MHub::Setting {
 public:
  // The "GINA" subkey of the product settings root.
  std::u16string GetKeyPath() const override;

  // A display text: REG_SZ / REG_EXPAND_SZ with every backslash-n turned
  // into a line feed, or a REG_MULTI_SZ with a line feed after each string.
  // On failure `text` is empty.
  virtual platform::Win32Error ReadText(std::u16string_view name, std::u16string& text) const;

  // Values of the product root itself.
  platform::Win32Error GetGuid(std::u16string& guid) const;
  platform::Win32Error GetEmergencyKey(std::u16string& digest) const;
  platform::Win32Error SetEmergencyKey(const char16_t* digest) const;

  // DOMAIN_LIST_FLAG when it reads and lies in 1..63, else 63; always 0.
  platform::Win32Error GetDomainListFlag(std::uint32_t& flags) const;

 protected:
  // The DWORD `name`, or `fallback` when it cannot be read.
  std::uint32_t DwordOr(std::u16string_view name, std::uint32_t fallback) const;
};

}  // namespace GINACOMMON

class MHubGinaSetting : public GINACOMMON::GinaSetting {
 public:
  // The "SECURITY_LOG" subkey: the log files awaiting upload.
  std::u16string GetSecurityLogKeyPath() const { return GetKeyPath() + u"\\SECURITY_LOG"; }

  platform::Win32Error GetQvxServer(std::u16string& url) const { return GetStringValue(u"QVX_SERVER", url); }

  // LOGON_MODE of the root AND LOGON_MODE_MASK; either missing fails.
  platform::Win32Error GetLogonMode(std::uint32_t& modes) const;
  // Bit 3 of LOGON_MODE_MASK alone.
  platform::Win32Error GetGroupMode(bool& group_mode) const;
  platform::Win32Error SetLogonModeMask(std::uint32_t mask) const { return WriteDWORD(u"LOGON_MODE_MASK", mask); }

  // LAST_LOGON_MODE; on failure `mode` is -1 (none remembered).
  platform::Win32Error GetLastLogonMode(std::int32_t& mode) const;
  platform::Win32Error SetLastLogonMode(std::int32_t mode) const {
    return WriteDWORD(u"LAST_LOGON_MODE", static_cast<std::uint32_t>(mode));
  }
  platform::Win32Error GetLastGroupName(std::u16string& name) const { return GetStringValue(u"LAST_GROUP_NAME", name); }
  platform::Win32Error SetLastGroupName(const char16_t* name) const { return WriteString(u"LAST_GROUP_NAME", name); }

  platform::Win32Error GetEmergencyKeyMode(std::uint32_t& mode) const { return GetDWORDValue(u"EMKEY_MODE", mode); }
  platform::Win32Error GetEmergencyKeyUsed(std::uint32_t& used) const { return GetDWORDValue(u"EMKEY_USED", used); }
  platform::Win32Error SetEmergencyKeyUsed(std::uint32_t used) const { return WriteDWORD(u"EMKEY_USED", used); }

  platform::Win32Error GetProvider(std::u16string& prog_id) const { return GetStringValue(u"PROVIDER", prog_id); }

  platform::Win32Error GetLockThreshold(std::uint32_t& count) const;
  // LOCK_PERIOD seconds (300 by default) as 100-ns units.
  platform::Win32Error GetLockPeriod(std::uint64_t& units) const;
  platform::Win32Error GetThreadSleepTime(std::uint32_t& ms) const;
  platform::Win32Error GetThreadTerminateTime(std::uint32_t& ms) const;
  platform::Win32Error GetAutoAuthEnable(std::uint32_t& bits) const;

  // APPLICATION, else the module's string 110.
  std::u16string GetApplication() const;

  platform::Win32Error GetSequentialMode(std::uint32_t& mode) const { return GetDWORDValue(u"SEQUENTIAL_MODE", mode); }
  platform::Win32Error SetSequentialMode(std::uint32_t mode) const { return WriteDWORD(u"SEQUENTIAL_MODE", mode); }
  platform::Win32Error GetUseAlgorithm(std::uint32_t& choice) const { return GetDWORDValue(u"USE_ALGORITHM", choice); }
  platform::Win32Error SetUseAlgorithm(std::uint32_t choice) const { return WriteDWORD(u"USE_ALGORITHM", choice); }
  platform::Win32Error GetShowAuthStatus(std::uint32_t& show) const { return GetDWORDValue(u"SHOW_AUTH_STATUS", show); }
};

// The credential provider's settings object: the same key and accessors.
class MHubCredProvSetting : public MHubGinaSetting {};

// The "LOG" subkey of the product root.
class LogSetting : public MHub::Setting {
 public:
  std::u16string GetKeyPath() const override { return RootPath() + u"\\LOG"; }
  // LogGinaSetting; every bit set when it cannot be read.
  std::uint32_t GetLogGinaSetting() const;
};

// DOMAIN_LIST_FLAG of `key` when it reads and lies in 1..63 (the kinds of
// trust to list), else 63: every kind.
std::uint32_t ReadDomainListFlag(const MHub::Setting& key);

// REMOTE_AUTH of the product root reads as 1.
bool IsRemoteAuthEnabled();

// The service-provider UUID text that USE_ALGORITHM chooses (1 and 2), else
// empty: the device adapter then opens its own BSP_UUID.
std::u16string BspUuidTextOfUseAlgorithm(std::uint32_t choice);

}  // namespace torven
