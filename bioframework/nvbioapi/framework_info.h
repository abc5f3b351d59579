// The framework's own schema (BioAPI_GetFrameworkInfo).
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

// Fills `schema`; its Path is a new block of framework memory the caller
// frees with BioAPI_Free. 0x105 for an unwritable schema, 0x102 when the
// Path block cannot be made (the fields before it are set).
BioAPI_RETURN GetFrameworkInfo(BioAPI_FRAMEWORK_SCHEMA* schema);

}  // namespace torven::bioframework
