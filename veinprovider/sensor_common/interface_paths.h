// The device-interface side both sensor libraries share: listing the present
// interfaces of a driver's class (SetupAPI's enumeration into a text buffer
// of a fixed size), the two parts of an interface path the libraries read,
// and opening a path.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_manager.h"
#include "platform/guid.h"

namespace torven::veinprovider {

// The paths of the present interfaces of `interface_class` in index order,
// as they fit into a text buffer of `buffer_size` bytes (each path with its
// NUL, an empty text at the end): a path that does not fit into the space
// left is skipped, and so is one longer than `longest_path` characters.
// Empty without a system device manager.
std::vector<std::string> ListInterfacePaths(const platform::Guid& interface_class, std::size_t buffer_size,
                                            std::size_t longest_path);


// True when `path` is among `paths` (case-insensitively).
bool PathListed(const std::vector<std::string>& paths, std::string_view path);

// The device instance id of an interface path: the text between its second
// and third '#'; nothing when the path has none.
std::optional<std::string_view> InstanceIdOf(std::string_view path);

// True when the 17 characters after the path's 8-character prefix are
// SensorHardwareId (case-insensitively).
bool HasSensorHardwareId(std::string_view path);

// Opens an interface path for reading and writing; null when it cannot be.
std::unique_ptr<platform::devices::DeviceHandle> OpenSensorPath(const std::string& path);

}  // namespace torven::veinprovider
