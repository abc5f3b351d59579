/*
 * Installs, refreshes or removes the registry entry of a BSP or BFP. Both kinds run through one
 * template, Install, which checks the caller's pointers, takes the mutex for that kind and then
 * calls Apply to change the registry. Overloads chosen by schema type supply the UUID, the format
 * list and the values to write. Once the error record is known to be writable, failures go through
 * Fail, which fills the record and returns the same code.
 */
#include "bioframework/nvbioapi/install_utility.h"

#include <cstring>
#include <string>

#include "bioapi/uuid_text.h"
#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/component_registry.h"

namespace torven::bioframework {
namespace {

// A schema's text field, up to its first NUL (or the field's end).
std::string FieldText(const char (&field)[BioAPI_STRING_SIZE]) {
  // A field filled to its last byte has no terminator, so the search is bounded by the field's
  // size.
  return std::string(field, strnlen(field, sizeof field));
}

const char* PathText(const std::uint8_t* path) { return reinterpret_cast<const char*>(path); }

// Writes "<prefix>_FormatOwner%d" and "_FormatType%d" for i from 1.
bool WriteFormats(CBioAPIRegistry& key, const char* prefix, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* formats,
                  std::uint32_t count) {
  // The numbers in the value names start at 1 while the array starts at 0: with a count of 2,
  // formats[0] becomes "_FormatOwner1" and "_FormatType1", and formats[1] gets the names ending in
  // 2. A count of 0 writes nothing and succeeds.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    if (!key.SetDWORD((std::string(prefix) + "_FormatOwner" + number).c_str(), formats[i].FormatOwner) ||
        !key.SetDWORD((std::string(prefix) + "_FormatType" + number).c_str(), formats[i].FormatType)) {
      return false;
    }
  }
  return true;
}

// The values in the order installers write them; stops at the first failure.
bool WriteValues(CBioAPIRegistry& key, const BioAPI_BSP_SCHEMA& schema) {
  // The && chain fixes the order and ends at the first value that cannot be written. The casts to
  // uint32_t keep the bit pattern, so a timeout of -1 is stored as 0xFFFFFFFF. The format list
  // comes last, after the count that tells how many pairs belong to it.
  return key.SetBinary("BSPUuid", schema.BSPUuid, sizeof schema.BSPUuid) &&
         key.SetString("BSPDescription", FieldText(schema.BSPDescription).c_str()) &&
         key.SetString("Path", PathText(schema.Path)) && key.SetDWORD("SpecVersion", schema.SpecVersion) &&
         key.SetString("ProductVersion", FieldText(schema.ProductVersion).c_str()) &&
         key.SetString("Vendor", FieldText(schema.Vendor).c_str()) &&
         key.SetDWORD("NumSupportedFormats", schema.NumSupportedFormats) &&
         key.SetDWORD("FactorsMask", schema.FactorsMask) && key.SetDWORD("Operations", schema.Operations) &&
         key.SetDWORD("Options", schema.Options) &&
         key.SetDWORD("PayloadPolicy", static_cast<std::uint32_t>(schema.PayloadPolicy)) &&
         key.SetDWORD("MaxPayloadSize", schema.MaxPayloadSize) &&
         key.SetDWORD("DefaultVerifyTimeout", static_cast<std::uint32_t>(schema.DefaultVerifyTimeout)) &&
         key.SetDWORD("DefaultIdentifyTimeout", static_cast<std::uint32_t>(schema.DefaultIdentifyTimeout)) &&
         key.SetDWORD("DefaultCaptureTimeout", static_cast<std::uint32_t>(schema.DefaultCaptureTimeout)) &&
         key.SetDWORD("DefaultEnrollTimeout", static_cast<std::uint32_t>(schema.DefaultEnrollTimeout)) &&
         key.SetDWORD("DefaultCalibrateTimeout", static_cast<std::uint32_t>(schema.DefaultCalibrateTimeout)) &&
         key.SetDWORD("MaxBSPDbSize", schema.MaxBSPDbSize) && key.SetDWORD("MaxIdentify", schema.MaxIdentify) &&
         WriteFormats(key, "BSPSupportedFormats", schema.BSPSupportedFormats, schema.NumSupportedFormats);
}

