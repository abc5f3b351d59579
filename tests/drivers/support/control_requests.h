// I/O control requests as a program sends them, for the sensor drivers'
// suites: the request's result and the output bytes the driver filled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device_manager.h"

namespace torven::testing {

struct ControlReply {
  platform::devices::IoResult result;
  std::vector<std::uint8_t> output;  // the bytes the driver filled
};

inline ControlReply Control(platform::devices::DeviceHandle& handle, std::uint32_t code,
                            const std::vector<std::uint8_t>& input, std::size_t output_size) {
  std::vector<std::uint8_t> output(output_size, 0xEE);
  const platform::devices::IoResult result = handle.IoControl(code, input, output);
  output.resize(result.information);
  return {result, output};
}

}  // namespace torven::testing
