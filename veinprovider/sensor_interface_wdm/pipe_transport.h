// The transport of the WDM-side library: raw pipe requests to NtvCap.
//
// Every request is overlapped and waited for. A write request (endpoint
// 0x01) is the 8-byte pipe header and the data in a zeroed buffer of
// length + 12 bytes, sent with an input length of length + 11 (NtvCap
// wants at least 12); a read request is the 8-byte header for endpoint 0x82
// with the number of bytes wanted, and the output area of exactly that
// many. A failed request leaves its system error in the record.
//
// The I/O flag serialises single pipe requests across all devices of the
// process: it is taken by an atomic exchange, and while another holds it
// the caller waits up to 500 ms (injectable clock) for its release and
// tries again. The record's transfer lock serialises whole transfers on one
// device between threads.
#pragma once

#include <cstdint>
#include <span>

#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

// The process-wide I/O flag.
void SensorIoLock();
void SensorIoUnlock();

// One IOCTL_SENSOR_WRITE_PIPE of `data`. 1; 22 when the request buffer
// cannot be allocated; 23 when its event cannot be made; 33 on failure.
int SensorWritePipe(SensorDevice& record, std::span<const std::uint8_t> data);

// One IOCTL_SENSOR_READ_PIPE of exactly piece.size() bytes. 1; 21 when
// fewer arrived; 33 on failure.
int SensorReadPipe(SensorDevice& record, std::span<std::uint8_t> piece);

// SensorTransfer, under the record's transfer lock; the buffer's constness
// gives the pipe. Into a buffer (pipe 0x82): reads `bytes` in pieces of at
// most 36,352 bytes (the driver's largest transfer), stopping at the first
// failure. Out of one (pipe 0x01): writes them in one request. 1, or the
// first failure.
int SensorTransfer(SensorDevice& record, std::span<std::uint8_t> bytes);
int SensorTransfer(SensorDevice& record, std::span<const std::uint8_t> bytes);

// IOCTL_SENSOR_GET_DEVICE_IDS into the record's ids. 1, or the system error
// code of the failed request (13 when fewer than 6 bytes came).
int SensorGetDeviceIds(SensorDevice& record);

}  // namespace torven::veinprovider
