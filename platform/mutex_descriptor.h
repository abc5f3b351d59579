// The security descriptor a named mutex is made with, kept as a record.
// Our named objects are private to the machine root's owner whatever a
// descriptor says, so the record grants nobody anything: it is kept for what
// it states, and tests read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torven::platform {

inline constexpr std::uint8_t kAccessAllowedAceType = 0;
inline constexpr std::uint8_t kAccessDeniedAceType = 1;
inline constexpr std::uint32_t kWriteDacAndOwnerMask = 0x000C0000;
inline constexpr std::uint32_t kGenericAllMask = 0x10000000;
inline constexpr std::uint32_t kMutexAllAccessMask = 0x001F0001;
inline constexpr std::uint8_t kAclRevision = 2;

struct AccessControlEntry {
  std::uint8_t type;
  std::uint32_t mask;
  std::string sid;  // "S-1-1-0"
};

struct MutexDescriptor {
  std::uint8_t acl_revision = 0;
  std::uint32_t acl_size = 0;  // the bytes the DACL was given for its entries
  std::vector<AccessControlEntry> dacl;
};

}  // namespace torven::platform
