// The sensor interface library of the finger-vein provider: its only road
// to the K-7 sensor, through the NtvCap64 driver's device interface
// (GUID_DEVINTERFACE_SENSOR_KMDF) and control codes. It lists the attached
// sensors, opens one by its device instance id, proves that the sensor is
// genuine and agrees a session key with it, sends the sensor commands,
// decrypts and crops the image frames, and recovers when a command fails
// because the sensor re-enumerated on the bus.
//
// Plain C-style functions returning int result codes (1 is success). A
// sensor handle is the address of one of the process's 64 sensor records;
// a record must be used by one thread at a time. Every sleep and time-out
// runs on the injectable clock.
#pragma once

#include <cstdint>

namespace torven::veinprovider {

struct SensorDevice;  // one record of the table (sensor_record.h)

// Result codes (besides 1, 30, 33 and a sensor status s as s * 65536 + 33,
// defined with the sensor authentication).
inline constexpr int kSensorResultNoSensor = 17;      // no matching sensor, or its path would not open
inline constexpr int kSensorResultBadDevice = 18;     // device null, not open, or unusable
inline constexpr int kSensorResultNoRecord = 22;      // all 64 records are in use
inline constexpr int kSensorResultBadArgument = 26;
inline constexpr int kSensorResultBadAddress = 31;    // memory address not a multiple of 8 or above 0xFFF8
inline constexpr int kSensorResultBufferFull = 34;    // enumeration buffer full
inline constexpr int kSensorResultUnknownChip = 36;   // exposure or gain on another camera chip
inline constexpr int kSensorResultCaptureRetry = 0x20001;
inline constexpr int kSensorResultUnknownRequest = static_cast<int>(0xDEADBEEF);
inline constexpr int kSensorLibraryVersion = 0x10041300;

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
// which stays the library's (SensorClose frees it). 1, 17, 22, 26, 30, 33,
// or the failure of the sensor's RESET.
int SensorOpen(SensorDevice** device, int mode, const void* target);
int SensorOpenById(SensorDevice** device, const char* instance_id);

// Closes the device and frees the record, wiping its session key, cipher
// state and frame buffer. A record that lost its device in a failed
// recovery is freed too. 1; 18 for anything that is not an open record.
int SensorClose(SensorDevice* device);

// Captures 1 to 4 frames with the 16 capture `parameters` and copies their
// images (244 x 142 bytes each, in order) to `image`. 1; 0x20001 when the
// sensor asks for a retry (status 2); 18; 26 (frame count, missing
// parameters or image); 33 for a failed request, a status other than 0, 1
// and 2, or a reply that is not exactly the frames asked for: no image is
// handed out then.
int SensorCaptureFrames(SensorDevice* device, int frame_count, const std::uint8_t* parameters, std::uint8_t* image);

// CONTROL_PILOT_LED / CONTROL_BUZZER with the bytes as given. 1, 18, 33, or
// the sensor's status s as s * 65536 + 33. A successful LED command is kept
// in the record's LED memory for each LED of its mask.
int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2);
int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2);

// GET_INFO's 4 data bytes into `info`. 1, 18, 26 (no `info`), 33, status.
int SensorQueryInfo(SensorDevice* device, std::uint8_t* info);

// Control request `request` (1 to 25) with its two arguments (numbers, or
// addresses of the request's buffers and out values). Requests 18 and 19
// need no device; any other fails with 18 on a device that is not open.
// Unknown requests give 0xDEADBEEF.
int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2);

}  // namespace torven::veinprovider