bool WriteValues(CBioAPIRegistry& key, const BioAPI_BFP_SCHEMA& schema) {
  // Length counts only when there is data: with a null Data pointer the property is stored with
  // length 0, whatever Length says. HasReadableParts applies the same rule when it checks the
  // property.
  const std::uint32_t property_length = schema.BFPProperty.Data != nullptr ? schema.BFPProperty.Length : 0;
  return key.SetBinary("BFPUuid", schema.BFPUuid, sizeof schema.BFPUuid) &&
         key.SetDWORD("BFPCategory", schema.BFPCategory) &&
         key.SetString("BFPDescription", FieldText(schema.BFPDescription).c_str()) &&
         key.SetString("Path", PathText(schema.Path)) && key.SetDWORD("SpecVersion", schema.SpecVersion) &&
         key.SetString("ProductVersion", FieldText(schema.ProductVersion).c_str()) &&
         key.SetString("Vendor", FieldText(schema.Vendor).c_str()) &&
         key.SetDWORD("NumSupportedFormats", schema.NumSupportedFormats) &&
         key.SetDWORD("FactorsMask", schema.FactorsMask) &&
         key.SetBinary("BFPPropertyID", schema.BFPPropertyID, sizeof schema.BFPPropertyID) &&
         key.SetBinary("BFPProperty", schema.BFPProperty.Data, property_length) &&
         WriteFormats(key, "BFPSupportedFormats", schema.BFPSupportedFormats, schema.NumSupportedFormats);
}

// These overloads hide the different member names of the two schemas, so that the templates below
// can be written once.
const BioAPI_UUID& UuidOf(const BioAPI_BSP_SCHEMA& schema) { return schema.BSPUuid; }
const BioAPI_UUID& UuidOf(const BioAPI_BFP_SCHEMA& schema) { return schema.BFPUuid; }
const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* FormatsOf(const BioAPI_BSP_SCHEMA& schema) {
  return schema.BSPSupportedFormats;
}
const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* FormatsOf(const BioAPI_BFP_SCHEMA& schema) {
  return schema.BFPSupportedFormats;
}

// A null Path, a format list that cannot be read (or is longer than we
// store), or a BFP property that cannot be read.
bool HasReadableParts(const BioAPI_BSP_SCHEMA& schema) {
  // The order matters: the count is limited before it is multiplied and used as a length, so an
  // absurd count is refused without probing the memory behind it. These checks apply to all
  // actions, so even an uninstall needs a Path and a readable format list.
  return schema.Path != nullptr && schema.NumSupportedFormats <= kMaxSupportedFormats &&
         IsReadable(FormatsOf(schema), schema.NumSupportedFormats * sizeof(BioAPI_BIR_BIOMETRIC_DATA_FORMAT)) ==
             BioAPI_OK;
}
bool HasReadableParts(const BioAPI_BFP_SCHEMA& schema) {
  return schema.Path != nullptr && schema.NumSupportedFormats <= kMaxSupportedFormats &&
         IsReadable(FormatsOf(schema), schema.NumSupportedFormats * sizeof(BioAPI_BIR_BIOMETRIC_DATA_FORMAT)) ==
             BioAPI_OK &&
         IsReadable(schema.BFPProperty.Data, schema.BFPProperty.Data != nullptr ? schema.BFPProperty.Length : 0) ==
             BioAPI_OK;
}

// Records the code and the last error's text for the caller. Returning the code lets each failing
// step end with a single return statement.
BioAPI_RETURN Fail(BioAPI_INSTALL_ERROR& error, BioAPI_RETURN code) {
  char text[8];
  FormatLastErrorText(text);
  error.ErrorCode = code;
  std::memcpy(error.ErrorString, text, sizeof text);
  return code;
}

