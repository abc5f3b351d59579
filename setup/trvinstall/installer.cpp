/*
 * Writes the machine's protected settings, either the full set or a named selection. Shipped
 * values come from one table and are written again on each run, whereas the credential key is
 * generated locally and left alone once it can be read. A selection is checked in full before its
 * first write, but a write that fails later leaves the earlier ones in place.
 */
#include "setup/trvinstall/installer.h"

#include <algorithm>

#include "platform/lsa.h"
#include "platform/protected_setting.h"
#include "setup/trvinstall/installer_payloads.h"

namespace torven::platform::tools {
namespace {

const ProtectedSettingPayload kPayloads[] = {
    {"SensorKeyTable", "keys the K-7 finger-vein sensors prove they hold", kSensorKeyTablePayload},
    {"CryptoBridgeSettingsText", "text of the security wrapper's settings key password",
     kCryptoBridgeSettingsTextPayload},
    {"CryptoBridgeSettingsMask", "mask that scrambles the security wrapper's settings key password",
     kCryptoBridgeSettingsMaskPayload},
    {"CryptoBridgeSecretKeySuffix", "text that completes the security wrapper's secret key values",
     kCryptoBridgeSecretKeySuffixPayload},
};

const ProtectedSettingPayload* Find(std::string_view name) {
  const auto found = std::ranges::find(kPayloads, name, &ProtectedSettingPayload::name);
  // Iterators of a built-in array are plain pointers, so the match is returned directly, and null
  // means an unknown name.
  return found == std::end(kPayloads) ? nullptr : found;
}

// The LSA's credential key is made on the machine, not shipped: written
// once, and kept afterwards so protected passwords stay readable.
Status EnsureCredentialKey() {
  // A new key would make passwords protected under the old one unreadable, so a successful read
  // ends the work here.
  if (ReadProtectedSetting(lsa::kCredentialKeySetting, 64)) return {};
  return lsa::WriteCredentialKey();
}

bool IsCredentialKey(std::string_view name) { return name == lsa::kCredentialKeySetting; }

}  // namespace

std::span<const ProtectedSettingPayload> ProtectedSettingPayloads() { return kPayloads; }

Status InstallProtectedSettings(std::span<const std::string> names) {
  if (names.empty()) {
    for (const ProtectedSettingPayload& payload : kPayloads) {
      if (Status written = WriteProtectedSetting(payload.name, payload.bytes); !written) return written;
    }
    return EnsureCredentialKey();
  }
  // Refuses the whole list for one unknown name, and so guarantees that Find below does not return
  // null.
  if (!std::ranges::all_of(names, [](const std::string& name) { return IsCredentialKey(name) || Find(name); })) {
    return kErrorFileNotFound;
  }
  for (const std::string& name : names) {
    if (IsCredentialKey(name)) {
      if (Status written = EnsureCredentialKey(); !written) return written;
      // The credential key has no row in the payload table, so it must not reach the lookup below.
      continue;
    }
    const ProtectedSettingPayload* payload = Find(name);
    if (Status written = WriteProtectedSetting(payload->name, payload->bytes); !written) return written;
  }
  return {};
}

}  // namespace torven::platform::tools
