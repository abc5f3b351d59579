#pragma once

#include <string>

#include "platform/com/types.h"

namespace torven::MHub {

// The ProgID registered for `clsid` (its "ProgID" key, the ".1" form), or
// "" when the class is not registered.
std::u16string RegisteredProgId(const com::CLSID& clsid);

}  // namespace torven::MHub
