// The control-code dispatcher of NtvCap64 and its handlers. Each request
// waits until the pilot-LED thread is idle, takes the device mutex, runs its
// handler (which leaves its outcome in SensorLastError) and completes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/driver_framework.h"

namespace torven::drivers::ntvcap64 {

void NtvCapEvtIoDeviceControl(platform::wdf::Queue& queue, platform::wdf::Request& request, std::size_t output_length,
                              std::size_t input_length, std::uint32_t code);

}  // namespace torven::drivers::ntvcap64
