// What the demos' simulated sensor shows after an outcome signal.
#pragma once

#include "sim/k7/k7_firmware.h"

namespace torven::vein::demo {

// Prints the two LEDs and the buzzer as the firmware holds them, and the
// last pattern the buzzer played.
void PrintSensorSignal(sim::K7Firmware& sensor);

}  // namespace torven::vein::demo
