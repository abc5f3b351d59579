#include "tests/modalhub/demo/demo_sensor.h"

#include <cstdio>
#include <iostream>

#include "sim/tools/firmware_keys.h"

namespace torven::vein::demo {

std::optional<sim::tools::SensorMachine> StartDemoSensor(const std::string& keys_file, std::uint32_t serial_number) {
  const auto keys = sim::tools::ReadFirmwareKeys(keys_file);
  if (!keys) {
    std::fprintf(stderr, "modalhub_demo: %s does not hold 16 keys of 32 hex digits\n", keys_file.c_str());
    return std::nullopt;
  }
  sim::K7Config config;
  config.serial_number = serial_number;
  config.keys = *keys;
  return sim::tools::SensorMachine::Start(config, "NtvCap64.dll", std::cout, std::cerr);
}

void PrintSensorSignal(sim::K7Firmware& sensor) {
  const auto led1 = sensor.Led(0), led2 = sensor.Led(1);
  const auto buzzer = sensor.Buzzer();
  const auto played = sensor.LastBuzzerPattern();
  std::printf("  sensor: LED 1 mode %u, LED 2 mode %u, buzzer mode %u (%u, %u); last pattern played: mode %u (%u, %u)\n",
              led1.mode, led2.mode, buzzer.mode, buzzer.parameter1, buzzer.parameter2, played.mode, played.parameter1,
              played.parameter2);
}

}  // namespace torven::vein::demo
