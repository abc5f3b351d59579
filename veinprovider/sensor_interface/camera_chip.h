// Exposure and gain of the sensor's camera chip (control requests 7 to 10).
// The chip id picks the register layout:
//
//   chip    exposure (16 bits)                          gain code (10 bits)
//   0x7660  reg 4 bits 1..0 = e 1..0, reg 16 = e 9..2,   reg 0 = k 7..0,
//           reg 7 bits 5..0 = e 15..10                   reg 3 bits 7..6 = k 9..8
//   0x7742  reg 16 = e 7..0, reg 15 = e 15..8            reg 0 = k 7..0,
//                                                        reg 21 bits 1..0 = k 9..8
//
// A gain value g (below 112) is the code k = (2^(g >> 4) - 1) << 4 | (g & 15);
// read back, g = (set bits among k's bits 4..9) << 4 | (k & 15).
//
// Register 19 holds the automatic controls (bit 0 exposure, bit 2 gain).
// Each operation turns its automatic control off while it works and writes
// register 19 back as it was afterwards, also when a step failed (whose
// result, the first failure, it then returns).
#pragma once

#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {

// Gain: 26 for a value outside 0..111; 36 for another chip.
int SensorWriteStepValue(SensorDevice& record, int gain);
int SensorReadStepValue(SensorDevice& record, int* gain);
// Exposure: 26 for a value outside 0..0xFFFF; 36 for another chip.
int SensorWriteSplitValue(SensorDevice& record, int exposure);
int SensorReadSplitValue(SensorDevice& record, int* exposure);

}  // namespace torven::veinprovider
