// The write mutex of the server end: "Local\RbspServer", one per session,
// taken around every write to the channel so that the messages of all the
// session's processes reach the client one at a time.
//
// The mutex is made with a security descriptor whose DACL holds two entries
// for Everyone (S-1-1-0): a denial of WRITE_DAC and WRITE_OWNER, then a grant
// of GENERIC_ALL (a record only, see platform/mutex_descriptor.h); its
// acl_size is room for two entries of the SID: 2 * SID length + 32.
#pragma once

#include <memory>

#include "platform/mutex.h"
#include "platform/mutex_descriptor.h"

namespace torven::remotesensor {

inline constexpr char kServerWriteMutexName[] = "Local\\RbspServer";

// The descriptor the mutex is made with.
platform::MutexDescriptor ServerWriteMutexDescriptor();

// Creates the session's write mutex, or opens it when it exists; null when
// neither works, with the reason left as the thread's last error.
std::unique_ptr<platform::Mutex> CreateServerWriteMutex();

}  // namespace torven::remotesensor
