// The device-id list of SensorEnumDevices: a caller buffer holding a pointer
// to each sensor's instance-id text from its start upwards and the
// NUL-terminated texts from its end downwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torven::veinprovider {

// SensorEnumDevices over the listed `paths`: fills `buffer` (`size` bytes;
// null counts as 0 bytes) with the instance ids of those paths that carry
// the sensor's hardware id and an instance id, in order; `*count` gets the
// number stored. 1; 26 without `count`; 17 when no path was listed; 34 when
// the next text and its pointer no longer fit (with the count so far).
int FillDeviceIdList(const std::vector<std::string>& paths, char* buffer, std::uint32_t size, std::uint32_t* count);

}  // namespace torven::veinprovider
