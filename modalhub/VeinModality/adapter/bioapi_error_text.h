// The description of a framework code in the device adapter's error entries.
#pragma once

#include <string>

#include "bioapi/bioapi_types.h"

namespace torven::vein {

// String (code AND 0xFFFF) of "VeinGuideText.dll", found by its plain name or
// in the folder of the settings root's PATH; "" when either is missing.
std::u16string BioApiErrorDescription(BioAPI_RETURN code);

}  // namespace torven::vein
