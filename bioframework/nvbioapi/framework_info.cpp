/*
 * Fills the framework's own schema from constants built into the library. The text fields are
 * copied into the schema itself, while the path goes into a separate block of framework memory
 * that the caller must free.
 */
#include "bioframework/nvbioapi/framework_info.h"

#include <cstring>

#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/framework_memory.h"

namespace torven::bioframework {
namespace {

constexpr BioAPI_UUID kFrameworkUuid = {0x7f, 0xb0, 0x38, 0x72, 0x4a, 0x74, 0x4c, 0x3f,
                                        0x9d, 0x3b, 0x60, 0x7e, 0x44, 0x06, 0x6e, 0xfc};
constexpr char kDescription[] = "Nortavi BioAPI Framework";
constexpr char kPath[] = "NvBioAPI.dll";
constexpr char kProductVersion[] = "01-00";
constexpr char kVendor[] = "Nortavi, Ltd.";

// strncpy fills the rest of the field with zeros when the text is short but adds no terminator
// when it is too long, so the last byte is set separately.
void SetField(char (&field)[BioAPI_STRING_SIZE], const char* text) {
  std::strncpy(field, text, sizeof field);
  field[sizeof field - 1] = '\0';
}

}  // namespace

BioAPI_RETURN GetFrameworkInfo(BioAPI_FRAMEWORK_SCHEMA* schema) {
  if (IsWritable(schema, sizeof *schema) != BioAPI_OK) return BioAPIERR_INVALID_OUTPUT_POINTER;
  std::memcpy(schema->FrameworkUuid, kFrameworkUuid, sizeof kFrameworkUuid);
  SetField(schema->FwDescription, kDescription);
  // sizeof counts the terminator: the 12 characters of the name make a block of 13 bytes.
  schema->Path = static_cast<std::uint8_t*>(CopyToFrameworkBlock(kPath, sizeof kPath));
  if (schema->Path == nullptr) return BioAPIERR_MEMORY_ERROR;
  schema->SpecVersion = BioAPI_VERSION_2_0;
  SetField(schema->ProductVersion, kProductVersion);
  SetField(schema->Vendor, kVendor);
  std::memset(schema->FwPropertyId, 0, sizeof schema->FwPropertyId);
  schema->FwProperty = BioAPI_DATA{};
  return BioAPI_OK;
}

}  // namespace torven::bioframework
