#include "veinprovider/sensor_interface/sensor_listing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sensor/sensor_device_interface.h"
#include "sensor/sensor_identity.h"
#include "veinprovider/sensor_interface/sensor_interface.h"
#include "veinprovider/sensor_interface/sensor_record.h"

namespace torven::veinprovider {
namespace {

constexpr std::size_t kListBufferSize = 64 * 1024;

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::vector<std::string> SensorListInterfaces() {
  const auto manager = platform::devices::SystemDeviceManager();
  if (!manager) return {};
  std::vector<std::string> listed;
  std::size_t used = 1;  // the empty text that ends the list
  for (std::string& path : manager->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF)) {
    const std::size_t needed = path.size() + 1;
    if (path.size() > kSensorPathMax || used + needed > kListBufferSize) continue;
    used += needed;
    listed.push_back(std::move(path));
  }
  return listed;
}

bool PathListed(const std::vector<std::string>& paths, std::string_view path) {
  return std::ranges::any_of(paths, [&](const std::string& listed) { return SameText(listed, path); });
}

std::optional<std::string_view> InstanceIdOf(std::string_view path) {
  const std::size_t first = path.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = path.find('#', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::size_t third = path.find('#', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  return path.substr(second + 1, third - second - 1);
}

bool HasSensorHardwareId(std::string_view path) {
  if (path.size() < sensor::kInterfacePathPrefixLength + sensor::kHardwareIdLength) return false;
  return SameText(path.substr(sensor::kInterfacePathPrefixLength, sensor::kHardwareIdLength),
                  sensor::SensorHardwareId);
}

std::unique_ptr<platform::devices::DeviceHandle> OpenSensorPath(const std::string& path) {
  const auto manager = platform::devices::SystemDeviceManager();
  if (!manager) return nullptr;
  auto opened = manager->Open(path);
  return opened ? std::move(*opened) : nullptr;
}

int SensorEnumDevices(char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count == nullptr) return kSensorResultBadArgument;
  *count = 0;
  const std::vector<std::string> paths = SensorListInterfaces();
  if (paths.empty()) return kSensorResultNoSensor;
  if (buffer == nullptr) size = 0;
  std::size_t pointers_end = 0;  // bytes of stored pointers
  std::size_t texts_start = size;
  for (const std::string& path : paths) {
    if (!HasSensorHardwareId(path)) continue;
    const std::optional<std::string_view> id = InstanceIdOf(path);
    if (!id) continue;
    const std::size_t needed = id->size() + 1;
    if (texts_start < pointers_end + sizeof(char*) || texts_start - pointers_end - sizeof(char*) < needed) {
      return kSensorResultBufferFull;
    }
    texts_start -= needed;
    char* text = buffer + texts_start;
    std::memcpy(text, id->data(), id->size());
    text[id->size()] = '\0';
    std::memcpy(buffer + pointers_end, &text, sizeof text);  // the buffer need not be aligned for pointers
    pointers_end += sizeof text;
    ++*count;
  }
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
