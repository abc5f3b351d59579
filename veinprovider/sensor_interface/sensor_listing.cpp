/*
 * Lists the attached sensor interfaces and fills a caller's buffer with their device ids,
 * enumerating afresh on each call.
 */
#include "veinprovider/sensor_interface/sensor_listing.h"

#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_common/device_id_list.h"
#include "veinprovider/sensor_interface/sensor_interface.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {
namespace {

constexpr std::size_t kListBufferSize = 64 * 1024;

}  // namespace

std::vector<std::string> SensorListInterfaces() {
  return ListInterfacePaths(sensor::GUID_DEVINTERFACE_SENSOR_KMDF, kListBufferSize, kSensorPathMax);
}

// Shares its listing with SensorOpen and the recovery, so all three work from the same kind of
// path list.
int SensorEnumDevices(char* buffer, std::uint32_t size, std::uint32_t* count) {
  return FillDeviceIdList(SensorListInterfaces(), buffer, size, count);
}

}  // namespace torven::veinprovider
