// Which finger lies on which simulated sensor: machine state under the
// machine root (devices/k7/<instance id>.finger), so every process that
// uses the sensor sees the same finger. Each placement is numbered; the
// number picks how the finger lies that time (FingerModel::PoseOf).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/result.h"

namespace torven::sim {

struct FingerOnSensor {
  std::uint64_t finger_seed = 0;
  std::uint32_t placement = 0;
};

// Lays the finger made from `finger_seed` on the sensor, as a new placement.
platform::Status PlaceFinger(std::uint32_t sensor_instance, std::uint64_t finger_seed);

// Takes the finger off the sensor (nothing when there is none).
platform::Status LiftFinger(std::uint32_t sensor_instance);

// The finger on the sensor, or nothing. 13 when the state file is damaged.
platform::Result<std::optional<FingerOnSensor>> FingerOn(std::uint32_t sensor_instance);

}  // namespace torven::sim
