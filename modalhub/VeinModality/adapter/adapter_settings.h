// The device adapter's settings, read from the product settings root and the
// BSP's own key under "Software\NORTAVI\BioAPI\BSP".
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::vein {

// BEEP: only a readable 0 switches the buzzer off.
bool ReadBeepOn();

// BSP_UUID: exactly 16 bytes of REG_BINARY in BioAPI order; anything else
// gives the x64 finger-vein BSP.
void ReadBspUuid(BioAPI_UUID& uuid);

// CaptureImage of the BSP's "Custom" key: 1 is capture-image mode.
bool ReadCaptureImageMode(const BioAPI_UUID& bsp);

}  // namespace torven::vein
