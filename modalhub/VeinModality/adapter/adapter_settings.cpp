/*
 * Reads the adapter's settings from the registry and keeps none of them between calls. A missing
 * or malformed value is not reported as an error; each reader falls back to its default: buzzer
 * on, the built-in BSP UUID, capture-image mode off.
 */
#include "modalhub/VeinModality/adapter/adapter_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/evaluation/evaluation_code.h"
#include "common/settings/reg_key_ex.h"
#include "common/settings/setting.h"
#include "platform/registry.h"

namespace torven::vein {
namespace {

// Widens byte by byte, which is right only for ASCII; the path passed in is fixed text and hex
// digits.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

bool ReadBeepOn() {
  uint32_t beep = 1;
  return MHub::Setting().GetDWORDValue(u"BEEP", beep) != platform::kSuccess || beep != 0;
}

void ReadBspUuid(BioAPI_UUID& uuid) {
  CRegKeyEx key;
  BioAPI_UUID read{};
  platform::registry::ValueType type = platform::registry::kRegNone;
  uint32_t size = sizeof(read);
  // The chain stops at the first failure, so an unopened key is not queried. The value goes into a
  // local first, so a wrong type or size does not reach uuid.
  const bool valid = key.Open(platform::registry::Hive::kLocalMachine, MHub::Setting().GetKeyPath()) ==
                         platform::kSuccess &&
                     key.QueryValue(u"BSP_UUID", &type, read, &size) == platform::kSuccess &&
                     type == platform::registry::kRegBinary && size == sizeof(read);
  std::memcpy(uuid, valid ? read : kVeinBspX64Uuid, sizeof(BioAPI_UUID));
}

bool ReadCaptureImageMode(const BioAPI_UUID& b) {
  char path[128];
  // The path takes 73 characters plus the terminator. Bytes print in stored order, so a UUID
  // starting 01 02 03 04 names the key "{01020304-".
  std::snprintf(path, sizeof(path),
                "%s\\{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}\\Custom",
                "Software\\NORTAVI\\BioAPI\\BSP", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                b[10], b[11], b[12], b[13], b[14], b[15]);
  CRegKeyEx key;
  platform::registry::ValueType type = platform::registry::kRegNone;
  uint32_t mode = 0;
  uint32_t size = sizeof(mode);
  return key.Open(platform::registry::Hive::kLocalMachine, Widen(path)) == platform::kSuccess &&
         key.QueryValue(u"CaptureImage", &type, reinterpret_cast<uint8_t*>(&mode), &size) == platform::kSuccess &&
         type == platform::registry::kRegDword && size == sizeof(mode) && mode == 1;
}

}  // namespace torven::vein
