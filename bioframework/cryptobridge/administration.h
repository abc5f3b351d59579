// The administration functions of this file and their common first steps.
// Each answers 0 or a wrapper number without the origin bit (the export
// frame adds it), and acts through the administration context, which keeps
// the application it was last pointed at.
#pragma once

#include "bioapi/bioapi_types.h"
#include "bioframework/cryptobridge/app_context.h"

namespace torven::cryptobridge {

// Points the context at application `name` (0x807 when its identity cannot
// be computed) and checks the administrator text (0x804). The texts must
// already have passed CheckTextArguments.
BioAPI_RETURN BeginAdministration(CAppContext& context, const char* name, const char* administrator_text);

// BeginAdministration, then what a change of an application's keys,
// parameters or certificate needs: the settings key password (0x807) and
// restriction mode 4 (0x806).
BioAPI_RETURN BeginSettingsChange(CAppContext& context, const char* name, const char* administrator_text);

// NvBioSPI_DeleteParameter: removes the application's key with its UserInfo
// subkey. Needs no administrator text and leaves the caches as they are.
BioAPI_RETURN DeleteParameter(CAppContext& context, const char* name);

}  // namespace torven::cryptobridge
