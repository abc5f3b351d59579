// Protected settings as private files under <machine root>/protected.
#include "platform/protected_setting.h"


#include <algorithm>
#include <string>

#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/settings/private_file.h"

namespace torven::platform {
namespace {

constexpr std::size_t kMaxNameSize = 64;
constexpr const char* kFolder = "protected";

bool ValidName(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", and keeps names apart from the ".tmp-"
  // temporaries made in the same folder. With '/' outside the set below, a name stays one entry
  // directly in that folder.
  if (name.empty() || name.size() > kMaxNameSize || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

}  // namespace

Status WriteProtectedSetting(std::string_view name, std::span<const std::uint8_t> data) {
  if (!ValidName(name) || data.size() > kMaxProtectedSettingSize) return kErrorInvalidParameter;
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // Owner-only mode is what PrivateToOwner demands when the setting is read back; any group or
  // other bit would make the read fail.
  return files::WriteFileAtomically(MachineFolder(kFolder), std::string(name), data, S_IRUSR | S_IWUSR);
}

Result<SecureBytes> ReadProtectedSetting(std::string_view name, std::size_t max_size) {
  if (!ValidName(name)) return Result<SecureBytes>::Error(kErrorInvalidParameter);
  auto contents = files::ReadPrivateFile(MachineRoot() / kFolder / std::string(name), max_size);
  if (!contents) return Result<SecureBytes>::Error(contents.error());
  // The status comes from the opened descriptor, so it describes the very file the bytes were read
  // from, even if the path has been replaced since.
  if (!files::PrivateToOwner(contents->info)) return Result<SecureBytes>::Error(kErrorAccessDenied);
  return std::move(contents->bytes);
}

}  // namespace torven::platform
