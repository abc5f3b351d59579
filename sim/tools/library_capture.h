// Capturing through a sensor interface library, the provider's way: list
// the sensors, open and authenticate the first, capture a set of frames and
// print their statistics, comparing the images with the sensor's own. Only
// the operations both libraries share are used, so the same code runs over
// the x64 library (linked into trvsim) and over the WDM-side library (in
// the WDM road's module, wdm_road_module.cpp): a binary links one of them.
#pragma once

#include <ostream>

#include "sim/k7/k7_firmware.h"
#include "sim/tools/sensor_session.h"

namespace torven::sim::tools {

// Returns 0 when every step worked, 1 otherwise (the failing step is told
// on `err`). `firmware` is the plugged sensor's, for the comparison.
int CaptureThroughLibrary(K7Firmware& firmware, const SessionOptions& options, std::ostream& out, std::ostream& err);

// The WDM road module's export: CaptureThroughLibrary over the WDM-side
// library.
using LibraryCaptureFunction = int (*)(K7Firmware& firmware, const SessionOptions& options, std::ostream& out,
                                       std::ostream& err);
inline constexpr char kWdmRoadModule[] = "trvsim-wdm-road.so";
inline constexpr char kWdmRoadCaptureName[] = "TrvsimCaptureThroughWdmLibrary";

}  // namespace torven::sim::tools
