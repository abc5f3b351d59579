// The machine's network identity as the system reports it: its computer
// name and the domains its domain trusts. Both are machine state in the
// registry (machine hive), written by the installer stand-in or by tests:
//
//   SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName
//       "ComputerName" REG_SZ; missing: the host's name. Reported in upper
//       case and cut to 15 characters, as NetBIOS names are.
//   SYSTEM\CurrentControlSet\Services\Netlogon\DomainTrusts\<any name>
//       one subkey per trust, in the order of their names: "NetbiosDomainName"
//       and "DnsDomainName" REG_SZ (either may be missing), "Flags" REG_DWORD.
//       No subkey: a stand-alone machine, which answers 1355.
//
// Tests can make either call fail without touching the state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

inline constexpr std::uint32_t kMaxComputerNameLength = 15;
inline constexpr Win32Error kErrorBufferOverflow = 111;
inline constexpr Win32Error kErrorNoSuchDomain = 1355;

// The computer name into `buffer`. In: *size is its capacity in characters;
// out: the name's length without the terminator. A buffer too short gives
// 111 and *size the capacity needed (with the terminator); 87 for null
// arguments.
TORVEN_PLATFORM_API Win32Error GetComputerNameW(char16_t* buffer, std::uint32_t* size);

struct DomainTrust {
  std::optional<std::u16string> netbios_name;
  std::optional<std::u16string> dns_name;
  std::uint32_t flags = 0;
};

// The trusts of `server` (null or empty: this computer; another one gives
// 1722, unreachable) that carry any of `flags`, in their stored order. 1355
// when the machine has no trusts stored; 87 for a null `trusts`.
TORVEN_PLATFORM_API Win32Error DsEnumerateDomainTrustsW(const char16_t* server, std::uint32_t flags,
                                                        std::vector<DomainTrust>* trusts);

// The next `count` calls of GetComputerNameW fail with `error`.
TORVEN_PLATFORM_API void FailComputerNameForTesting(int count, Win32Error error);
// While set, DsEnumerateDomainTrustsW fails with this error.
TORVEN_PLATFORM_API void FailDomainTrustsForTesting(std::optional<Win32Error> error);

}  // namespace torven::platform
