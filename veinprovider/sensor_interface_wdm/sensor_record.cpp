/*
 * Hands out the records of one process-wide table, moves them between states and tears them down.
 * The atomic state decides who may work on a record: a claim takes a free one straight to opening,
 * and later moves either overwrite the state or succeed only from an expected one. Teardown is
 * nested, freeing through clearing through closing, and the state turns free last, under the
 * table's claim mutex, so a record that can be claimed again holds no device or session.
 */
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

#include <mutex>

#include "veinprovider/sensor_interface_wdm/event_thread.h"

namespace torven::veinprovider {
namespace {

SensorRecordTable<SensorDevice>& Table() {
  static SensorRecordTable<SensorDevice> table;
  return table;
}

void ForgetNotifications(SensorDevice& record) {
  record.notification_window = 0;
  record.message_number = 0;
  record.notification_callback = 0;
  record.callback_data = 0;
}

}  // namespace

const char* SensorRecordStateName(SensorRecordState state) {
  switch (state) {
    case SensorRecordState::kFree: return "free";
    case SensorRecordState::kOpening: return "opening";
    case SensorRecordState::kOpen: return "open";
    case SensorRecordState::kRecovering: return "recovering";
    case SensorRecordState::kLost: return "lost";
    case SensorRecordState::kClosing: return "closing";
  }
  return "?";
}

SensorDevice* SensorRecordOf(SensorDevice* device) { return Table().RecordOf(device); }

SensorDevice* ClaimSensorRecord() {
  return Table().ClaimFirst([](SensorDevice& record) {
    if (record.state != SensorRecordState::kFree) return false;
    SetSensorRecordState(record, SensorRecordState::kOpening);
    // A fresh open inherits no other sensor's identity, LEDs or window.
    record.instance_id.clear();
    record.led_memory = {};
    ForgetNotifications(record);
    return true;
  });
}

void SetSensorRecordState(SensorDevice& record, SensorRecordState to) {
  // The exchange hands back the state it replaced, so the trace names the real predecessor even if
  // another thread changed it just before. Setting the same state again prints nothing.
  const SensorRecordState from = record.state.exchange(to);
  if (from != to) {
    SensorDebugPrint("NvVeinSP: sensor record %p %s -> %s\n", static_cast<void*>(&record),
                     SensorRecordStateName(from), SensorRecordStateName(to));
  }
}

bool ChangeSensorRecordState(SensorDevice& record, SensorRecordState from, SensorRecordState to) {
  // Of two threads trying the same move only one gets true, which keeps a close and a recovery
  // from both taking an open record. On failure the found state lands in the local `from`, so the
  // caller does not learn it.
  if (!record.state.compare_exchange_strong(from, to)) return false;
  SensorDebugPrint("NvVeinSP: sensor record %p %s -> %s\n", static_cast<void*>(&record), SensorRecordStateName(from),
                   SensorRecordStateName(to));
  return true;
}

bool SensorRecordUsable(const SensorDevice* device) {
  if (device == nullptr || !device->device || device->unusable) return false;
  const SensorRecordState state = device->state;
  // Opening and recovering count as usable because an open sends its own commands, such as the key
  // proof through RecordSender, before the record becomes open.
  return state == SensorRecordState::kOpening || state == SensorRecordState::kOpen ||
         state == SensorRecordState::kRecovering;
}

void CloseSensorDevice(SensorDevice& record) {
  // The event thread ends first, while the request and the device it waits on still exist.
  StopSensorEventThread(record);
  record.request = {};
  record.device.reset();  // closing the handle cancels whatever is still under way
  record.frame_buffer = platform::SecureBytes();
}

void ClearSensorRecord(SensorDevice& record) {
  CloseSensorDevice(record);
  // Reset only after the event thread has stopped; a late set by that thread would otherwise mark
  // the next open's sensor as gone.
  record.unusable = false;
  record.bcd_device = 0;
  record.vendor_id = 0;
  record.product_id = 0;
  record.last_system_error = 0;
  record.session.Clear();
  record.sensor_type = kSensorTypeUnknown;
}

void FreeSensorRecord(SensorDevice& record) {
  ClearSensorRecord(record);
  std::lock_guard lock(Table().claim_mutex);
  SetSensorRecordState(record, SensorRecordState::kFree);
}

void ResetSensorRecordsForTesting() {
  for (SensorDevice& record : Table().records) {
    // Frees the record whatever its state, then drops what freeing leaves in place.
    FreeSensorRecord(record);
    record.instance_id.clear();
    record.led_memory = {};
    ForgetNotifications(record);
  }
}

}  // namespace torven::veinprovider
