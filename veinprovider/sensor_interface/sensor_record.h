// The sensor records: one per open sensor, 64 in a table per process. A
// record is free (in-use bit clear) or open (in-use bit set, device handle
// valid); a failed recovery leaves an open record without its device,
// unusable until it is closed. Claiming a free record is serialised, so
// several threads may open sensors at once; the in-use bit is set when the
// record is claimed and cleared again when the open fails.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/device_manager.h"
#include "platform/secure_bytes.h"
#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_common/led_memory.h"
#include "veinprovider/sensor_common/sensor_record_table.h"
#include "veinprovider/sensor_interface/sensor_interface.h"

namespace torven::veinprovider {

inline constexpr std::size_t kSensorPathMax = 511;  // characters a record keeps of a path

// SensorDevice::flags
inline constexpr std::uint32_t kSensorInUse = 1u << 31;
inline constexpr std::uint32_t kSensorClosing = 1u << 30;
inline constexpr std::uint32_t kSensorRecovering = 1u << 29;  // kept when the record is reopened or closed

struct SensorDevice {
  std::atomic<std::uint32_t> flags{0};
  std::uint32_t unusable = 0;  // non-zero: every operation fails with 18
  std::unique_ptr<platform::devices::DeviceHandle> device;
  std::uint16_t bcd_device = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint32_t last_system_error = 0;
  std::uintptr_t notification_window = 0;  // control request 12
  std::uint32_t message_number = 0;
  std::uintptr_t notification_callback = 0;  // control request 13
  std::uintptr_t callback_data = 0;
  SensorSession session;  // key number, challenge and nonce, session key, cipher state
  std::uint8_t sensor_type = 0;
  platform::SecureBytes frame_buffer;
  SensorLedMemories led_memory{};  // the last successful LED commands
  std::string path;
  std::array<std::uint8_t, 2> info{};  // GET_INFO data bytes 0 and 1 at open
  std::uint32_t chip_id = 0;            // register 10 << 8 | register 11
};

// The record `device` points at, when it is one of the table's; else null.
SensorDevice* SensorRecordOf(SensorDevice* device);

// Claims the first free record (in-use bit set); null when all are in use.
SensorDevice* ClaimSensorRecord();

// True for an open record with its device: the records operations work on.
bool SensorRecordUsable(const SensorDevice* device);

// Clears a record for an open: everything but its flags and LED memory.
void ClearSensorRecord(SensorDevice& record);

// Closes the record's device, frees its frame buffer, wipes its session and
// frees the record (flags cleared but the recovering bit).
// ResetSensorRecordsForTesting frees every record and forgets its LED memory.
void FreeSensorRecord(SensorDevice& record);

}  // namespace torven::veinprovider
