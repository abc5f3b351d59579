/*
 * Describes and creates the mutex that CVCChannel::Write holds around a channel write.
 */
#include "remotesensor/server/server_write_mutex.h"

#include "platform/last_error.h"
#include "platform/session.h"

namespace torven::remotesensor {
namespace {

// The Everyone SID: revision 1, one sub-authority (0), world authority (1).
constexpr std::uint32_t kEveryoneSidLength = 8 + 4 * 1;

}  // namespace

platform::MutexDescriptor ServerWriteMutexDescriptor() {
  platform::MutexDescriptor descriptor;
  descriptor.acl_revision = platform::kAclRevision;
  // Each SID takes 8 + 4 = 12 bytes, so this is 2 * 12 + 32 = 56.
  descriptor.acl_size = 2 * kEveryoneSidLength + 32;
  // The denial must come first: Windows evaluates entries in order, and GENERIC_ALL includes the
  // denied rights.
  descriptor.dacl = {{platform::kAccessDeniedAceType, platform::kWriteDacAndOwnerMask, "S-1-1-0"},
                     {platform::kAccessAllowedAceType, platform::kGenericAllMask, "S-1-1-0"}};
  return descriptor;
}

std::unique_ptr<platform::Mutex> CreateServerWriteMutex() {
  auto mutex = platform::Mutex::Create(platform::SessionObjectName(kServerWriteMutexName));
  if (!mutex) {
    // CVCChannel::Open reads this back to build its HRESULT.
    platform::SetLastWin32Error(mutex.error());
    return nullptr;
  }
  return std::move(*mutex);
}

}  // namespace torven::remotesensor
