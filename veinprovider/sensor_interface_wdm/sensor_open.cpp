// Listing, opening and closing sensors. An open takes the process's
// open-in-progress flag (a second open meanwhile answers 28 at once), lists
// the interfaces of GUID_DEVINTERFACE_SENSOR_WDM, holds a record (a fresh
// one, or in mode 3 the given one), opens the first path with the sensor's
// hardware id and device ids (in mode 1 the one with the given instance
// id; in mode 3 the record's own sensor again, never another one), starts
// the record's event thread, resets the sensor and (but in mode
// 2) has it prove a key number from 0 to 14. A failed open frees a fresh
// record, wiping whatever session it had begun; a record being reopened in
// place stays held.
#include <atomic>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "sensor/sensor_device_interface.h"
#include "sensor/sensor_identity.h"
#include "veinprovider/sensor_common/device_id_list.h"
#include "veinprovider/sensor_common/interface_paths.h"
#include "veinprovider/sensor_interface_wdm/event_thread.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"
#include "veinprovider/sensor_interface_wdm/sensor_commands.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr std::size_t kListBufferSize = 4096;

std::vector<std::string> SensorListInterfaces() {
  return ListInterfacePaths(sensor::GUID_DEVINTERFACE_SENSOR_WDM, kListBufferSize,
                            std::numeric_limits<std::size_t>::max());
}

std::atomic<bool>& OpenInProgress() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Holds the open-in-progress flag while it lives; Held() is false when
// another open had it.
class OpenFlag {
 public:
  OpenFlag() : held_(!OpenInProgress().exchange(true)) {}
  ~OpenFlag() {
    if (held_) OpenInProgress() = false;
  }
  OpenFlag(const OpenFlag&) = delete;
  OpenFlag& operator=(const OpenFlag&) = delete;
  bool Held() const { return held_; }

 private:
  const bool held_;
};

// Opens `path` into the record and reads its device ids. Nothing when they
// are another device's (its device is closed again and the search goes
// on); else the search's result: 1 for the sensor, 17 when the path would
// not open, 33 when the ids did not come.
std::optional<int> OpenPath(SensorDevice& record, const std::string& path) {
  auto device = OpenSensorPath(path);
  if (!device) return kSensorResultNoSensor;
  ClearSensorRecord(record);
  record.device = std::move(device);
  auto request_event = platform::Event::Create(platform::EventReset::kAuto, true);
  if (!request_event) return kSensorResultNoEvent;
  record.request = {std::move(*request_event), nullptr};
  if (SensorGetDeviceIds(record) != kSensorResultOk) return kSensorResultRequestFailed;
  if (record.vendor_id == sensor::SensorVendorId && record.product_id == sensor::SensorProductId) {
    return kSensorResultOk;
  }
  ClearSensorRecord(record);
  return std::nullopt;
}

// Opens the first listed sensor (with `wanted`: the one of that instance
// id) into the record, which keeps the instance id. An open by instance id
// without one fails (26) at the first path with the sensor's hardware id.
int FindSensor(SensorDevice& record, bool id_missing, const std::optional<std::string>& wanted,
               const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!HasSensorHardwareId(path)) continue;
    if (id_missing) return kSensorResultBadArgument;
    const std::optional<std::string_view> id = InstanceIdOf(path);
    if (wanted && (!id || !platform::text::EqualsIgnoringAsciiCase(*id, *wanted))) continue;
    if (const std::optional<int> opened = OpenPath(record, path)) {
      if (*opened == kSensorResultOk) record.instance_id = id.value_or(std::string_view());
      return *opened;
    }
  }
  return kSensorResultNoSensor;
}

// The sensor an open looks for: mode 1 the given instance id, mode 3 the
// record's own sensor (when it had one), else the first.
std::optional<std::string> WantedSensor(const SensorDevice& record, int mode, const void* target) {
  if (mode == kSensorOpenById) {
    return target != nullptr ? std::optional<std::string>(static_cast<const char*>(target)) : std::nullopt;
  }
  if (mode == kSensorOpenInPlace && !record.instance_id.empty()) return record.instance_id;
  return std::nullopt;
}

