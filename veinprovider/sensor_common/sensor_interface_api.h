// The operations both sensor interface libraries offer under the same names
// and meaning, so that the provider's code is the same in both builds: the
// x64 library (over NtvCap64, veinprovider/sensor_interface) and the WDM-side
// library (over NtvCap, veinprovider/sensor_interface_wdm). Each build links
// exactly one of them; each library's own header adds its differences (its
// sensor status results, version and further operations).
//
// Plain C-style functions returning int result codes (1 is success). A
// sensor handle is the address of one of the process's 64 sensor records,
// which stay the library's: SensorClose frees them.
#pragma once

#include <cstdint>

namespace torven::veinprovider {

struct SensorDevice;  // one record of the library's table

// Result codes both libraries give.
inline constexpr int kSensorResultNoSensor = 17;      // no matching sensor, or its path would not open
inline constexpr int kSensorResultBadDevice = 18;     // device null, not open, or unusable
inline constexpr int kSensorResultNoRecord = 22;      // all 64 records are in use
inline constexpr int kSensorResultBadArgument = 26;
inline constexpr int kSensorResultBadAddress = 31;    // memory address not a multiple of 8 or above 0xFFF8
inline constexpr int kSensorResultBufferFull = 34;    // enumeration buffer full
inline constexpr int kSensorResultUnknownChip = 36;   // exposure or gain on another camera chip
inline constexpr int kSensorResultCaptureRetry = 0x20001;
inline constexpr int kSensorResultUnknownRequest = static_cast<int>(0xDEADBEEF);

// SensorOpen modes.
inline constexpr int kSensorOpenFirst = 0;            // the first sensor
inline constexpr int kSensorOpenById = 1;             // by device instance id
inline constexpr int kSensorOpenUnauthenticated = 2;  // the first sensor, without authentication
inline constexpr int kSensorOpenInPlace = 3;          // reopen a given record

// Lists the instance ids of the attached sensors into `buffer` (`size`
// bytes): pointers to the texts from the start upwards, the NUL-terminated
// texts from the end downwards; the texts live in the caller's buffer.
// `*count` gets the number listed. 1; 17 when no interface is present; 34
// when the buffer is full (with the count so far); 26 without `count`.
int SensorEnumDevices(char* buffer, std::uint32_t size, std::uint32_t* count);

// Opens a sensor in `mode`; `target` is the instance id text (mode 1) or
// the record to reopen (mode 3), else unused. `*device` gets the record,
// which stays the library's (SensorClose frees it).
int SensorOpen(SensorDevice** device, int mode, const void* target);
int SensorOpenById(SensorDevice** device, const char* instance_id);

// Closes the device and frees the record, wiping its session key and frame
// buffer. 1; 18 for anything that is not an open record.
int SensorClose(SensorDevice* device);

// Captures 1 to 4 frames with the 16 capture `parameters` and copies their
// images (244 x 142 bytes each, in order) to `image`.
int SensorCaptureFrames(SensorDevice* device, int frame_count, const std::uint8_t* parameters, std::uint8_t* image);

// CONTROL_PILOT_LED / CONTROL_BUZZER with the bytes as given; the LED
// command is kept in the record's LED memory for each LED of its mask.
int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2);
int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2);

// GET_INFO's 4 data bytes into `info` (26 without it).
int SensorQueryInfo(SensorDevice* device, std::uint8_t* info);

// Control request `request` with its two arguments (numbers, or addresses
// of the request's buffers and out values; a missing one gives 26).
// Requests 18 and 19 need no device; any other fails with 18 on a device
// that is not open. Unknown requests give 0xDEADBEEF.
int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2);

}  // namespace torven::veinprovider
