// The machine setting that gives a process without a device manager the
// simulated K-7: the key below names the sensor's firmware-key file, the
// driver road and the serial number. The device manager's first use in
// such a process loads kSimulatedSensorModule from the modules folder and
// calls its kPlugSimulatedSensorExport, which plugs that sensor. Only a
// process allowed to write machine keys (root) can make the key; a key that
// lets every user set its values is ignored.
#pragma once

#include <string_view>

namespace torven::platform::devices {

inline constexpr std::u16string_view kSimulatedSensorKey = u"SOFTWARE\\Torven Simulator\\Sensor";
inline constexpr std::u16string_view kSimulatedSensorKeysValue = u"FirmwareKeys";  // REG_SZ, a path
inline constexpr std::u16string_view kSimulatedSensorRoadValue = u"Road";          // REG_SZ "framework" or "wdm"
inline constexpr std::u16string_view kSimulatedSensorSerialValue = u"SerialNumber";  // REG_DWORD

inline constexpr char kSimulatedSensorModule[] = "SimulatedSensor.dll";
// int TrvPlugSimulatedSensor(): non-zero when the sensor is plugged.
inline constexpr char kPlugSimulatedSensorExport[] = "TrvPlugSimulatedSensor";

}  // namespace torven::platform::devices
