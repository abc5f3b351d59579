/*
 * Lists, matches and opens device interface paths. Listing and opening each ask for the system
 * device manager anew and give an empty result without one, while the matching functions work on
 * the path text alone. Both comparisons ignore ASCII case.
 */
#include "veinprovider/sensor_common/interface_paths.h"

#include <algorithm>

#include "platform/text.h"
#include "sensor/sensor_device_interface.h"
#include "sensor/sensor_identity.h"

namespace torven::veinprovider {

std::vector<std::string> ListInterfacePaths(const platform::Guid& interface_class, std::size_t buffer_size,
                                            std::size_t longest_path) {
  const auto manager = platform::devices::SystemDeviceManager();
  if (!manager) return {};
  std::vector<std::string> listed;
  std::size_t used = 1;  // the empty text that ends the list
  for (std::string& path : manager->ListInterfaces(interface_class)) {
    const std::size_t needed = path.size() + 1;
    // A skipped path does not end the listing, so a shorter one after it can still fit. In a
    // 20-byte buffer, paths of 10, 12 and 7 characters leave the first and third: 1 + 11 + 8 = 20.
    if (path.size() > longest_path || used + needed > buffer_size) continue;
    used += needed;
    listed.push_back(std::move(path));
  }
  return listed;
}

bool PathListed(const std::vector<std::string>& paths, std::string_view path) {
  return std::ranges::any_of(paths, [&](const std::string& listed) { return platform::text::EqualsIgnoringAsciiCase(listed, path); });
}

std::optional<std::string_view> InstanceIdOf(std::string_view path) {
  const std::size_t first = path.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = path.find('#', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::size_t third = path.find('#', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  // "a#b#c#d" gives "c", and two adjacent '#' give an empty id rather than none. The result is a
  // view into `path`, so it must not outlive that text.
  return path.substr(second + 1, third - second - 1);
}

bool HasSensorHardwareId(std::string_view path) {
  // A path shorter than 25 characters cannot hold the id, and `substr` would throw if the prefix
  // alone ran past its end.
  if (path.size() < sensor::kInterfacePathPrefixLength + sensor::kHardwareIdLength) return false;
  return platform::text::EqualsIgnoringAsciiCase(path.substr(sensor::kInterfacePathPrefixLength, sensor::kHardwareIdLength),
                  sensor::SensorHardwareId);
}

std::unique_ptr<platform::devices::DeviceHandle> OpenSensorPath(const std::string& path) {
  const auto manager = platform::devices::SystemDeviceManager();
  if (!manager) return nullptr;
  auto opened = manager->Open(path);
  return opened ? std::move(*opened) : nullptr;
}

}  // namespace torven::veinprovider
