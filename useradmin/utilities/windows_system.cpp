/*
 * Tests the running Windows version against given numbers and starts a reboot. Both functions pass
 * on the system's own error codes, and they do not depend on each other.
 */
#include "useradmin/utilities/windows_system.h"

#include "platform/last_error.h"
#include "platform/security.h"
#include "platform/version_info.h"

namespace torven::useradmin {

platform::Win32Error CheckWindowsVersion(std::uint32_t fields, std::uint8_t comparison, std::uint32_t major,
                                         std::uint32_t minor, std::uint16_t service_pack_major) {
  platform::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wServicePackMajor = service_pack_major;
  std::uint64_t conditions = 0;
  for (const std::uint32_t field :
       {platform::kVerMajorVersion, platform::kVerMinorVersion, platform::kVerServicePackMajor}) {
    // Each call adds one field's comparison to the mask built so far. Bits of `fields` outside
    // these three get no condition but still reach VerifyVersionInfoW.
    if ((fields & field) != 0) conditions = platform::VerSetConditionMask(conditions, field, comparison);
  }
  return platform::VerifyVersionInfoW(&info, fields, conditions) ? platform::kSuccess : platform::LastWin32Error();
}

platform::Win32Error RestartWindows() {
  auto token = platform::OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery);
  if (!token) return token.error();
  // ExitWindowsEx needs this privilege enabled, as holding it is not enough.
  if (const platform::Win32Error error = token->AdjustPrivilege(platform::kShutdownPrivilege, true)) return error;
  // Success means that the shutdown has begun, not that it has finished.
  return platform::ExitWindowsEx(platform::kEwxReboot, 0);
}

}  // namespace torven::useradmin
