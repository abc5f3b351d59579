// The interfaces this library lists: SetupAPI's enumeration of
// GUID_DEVINTERFACE_SENSOR_KMDF into a 64 KB text buffer.
#pragma once

#include <string>
#include <vector>

#include "veinprovider/sensor_common/interface_paths.h"

namespace torven::veinprovider {

// The paths of the present sensor interfaces in index order, as they fit
// into a 64 KB text buffer; a path longer than a record keeps is skipped.
// Empty without a system device manager.
std::vector<std::string> SensorListInterfaces();

}  // namespace torven::veinprovider
