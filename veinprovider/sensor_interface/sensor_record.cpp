/*
 * Keeps the process's sensor records and moves them between free and in use. The in-use bit
 * decides who owns a record: claiming sets it, and freeing clears it last.
 */
#include "veinprovider/sensor_interface/sensor_record.h"

#include <mutex>

namespace torven::veinprovider {
namespace {

SensorRecordTable<SensorDevice>& Table() {
  // Built on first use; the language makes that initialisation thread-safe.
  static SensorRecordTable<SensorDevice> table;
  return table;
}

}  // namespace

SensorDevice* SensorRecordOf(SensorDevice* device) { return Table().RecordOf(device); }

SensorDevice* ClaimSensorRecord() {
  return Table().ClaimFirst([](SensorDevice& record) {
    if ((record.flags & kSensorInUse) != 0) return false;
    // Drops a leftover closing bit but keeps the recovering bit.
    record.flags = (record.flags & kSensorRecovering) | kSensorInUse;
    return true;
  });
}

bool SensorRecordUsable(const SensorDevice* device) {
  return device != nullptr && (device->flags & kSensorInUse) != 0 && device->device && device->unusable == 0;
}

void ClearSensorRecord(SensorDevice& record) {
  record.unusable = 0;
  // Closes the current handle, so an open must store its new one after this call.
  record.device.reset();
  record.bcd_device = 0;
  record.vendor_id = 0;
  record.product_id = 0;
  record.last_system_error = 0;
  record.notification_window = 0;
  record.message_number = 0;
  record.notification_callback = 0;
  record.callback_data = 0;
  record.session.Clear();
  record.sensor_type = 0;
  record.frame_buffer = platform::SecureBytes();
  record.path.clear();
  record.info = {};
  record.chip_id = 0;
}

void FreeSensorRecord(SensorDevice& record) {
  record.flags |= kSensorClosing;
  ClearSensorRecord(record);
  // The fields are cleared while the in-use bit is still set, so no claimer can take a
  // half-cleared record; only then is the bit dropped, under the claim lock.
  std::lock_guard lock(Table().claim_mutex);
  record.flags &= kSensorRecovering;
}

void ResetSensorRecordsForTesting() {
  for (SensorDevice& record : Table().records) {
    FreeSensorRecord(record);
    // Also drops the recovering bit, which FreeSensorRecord keeps.
    record.flags = 0;
    record.led_memory = {};
  }
}

}  // namespace torven::veinprovider
