// Protected settings: machine secrets that the installer writes, such as keys
// the system must share with a device, so that no deliverable carries them in
// its binary. Each setting is one file under the machine root's "protected"
// folder, holding the setting's bytes as they are; folder and file belong to
// their owner alone (modes 0700 and 0600), the owner being root, or the user
// whose own machine root it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform {

// Writes (or replaces) a setting, atomically: a reader sees the old or the
// new bytes, never a mix. Only a process that may write machine settings
// (registry::MayWriteMachineHive) may write: else 5. 87 for a name that is
// not 1 to 64 letters, digits, '_', '-' or '.' (not starting with '.') or
// for more than kMaxProtectedSettingSize bytes.
TORVEN_PLATFORM_API Status WriteProtectedSetting(std::string_view name, std::span<const std::uint8_t> data);

// Reads a setting. 2 when it is missing; 5 when it cannot be read or its
// file is not private to root or to this process's user (another owner, or
// access for group or others), so a planted file is never believed; 13 when
// it holds more than `max_size` bytes; 87 for a bad name. The caller owns
// the returned bytes, which wipe themselves.
TORVEN_PLATFORM_API Result<SecureBytes> ReadProtectedSetting(std::string_view name, std::size_t max_size);

inline constexpr std::size_t kMaxProtectedSettingSize = 1 << 20;

}  // namespace torven::platform
