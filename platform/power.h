// Which sleep states this machine offers (IsPwrSuspendAllowed,
// IsPwrHibernateAllowed), as machine settings the installer stand-in, an
// administrator or a test writes:
//
//   HKLM SYSTEM\CurrentControlSet\Control\Power
//       "SuspendAllowed", "HibernateAllowed"  REG_DWORD, 0 for not offered
//
// A value that is missing or not a DWORD leaves the state offered, as on a
// machine whose hardware supports both.
#pragma once

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

inline constexpr char kPowerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Power";

TORVEN_PLATFORM_API bool IsPwrSuspendAllowed();
TORVEN_PLATFORM_API bool IsPwrHibernateAllowed();

// Offers or withdraws the sleep states; 5 unless this process may write
// machine settings.
TORVEN_PLATFORM_API Status SetSleepStatesAllowed(bool suspend, bool hibernate);

}  // namespace torven::platform
