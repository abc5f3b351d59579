// Loading and unloading providers, and the framework's shutdown.
//
// A provider record is made in state "loading" before BioSPI_BSPLoad runs and
// becomes "ready" once it succeeded; other loads of the same UUID wait for
// that outcome (and load afresh if it failed). The last unload marks it
// "unloading", detaches its attachments, calls BioSPI_BSPUnload, frees the
// module and only then takes the record out of the list, so a new load of
// the same UUID waits instead of meeting a provider that is going away.
// No framework lock is held while the framework waits for provider calls.
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

BioAPI_RETURN InitFramework(BioAPI_VERSION version);
BioAPI_RETURN TerminateFramework();

BioAPI_RETURN LoadBsp(const BioAPI_UUID* bsp_uuid, BioAPI_EventHandler callback, void* context);
BioAPI_RETURN UnloadBsp(const BioAPI_UUID* bsp_uuid, BioAPI_EventHandler callback, void* context);

}  // namespace torven::bioframework
