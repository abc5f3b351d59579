// The installer stand-in: what the product's setup program leaves on a
// machine beside the registry entries (which scripts import with trvreg):
// the protected settings, machine secrets that no deliverable carries in
// its binary. Each setting is one entry of ProtectedSettingPayloads(); a
// part of the system that needs another secret adds its entry there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace torven::platform::tools {

struct ProtectedSettingPayload {
  std::string_view name;     // the setting's name (ReadProtectedSetting)
  std::string_view purpose;  // one line for people
  std::span<const std::uint8_t> bytes;
};

// Every protected setting the installer writes.
std::span<const ProtectedSettingPayload> ProtectedSettingPayloads();

// Writes the named settings, or all of them when `names` is empty; with
// them the LSA's credential key (lsa::kCredentialKeySetting), made fresh
// on the machine the first time and kept after that. 2 for a
// name the installer does not know (nothing is written then); otherwise
// the first failure of WriteProtectedSetting (5 unless this process may
// write machine settings).
Status InstallProtectedSettings(std::span<const std::string> names = {});

}  // namespace torven::platform::tools
