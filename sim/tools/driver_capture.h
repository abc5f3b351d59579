// trvsim's capture through the system's own road: a sensor interface
// library finds the simulated sensor through its driver (the x64 library
// through NtvCap64, or the WDM-side library through NtvCap), opens and
// authenticates it, captures a set of frames and prints their statistics.
#pragma once

#include <ostream>

#include "sim/tools/sensor_session.h"

namespace torven::sim::tools {

// Returns 0 when every step worked, 1 otherwise (the failing step is told on `err`).
int RunDriverCapture(const SessionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