// Opens the sensor into the held record: 1 or the open's failure.
int OpenInto(SensorDevice& record, int mode, const std::optional<std::string>& wanted,
             const std::vector<std::string>& paths) {
  const bool id_missing = mode == kSensorOpenById && !wanted;
  if (const int found = FindSensor(record, id_missing, wanted, paths); found != kSensorResultOk) return found;
  if (const int started = StartSensorEventThread(record); started != kSensorResultOk) return started;
  if (const int reset = SensorReset(record); reset != kSensorResultOk) return reset;
  if (mode == kSensorOpenUnauthenticated) return kSensorResultOk;
  return SensorAuthenticateAnyKey(record.session, RecordSender(record)) == 0 ? kSensorResultOk
                                                                              : kSensorResultNotGenuine;
}

// The record an open works on: the given one in mode 3 (which must be held
// by its caller), else a fresh one.
SensorDevice* HoldRecord(int mode, const void* target, int* failure) {
  if (mode != kSensorOpenInPlace) {
    SensorDevice* record = ClaimSensorRecord();
    if (record == nullptr) *failure = kSensorResultNoRecord;
    return record;
  }
  SensorDevice* record = SensorRecordOf(static_cast<SensorDevice*>(const_cast<void*>(target)));
  const SensorRecordState state = record == nullptr ? SensorRecordState::kFree : record->state.load();
  if (state != SensorRecordState::kRecovering && state != SensorRecordState::kLost &&
      state != SensorRecordState::kOpen) {
    *failure = kSensorResultBadArgument;
    return nullptr;
  }
  return record;
}

}  // namespace

int SensorEnumDevices(char* buffer, std::uint32_t size, std::uint32_t* count) {
  return FillDeviceIdList(SensorListInterfaces(), buffer, size, count);
}

int SensorOpen(SensorDevice** device, int mode, const void* target) {
  if (device == nullptr) return kSensorResultBadArgument;
  *device = nullptr;
  if (mode < kSensorOpenFirst || mode > kSensorOpenInPlace) return kSensorResultBadArgument;
  const OpenFlag flag;
  if (!flag.Held()) return kSensorResultOpenBusy;
  const std::vector<std::string> paths = SensorListInterfaces();
  if (paths.empty()) return kSensorResultNoSensor;

  int failure = kSensorResultOk;
  SensorDevice* record = HoldRecord(mode, target, &failure);
  if (record == nullptr) return failure;
  // A record reopened in place outside a recovery is opening meanwhile, so
  // that a failure inside the open does not start a recovery of its own.
  const bool recovering = record->state == SensorRecordState::kRecovering;
  if (!recovering) SetSensorRecordState(*record, SensorRecordState::kOpening);
  const int opened = OpenInto(*record, mode, WantedSensor(*record, mode, target), paths);
  if (mode == kSensorOpenInPlace) {
    // The holder keeps the record either way: recovering, or open, or lost.
    if (opened != kSensorResultOk) ClearSensorRecord(*record);
    if (!recovering) {
      SetSensorRecordState(*record, opened == kSensorResultOk ? SensorRecordState::kOpen : SensorRecordState::kLost);
    }
  } else if (opened != kSensorResultOk) {
    FreeSensorRecord(*record);
  } else {
    SetSensorRecordState(*record, SensorRecordState::kOpen);
  }
  if (opened == kSensorResultOk) *device = record;
  return opened;
}

int SensorOpenById(SensorDevice** device, const char* instance_id) {
  return SensorOpen(device, kSensorOpenById, instance_id);
}

int SensorOpenFirst(SensorDevice** device) { return SensorOpen(device, kSensorOpenFirst, nullptr); }

int SensorClose(SensorDevice* device) {
  SensorDevice* record = SensorRecordOf(device);
  if (record == nullptr) return kSensorResultBadDevice;
  // Only the holder's own open or lost record can be closed: not a free one,
  // nor one that an open or a recovery is working on.
  if (!ChangeSensorRecordState(*record, SensorRecordState::kOpen, SensorRecordState::kClosing) &&
      !ChangeSensorRecordState(*record, SensorRecordState::kLost, SensorRecordState::kClosing)) {
    return kSensorResultBadDevice;
  }
  FreeSensorRecord(*record);
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
