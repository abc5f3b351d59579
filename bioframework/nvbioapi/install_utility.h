// The BioAPI 2.0 installation utilities: install (1), refresh (2) and
// uninstall (3) one component's registration. They need no BioAPI_Init:
// installers load the framework only to call them.
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

// Each returns the code it also leaves in error->ErrorCode, with a short
// text of the last system error beside it when the code is not 0.
BioAPI_RETURN InstallBsp(BioAPI_INSTALL_ACTION action, BioAPI_INSTALL_ERROR* error, const BioAPI_BSP_SCHEMA* schema);
BioAPI_RETURN InstallBfp(BioAPI_INSTALL_ACTION action, BioAPI_INSTALL_ERROR* error, const BioAPI_BFP_SCHEMA* schema);

}  // namespace torven::bioframework
