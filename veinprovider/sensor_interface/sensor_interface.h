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

#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

// Results of this library beyond the shared ones: 1, 30, 33 and a sensor
// status s as s * 65536 + 33 (defined with the sensor authentication).
//
//   SensorOpen            1, 17, 22, 26, 30, 33, or the failure of the
//                         sensor's RESET
//   SensorClose           a record that lost its device in a failed recovery
//                         is freed too
//   SensorCaptureFrames   1; 0x20001 when the sensor asks for a retry
//                         (status 2); 18; 26 (frame count, missing
//                         parameters or image); 33 for a failed request, a
//                         status other than 0, 1 and 2, or a reply that is
//                         not exactly the frames asked for: no image is
//                         handed out then
//   SensorControlPilotLed only a successful command is kept in the LED memory
//   SensorControl         requests 1 to 25
inline constexpr int kSensorLibraryVersion = 0x10041300;

}  // namespace torven::veinprovider
