// The write mutex of the server end: "Local\RbspServer", one per session,
// taken around every write to the channel so that the messages of all the
// session's processes reach the client one at a time.
//
// The mutex is made with a security descriptor whose DACL holds two entries
// for Everyone (S-1-1-0): a denial of WRITE_DAC and WRITE_OWNER, then a grant
// of GENERIC_ALL. Our named objects are private to the machine root's owner
// whatever a descriptor says, so the record is kept for what it states
// (tests read it), and grants nobody else anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mutex.h"

namespace torven::remotesensor {

inline constexpr char kServerWriteMutexName[] = "Local\\RbspServer";

inline constexpr std::uint8_t kAccessAllowedAceType = 0;
inline constexpr std::uint8_t kAccessDeniedAceType = 1;
inline constexpr std::uint32_t kWriteDacAndOwnerMask = 0x000C0000;
inline constexpr std::uint32_t kGenericAllMask = 0x10000000;
inline constexpr std::uint8_t kAclRevision = 2;

struct AccessControlEntry {
  std::uint8_t type;
  std::uint32_t mask;
  std::string sid;  // "S-1-1-0"
};

struct WriteMutexDescriptor {
  std::uint8_t acl_revision = 0;
  std::uint32_t acl_size = 0;  // room for two entries of the SID: 2 * SID length + 32
  std::vector<AccessControlEntry> dacl;
};

// The descriptor the mutex is made with.
WriteMutexDescriptor ServerWriteMutexDescriptor();

// Creates the session's write mutex, or opens it when it exists; null when
// neither works, with the reason left as the thread's last error.
std::unique_ptr<platform::Mutex> CreateServerWriteMutex();

}  // namespace torven::remotesensor
