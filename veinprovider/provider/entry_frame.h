// Helpers of the entry points: checks run in order until one fails, and
// the frame every biometric operation runs in.
#pragma once

#include <cstring>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/module_state.h"
#include "veinprovider/provider/operation_work.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_identity.h"

namespace torven::veinprovider {

// The first code of `checks` other than 0, run in order; 0 when all pass.
template <class... Check>
BioAPI_RETURN FirstFailure(Check&&... checks) {
  BioAPI_RETURN result = BioAPI_OK;
  (void)(((result = checks()) == BioAPI_OK) && ...);
  return result;
}

inline bool IsProviderUuid(const BioAPI_UUID* uuid) {
  return std::memcmp(*uuid, kIdentity.uuid, sizeof kIdentity.uuid) == 0;
}

// Runs `work(context)` on an existing session under the module lock
// (0x0100011A for an unknown attach handle); `busy` operations count
// themselves busy on the session meanwhile, which is what a cancel waits for.
template <class Work>
BioAPI_RETURN RunOperation(BioAPI_HANDLE attach_handle, const OperationPermit& permit, bool busy, Work&& work) {
  return OnSessions([&](SessionList& sessions, PendingEvents& events) {
    bool exists = false;
    if (const BioAPI_RETURN found = sessions.Exists(attach_handle, exists); found != BioAPI_OK) return found;
    if (!exists) return kBspInvalidBspHandle;
    const OperationContext context{sessions, events, attach_handle, permit};
    if (!busy) return work(context);
    if (const BioAPI_RETURN entered = sessions.EnterBusy(attach_handle); entered != BioAPI_OK) return entered;
    const BioAPI_RETURN result = work(context);
    const BioAPI_RETURN left = sessions.LeaveBusy(attach_handle);
    return result != BioAPI_OK ? result : left;
  });
}

}  // namespace torven::veinprovider
