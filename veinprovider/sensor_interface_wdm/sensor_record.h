// The sensor records of the WDM-side library: one per open sensor, 64 in a
// table per process; a handle is a record's address. A record is held by
// the caller that opened it from its open until its SensorClose, and used
// by one thread at a time (the holder); the event thread touches only its
// own request, the unusable flag and the notification fields.
//
// Life cycle (SensorRecordState, transitions traced by SensorDebugPrint):
//
//   free -> opening -> open -> closing -> free      SensorOpen, SensorClose
//           opening -> free                          a failed open
//   open -> recovering -> open                       a lost reply, reopened
//           recovering -> lost -> closing -> free    no reopen worked
//
// A recovering record stays held the whole time, so no other open can take
// it; a lost one has no device and answers 18 until its holder closes it.
// Independently of the state, the event thread sets `unusable` once the
// driver has ended the wait request (the sensor went away): every operation
// but SensorClose then answers 18.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/device_manager.h"
#include "platform/event.h"
#include "platform/io_request.h"
#include "platform/secure_bytes.h"
#include "platform/thread.h"
#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_common/led_memory.h"
#include "veinprovider/sensor_common/sensor_record_table.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"

namespace torven::veinprovider {

inline constexpr std::uint8_t kSensorTypeUnknown = 0xEE;  // RESET gave no byte

enum class SensorRecordState : std::uint8_t { kFree, kOpening, kOpen, kRecovering, kLost, kClosing };

const char* SensorRecordStateName(SensorRecordState state);

struct SensorDevice {
  std::atomic<SensorRecordState> state{SensorRecordState::kFree};
  std::atomic<bool> unusable{false};  // the sensor went away: every operation gives 18

  // The event thread's wait request, its thread and the event it sets (for
  // good) once the request is issued; `closing` asks it to cancel the
  // request and end.
  platform::devices::Overlapped event_wait;
  std::unique_ptr<platform::Thread> event_thread;
  std::shared_ptr<platform::Event> event_ready;
  std::atomic<bool> closing{false};

  // Status and pipe-read requests, and the lock held for each whole transfer.
  platform::devices::Overlapped request;
  std::mutex transfer_mutex;
  std::unique_ptr<platform::devices::DeviceHandle> device;

  // The sensor's instance id: a reopen in place goes to the same sensor.
  std::string instance_id;
  std::uint16_t bcd_device = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint32_t last_system_error = 0;  // of the last failed pipe request
  // Control requests 12 and 13; read by the event thread.
  std::atomic<std::uintptr_t> notification_window{0};
  std::atomic<std::uint32_t> message_number{0};
  std::atomic<std::uintptr_t> notification_callback{0};
  std::atomic<std::uintptr_t> callback_data{0};
  SensorSession session;  // key number, challenge and nonce, session key, cipher state
  std::uint8_t sensor_type = kSensorTypeUnknown;
  platform::SecureBytes frame_buffer;  // c x 36,352 bytes, kept between captures
  SensorLedMemories led_memory{};      // kept across a reopen in place
};

// The record `device` points at, when it is one of the table's; else null.
SensorDevice* SensorRecordOf(SensorDevice* device);

// Claims the first free record (state opening; instance id, LED memory and
// notification fields forgotten); null when all 64 are held.
SensorDevice* ClaimSensorRecord();

// Moves a record to `to`, tracing the change.
void SetSensorRecordState(SensorDevice& record, SensorRecordState to);
// Moves it to `to` only when it is in `from`; false otherwise.
bool ChangeSensorRecordState(SensorDevice& record, SensorRecordState from, SensorRecordState to);

// True for a held record with its device, whose sensor is still there: the
// records operations work on.
bool SensorRecordUsable(const SensorDevice* device);

// Ends the record's event thread and closes its events, device and frame
// buffer; the state, the LED memory and the notification fields stay.
void CloseSensorDevice(SensorDevice& record);

// Clears a record for an open: closes its device and forgets everything
// but its state, instance id, LED memory and notification fields.
void ClearSensorRecord(SensorDevice& record);

// Clears the record and frees it. ResetSensorRecordsForTesting frees every
// record and forgets its instance id, LED memory and notifications.
void FreeSensorRecord(SensorDevice& record);

}  // namespace torven::veinprovider
