/*
 * Finds which module serves a biometric provider UUID and which generation that provider belongs
 * to. A lookup turns the UUID into a registry key name, reads the Path there, and follows it once
 * more into the relay's table when the path names the relay module. Read failures come back as
 * empty strings, with no error code.
 */
#include "useradmin/utilities/provider_registry.h"

#include <cstring>
#include <string_view>

#include "bioapi/uuid_text.h"
#include "common/evaluation/evaluation_code.h"
#include "modalhub/VeinModality/adapter/adapter_settings.h"
#include "platform/registry.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::useradmin {
namespace {

// Ends in a backslash because the UUID text is appended to it directly.
constexpr std::u16string_view kProviderListKey = u"Software\\NORTAVI\\BioAPI\\BSP\\";
constexpr std::u16string_view kRelayModule = u"RemoteSensorServer.dll";

// The relay's reader of a Path serves both tables: the value, its type
// and its 259-character limit are the same in each.
std::u16string ReadPath(const platform::Result<platform::registry::Key>& entry) {
  // A key that failed to open arrives here as a failed Result, so both lookups can pass theirs
  // unchecked.
  if (!entry) return {};
  platform::Result<std::u16string> path = remotesensor::QueryRBSPProviderPath(*entry);
  return path ? std::move(*path) : std::u16string();
}

std::u16string ReadProviderEntryPath(const BioAPI_UUID& uuid) {
  const std::string name = bioapi::UuidToText(uuid);
  const std::u16string key = std::u16string(kProviderListKey) + std::u16string(name.begin(), name.end());
  return ReadPath(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, key,
                                                platform::registry::Access::kRead));
}

}  // namespace

void ReadProviderUuid(BioAPI_UUID& uuid) { vein::ReadBspUuid(uuid); }

std::u16string GetProviderModulePath(const BioAPI_UUID& uuid) {
  std::u16string path = ReadProviderEntryPath(uuid);
  // An empty path takes this return too. The match is case-sensitive and may lie anywhere in the
  // path.
  if (path.find(kRelayModule) == std::u16string::npos) return path;
  // The relay's answer is final: it is not tested for the relay's name again.
  return ReadPath(remotesensor::OpenRBSPProviderKey(uuid));
}

std::uint32_t GetProviderGeneration(const BioAPI_UUID& uuid) {
  return std::memcmp(uuid, kVeinBspX86Uuid, sizeof(BioAPI_UUID)) == 0 ? kProviderGenerationFirst
                                                                       : kProviderGenerationSecond;
}

}  // namespace torven::useradmin
