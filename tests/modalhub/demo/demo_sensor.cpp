/*
 * Reads both LEDs, the buzzer's present state and its last played pattern from the simulated
 * firmware, and prints them as one indented line below the step just reported.
 */
#include "tests/modalhub/demo/demo_sensor.h"

#include <cstdio>

namespace torven::vein::demo {

void PrintSensorSignal(sim::K7Firmware& sensor) {
  const auto led1 = sensor.Led(0), led2 = sensor.Led(1);
  const auto buzzer = sensor.Buzzer();
  const auto played = sensor.LastBuzzerPattern();
  std::printf("  sensor: LED 1 mode %u, LED 2 mode %u, buzzer mode %u (%u, %u); last pattern played: mode %u (%u, %u)\n",
              led1.mode, led2.mode, buzzer.mode, buzzer.parameter1, buzzer.parameter2, played.mode, played.parameter1,
              played.parameter2);
}

}  // namespace torven::vein::demo