// Must run with the kind's registry mutex held, which Install sees to. Failed registry steps are
// reported as BioAPIERR_INTERNAL_ERROR; an unknown action gives BioAPIERR_INVALID_DATA and leaves
// the registry untouched.
template <class Schema>
BioAPI_RETURN Apply(BioAPI_INSTALL_ACTION action, const Schema& schema, const char* kind_key) {
  CBioAPIRegistry key;
  switch (action) {
    case BioAPI_INSTALL_ACTION_INSTALL:
      if (!key.SetKeyPath(ComponentKeyPath(kind_key, UuidOf(schema)).c_str(), kBioApiBaseKey) || !key.CreateKey()) {
        return BioAPIERR_INTERNAL_ERROR;
      }
      return WriteValues(key, schema) ? BioAPI_OK : BioAPIERR_INTERNAL_ERROR;
    // Differs from installing in one step: the key is opened, not created, so refreshing a
    // component that has no key fails instead of adding it.
    case BioAPI_INSTALL_ACTION_REFRESH:
      if (!key.SetKeyPath(ComponentKeyPath(kind_key, UuidOf(schema)).c_str(), kBioApiBaseKey) ||
          !key.OpenKey(kKeyAllAccess)) {
        return BioAPIERR_INTERNAL_ERROR;
      }
      return WriteValues(key, schema) ? BioAPI_OK : BioAPIERR_INTERNAL_ERROR;
    case BioAPI_INSTALL_ACTION_UNINSTALL:
      // The key opened here is the parent of all components of the kind, because the component's
      // own key is removed as a subkey, by its UUID in text form.
      if (!key.SetKeyPath(kind_key, kBioApiBaseKey) || !key.OpenKey(kKeyAllAccess) ||
          !key.DeleteSubKey(bioapi::UuidToText(UuidOf(schema)).c_str())) {
        return BioAPIERR_INTERNAL_ERROR;
      }
      return BioAPI_OK;
    default:
      return BioAPIERR_INVALID_DATA;
  }
}

template <class Schema>
BioAPI_RETURN Install(BioAPI_INSTALL_ACTION action, BioAPI_INSTALL_ERROR* error, const Schema* schema,
                      BioAPI_RETURN unreadable_schema, const char* mutex_name, const char* kind_key) {
  // Without a writable error record there is nowhere to put details, so this is the one failure
  // that does not go through Fail.
  if (IsWritable(error, sizeof *error) != BioAPI_OK) return BioAPIERR_INVALID_POINTER;
  // The record starts out as "no error" with an empty text, which is what the caller finds after a
  // success.
  error->ErrorCode = BioAPI_OK;
  error->ErrorString[0] = '\0';
  // The schema itself must be readable before HasReadableParts may follow the pointers inside it.
  if (IsReadable(schema, sizeof *schema) != BioAPI_OK) return Fail(*error, unreadable_schema);
  if (!HasReadableParts(*schema)) return Fail(*error, BioAPIERR_INVALID_INPUT_POINTER);
  // Declared at function scope so that it lives until Install returns, past Apply and any call of
  // Fail. The pointer checks come first, so a bad schema is refused without waiting for other
  // installers.
  RegistryMutexHold mutex;
  if (const BioAPI_RETURN result = mutex.Take(mutex_name); result != BioAPI_OK) return Fail(*error, result);
  const BioAPI_RETURN result = Apply(action, *schema, kind_key);
  return result == BioAPI_OK ? BioAPI_OK : Fail(*error, result);
}

}  // namespace

// The two kinds use separate mutexes and separate keys. They also differ in the code for an
// unreadable schema: BioAPIERR_INVALID_INPUT_POINTER here, BioAPIERR_INVALID_POINTER for a BFP.
BioAPI_RETURN InstallBsp(BioAPI_INSTALL_ACTION action, BioAPI_INSTALL_ERROR* error, const BioAPI_BSP_SCHEMA* schema) {
  return Install(action, error, schema, BioAPIERR_INVALID_INPUT_POINTER, kBspMutexName, kBspKey);
}

BioAPI_RETURN InstallBfp(BioAPI_INSTALL_ACTION action, BioAPI_INSTALL_ERROR* error, const BioAPI_BFP_SCHEMA* schema) {
  return Install(action, error, schema, BioAPIERR_INVALID_POINTER, kBfpMutexName, kBfpKey);
}

}  // namespace torven::bioframework
