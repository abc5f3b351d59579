/*
 * Packs the ids in one pass over the paths: pointers grow up from the start, texts grow down from
 * the end, and the gap between `pointers_end` and `texts_start` is the space still free.
 */
#include "veinprovider/sensor_common/device_id_list.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_common/interface_paths.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

int FillDeviceIdList(const std::vector<std::string>& paths, char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count == nullptr) return kSensorResultBadArgument;
  *count = 0;
  if (paths.empty()) return kSensorResultNoSensor;
  // With no room at all, the first matching path ends in kSensorResultBufferFull before anything
  // is written through the null pointer.
  if (buffer == nullptr) size = 0;
  std::size_t pointers_end = 0;  // bytes of stored pointers
  std::size_t texts_start = size;
  for (const std::string& path : paths) {
    if (!HasSensorHardwareId(path)) continue;
    const std::optional<std::string_view> id = InstanceIdOf(path);
    if (!id) continue;
    const std::size_t needed = id->size() + 1;
    // The first test keeps the unsigned subtraction in the second from wrapping. With 8-byte
    // pointers and a 40-byte buffer, a 19-character id takes 20 + 8 bytes, which leaves room for a
    // next text of at most 4 bytes, NUL included.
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
