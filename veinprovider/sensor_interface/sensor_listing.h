// The device-interface side of the library: listing the present sensor
// interfaces (SetupAPI's enumeration of GUID_DEVINTERFACE_SENSOR_KMDF),
// reading the parts of an interface path the library uses, opening a path,
// and the device-id list of SensorEnumDevices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_manager.h"

namespace torven::veinprovider {

// The paths of the present sensor interfaces in index order, as they fit
// into a 64 KB text buffer (each path with its NUL, an empty text at the
// end): a path that does not fit into the space left is skipped, and so is
// one longer than a record keeps. Empty without a system device manager.
std::vector<std::string> SensorListInterfaces();

// True when `path` is among `paths` (case-insensitively).
bool PathListed(const std::vector<std::string>& paths, std::string_view path);

// The device instance id of an interface path: the text between its second
// and third '#'; nothing when the path has none.
std::optional<std::string_view> InstanceIdOf(std::string_view path);

// True when the 17 characters after the path's 8-character prefix are
// SensorHardwareId (case-insensitively).
bool HasSensorHardwareId(std::string_view path);

bool SameText(std::string_view a, std::string_view b);  // case-insensitive

// Opens an interface path for reading and writing; null when it cannot be.
std::unique_ptr<platform::devices::DeviceHandle> OpenSensorPath(const std::string& path);

}  // namespace torven::veinprovider
