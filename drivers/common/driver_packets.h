// The fixed command packets that both sensor drivers send on their own (the
// pilot-LED threads), so that NtvCap64 and NtvCap speak them alike.
#pragma once

#include <array>
#include <cstdint>

#include "sensor/sensor_device_interface.h"

namespace torven::drivers {

using LedPacket = std::array<std::uint8_t, sensor::kSensorPacketHeader + sensor::kPilotLedPayloadSize>;

inline constexpr std::array<std::uint8_t, 2> kResetPacket{sensor::RESET, 0};
inline constexpr LedPacket kLedsOffPacket{sensor::CONTROL_PILOT_LED, 4, 0x03, 0, 0, 0};
inline constexpr LedPacket kGreenOnPacket{sensor::CONTROL_PILOT_LED, 4, 0x02, 1, 0, 0};
inline constexpr LedPacket kGreenOffPacket{sensor::CONTROL_PILOT_LED, 4, 0x02, 0, 0, 0};
inline constexpr std::array<std::uint8_t, 5> kBuzzerStopPacket{sensor::CONTROL_BUZZER, 3, 0, 0, 0};

}  // namespace torven::drivers
