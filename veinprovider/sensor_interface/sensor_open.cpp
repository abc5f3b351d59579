// Opening and closing sensors. An open lists the interfaces, claims a
// record, opens the first path whose device ids are the sensor's (in mode 1
// the one with the given instance id), resets the sensor, reads its info
// bytes and camera chip, and (but in mode 2) has the sensor prove a key of
// the key table. A failed open frees the record, wiping whatever session it
// had begun.
#include <cstring>
#include <optional>

#include "platform/text.h"
#include "sensor/sensor_device_interface.h"
#include "sensor/sensor_identity.h"
#include "veinprovider/sensor_interface/sensor_commands.h"
#include "veinprovider/sensor_interface/sensor_listing.h"
#include "veinprovider/sensor_interface/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

// Opens `path` into the record and reads its device ids. Nothing when they
// are another device's (its device is closed again and the search goes
// on); else the search's result: 1 for the sensor, 17 when the path would
// not open, 33 when the ids did not come.
std::optional<int> OpenPath(SensorDevice& record, const std::string& path) {
  auto device = OpenSensorPath(path);
  if (!device) return kSensorResultNoSensor;
  ClearSensorRecord(record);
  record.device = std::move(device);
  record.path = path;
  sensor::SensorDeviceIds ids{};
  std::array<std::uint8_t, sizeof ids> output{};
  const auto result = SensorDeviceRequest(record, sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, output);
  if (!platform::NtSuccess(result.status) || result.information != sizeof ids) return kSensorResultRequestFailed;
  std::memcpy(&ids, output.data(), sizeof ids);
  record.vendor_id = ids.idVendor;
  record.product_id = ids.idProduct;
  record.bcd_device = ids.bcdDevice;
  if (ids.idVendor == sensor::SensorVendorId && ids.idProduct == sensor::SensorProductId) return kSensorResultOk;
  record.device.reset();
  return std::nullopt;
}

// Finds and opens the sensor into the record: the first listed path (in
// mode 1: with the given instance id) whose device ids are the sensor's.
int FindSensor(SensorDevice& record, int mode, const char* instance_id, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (mode == kSensorOpenById) {
      if (instance_id == nullptr) return kSensorResultBadArgument;
      const std::optional<std::string_view> id = InstanceIdOf(path);
      if (!id || !platform::text::EqualsIgnoringAsciiCase(*id, instance_id)) continue;
    }
    if (const std::optional<int> opened = OpenPath(record, path)) return *opened;
  }
  return kSensorResultNoSensor;
}

}  // namespace

int SensorOpen(SensorDevice** device, int mode, const void* target) {
  if (device == nullptr) return kSensorResultBadArgument;
  *device = nullptr;
  if (mode < kSensorOpenFirst || mode > kSensorOpenInPlace) return kSensorResultBadArgument;
  const std::vector<std::string> paths = SensorListInterfaces();
  if (paths.empty()) return kSensorResultNoSensor;

  SensorDevice* record = nullptr;
  if (mode == kSensorOpenInPlace) {
    record = SensorRecordOf(static_cast<SensorDevice*>(const_cast<void*>(target)));
    if (record == nullptr) return kSensorResultBadArgument;
    record->flags |= kSensorInUse;
  } else {
    record = ClaimSensorRecord();
    if (record == nullptr) return kSensorResultNoRecord;
    record->led_memory = {};  // a fresh open does not inherit another sensor's LEDs
  }
  record->flags &= ~kSensorClosing;

  auto fail = [record](int result) {
    FreeSensorRecord(*record);
    return result;
  };
  const char* instance_id = mode == kSensorOpenById ? static_cast<const char*>(target) : nullptr;
  if (const int found = FindSensor(*record, mode, instance_id, paths); found != kSensorResultOk) return fail(found);
  if (const int reset = SensorReset(*record); reset != kSensorResultOk) return fail(reset);
  std::array<std::uint8_t, sensor::kInfoReplySize> info{};
  if (SensorSimpleCommand(*record, sensor::GET_INFO, {}, info) == kSensorResultOk) record->info = {info[0], info[1]};
  record->chip_id = SensorReadChipId(*record);
  if (mode != kSensorOpenUnauthenticated && SensorAuthenticateAnyKey(record->session, RecordSender(*record)) != 0) {
    return fail(kSensorResultNotGenuine);
  }
  *device = record;
  return kSensorResultOk;
}

int SensorOpenById(SensorDevice** device, const char* instance_id) {
  return SensorOpen(device, kSensorOpenById, instance_id);
}

int SensorClose(SensorDevice* device) {
  SensorDevice* record = SensorRecordOf(device);
  if (record == nullptr || (record->flags & kSensorInUse) == 0) return kSensorResultBadDevice;
  // A record whose sensor was lost in a recovery has no device left to
  // close; it is freed all the same, or it would stay in use for good.
  FreeSensorRecord(*record);
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
