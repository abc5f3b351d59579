// The sensor interface library of NvVeinSP, the x86 build of the provider:
// its road to the K-7 sensor through the WDM driver NtvCap
// (GUID_DEVINTERFACE_SENSOR_WDM). It offers the operations of the x64
// library under the same names and meaning (sensor_interface_api.h), so the
// provider's code is the same in both builds; the installation helper uses
// only its enumeration.
//
// NtvCap moves raw bytes on the sensor's two bulk pipes, so this library
// runs each command transaction itself: the packet in one overlapped
// IOCTL_SENSOR_WRITE_PIPE, the reply read piece by piece with
// IOCTL_SENSOR_READ_PIPE (its length field bounded as every reader bounds
// it). A reply that cannot be read makes the library close the sensor and
// reopen it in place up to "RECOVERY_NUM" times (HKLM
// SOFTWARE\NORTAVI\BioAPI\UTIL, default 4, at most 10); the interrupted
// operation then answers 35 and the caller repeats it. A worker thread per
// open sensor keeps an IOCTL_SENSOR_WAIT_EVENT pending and, when the driver
// completes it because the sensor went away, marks the record unusable (18
// from then on) and tells the registered window and callback.
//
// Differences in results from the x64 library: a sensor status s is
// s * 65536 + 1 (so 1 is success with status 0); capture answers status 1
// as 0x10001 without re-authenticating; a frame count outside 1..4 gives
// 29; control requests are 1 to 19, and requests 7 to 10 always use the
// 0x7660 camera-chip layout. Every sleep and time-out runs on the
// injectable clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

// Results of this library beyond the shared ones (1, 30 and 33 come with
// the sensor authentication).
inline constexpr int kSensorResultShortRead = 21;      // a pipe read gave fewer bytes than asked
inline constexpr int kSensorResultNoMemory = 22;       // no memory for a write request
inline constexpr int kSensorResultNoEvent = 23;        // an event could not be created
inline constexpr int kSensorResultNoThread = 24;       // the event thread could not be started
inline constexpr int kSensorResultOpenBusy = 28;       // another open runs in this process
inline constexpr int kSensorResultBadFrameCount = 29;  // frame count outside 1..4
inline constexpr int kSensorResultReopened = 35;       // the reply was lost; the sensor was reopened
inline constexpr int kSensorLibraryVersion = 0x06082401;

// A command's reply with status byte s.
constexpr int SensorReplyResult(std::uint8_t status) { return status * 65536 + 1; }

// Called on the event thread when the sensor of `device` went away, with
// the data given to control request 13.
using SensorEventCallback = void (*)(SensorDevice* device, std::uintptr_t data);

// SensorOpen in mode 0.
int SensorOpenFirst(SensorDevice** device);

// Sends control code `code` to the open device and waits for it to end:
// the input bytes as given, up to `output_size` bytes back to `output`,
// their count to `*returned` (may be null). 1; 18; 23 when no event can be
// made; 33 when the request fails (its system error stays in the record).
int SensorDeviceIoControl(SensorDevice* device, std::uint32_t code, const void* input, std::uint32_t input_size,
                          void* output, std::uint32_t output_size, std::uint32_t* returned);

// QUERY_WORD with four single bytes and a 32-bit value; the 4-byte
// big-endian reply goes to `*word`. 1, 18, 26 (no `word`), 33, 35, status.
int SensorQueryWord(SensorDevice* device, const std::uint8_t bytes[4], std::uint32_t value, std::uint32_t* word);

// Formats a line printf-style (at most 512 characters) for the debugger.
void SensorDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace torven::veinprovider
