// Exposure and gain of the sensor's camera chip (control requests 7 to 10),
// for both sensor libraries: each gives its way to read and write a chip
// register and the chip id to use (the x64 library the one it read at open,
// the WDM-side library always 0x7660). The chip id picks the register layout:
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

#include <cstdint>
#include <functional>

namespace torven::veinprovider {

inline constexpr std::uint32_t kCameraChip7660 = 0x7660;
inline constexpr std::uint32_t kCameraChip7742 = 0x7742;

// A library's register commands: 1 on success, any other result is a
// failure handed on as it is.
struct CameraRegisters {
  std::function<int(std::uint8_t address, std::uint8_t* value)> read;
  std::function<int(std::uint8_t address, std::uint8_t value)> write;
};

// Gain: 26 for a value outside 0..111 (or no out value); 36 for another chip.
int SensorWriteStepValue(const CameraRegisters& registers, std::uint32_t chip_id, int gain);
int SensorReadStepValue(const CameraRegisters& registers, std::uint32_t chip_id, int* gain);
// Exposure: 26 for a value outside 0..0xFFFF (or no out value); 36 for
// another chip.
int SensorWriteSplitValue(const CameraRegisters& registers, std::uint32_t chip_id, int exposure);
int SensorReadSplitValue(const CameraRegisters& registers, std::uint32_t chip_id, int* exposure);

}  // namespace torven::veinprovider
