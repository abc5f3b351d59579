// The event thread of an open record: it keeps an IOCTL_SENSOR_WAIT_EVENT
// pending on the record's device, which NtvCap completes when the sensor is
// removed. Then, unless the record is being closed, the thread marks the
// record unusable, posts the registered window message (wParam 0, lParam
// the record) and calls the registered callback, each exactly once, and
// ends.
//
// The open waits up to 10 s (injectable clock) for the request to be
// issued, so a removal from then on is always seen. Closing never kills the
// thread: SensorClose waits as long for the request to be issued, wakes the
// thread, which cancels its request (CancelIoEx) and collects the request's
// result, and then joins it.
#pragma once

#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

// Starts the thread for the record's open device and waits until its
// request is issued. 1; 23 when an event cannot be made; 24 when the thread
// cannot be started.
int StartSensorEventThread(SensorDevice& record);

// Ends the record's thread as above and closes its events; nothing when it
// has none.
void StopSensorEventThread(SensorDevice& record);

}  // namespace torven::veinprovider
