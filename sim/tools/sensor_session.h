// trvsim's session with a simulated sensor: plug it into a device manager
// with the NtvCap64 driver, list its interface, open it and, through the
// driver's raw pipe requests, reset it, authenticate it with the installed
// key table, capture one frame, decrypt it and report its finger band.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "sim/k7/k7_firmware.h"

namespace torven::sim::tools {

// Which driver and sensor interface library a capture goes through.
enum class SensorRoad {
  kFramework,  // NtvCap64 and the x64 library
  kWdm,        // NtvCap and the WDM-side library
};

struct SessionOptions {
  K7Config sensor;
  SensorRoad road = SensorRoad::kFramework;  // the capture command's road
  LedPowers leds{64, 64, 64, 0};
  std::string driver = "NtvCap64.dll";  // the driver module
  int frames = 2;                       // frames to capture (the capture command)
  std::string snapshots;                // where the bioapi command saves dialog pictures
  bool people = false;                  // the bioapi command enrols, verifies and identifies people
};

// Returns 0 when every step worked, 1 otherwise (the failing step is told on `err`).
int RunSensorSession(const SessionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
