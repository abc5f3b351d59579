/*
 * Turns registered component keys into BioAPI schemas in framework memory, and looks up the path
 * of a single provider. EnumerateBsps and EnumerateBfps pass through EnumerateChecked, which tests
 * state and pointers, to Enumerate, which holds the kind's mutex while it fills a zeroed array
 * through ReadListedKey. The Schema type picks the ReadSchema and FreeBlocks overloads. A schema
 * whose reading failed owns no blocks, so on an error Enumerate frees just the entries it has
 * counted as read.
 */
#include "bioframework/nvbioapi/component_registry.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "bioapi/uuid_text.h"
#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/framework_memory.h"
#include "bioframework/nvbioapi/framework_state.h"
#include "platform/last_error.h"
#include "platform/wait.h"

namespace torven::bioframework {
namespace {

// Subkey names are read into a buffer of this size; a longer name (40
// characters or more) fails the enumeration.
constexpr std::uint32_t kSubkeyNameBuffer = 40;

// A text as long as the field or longer is cut to leave room for the terminator. The rest of the
// field is zeroed, so it ends in a zero whatever it held before.
void CopyStringField(char (&field)[BioAPI_STRING_SIZE], const std::string& text) {
  const std::size_t length = std::min(text.size(), sizeof field - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, sizeof field - length);
}

// The terminator is copied too, so an empty text still gives a one-byte block: on success the path
// is never null.
BioAPI_RETURN ReadPathBlock(CBioAPIRegistry& key, std::uint8_t*& path) {
  const std::string text = key.GetString("Path", nullptr);
  path = static_cast<std::uint8_t*>(CopyToFrameworkBlock(text.c_str(), text.size() + 1));
  return path != nullptr ? BioAPI_OK : BioAPIERR_MEMORY_ERROR;
}

// NumSupportedFormats and the "<prefix>_FormatOwner%d" / "_FormatType%d" pairs.
BioAPI_RETURN ReadFormats(CBioAPIRegistry& key, const char* prefix, std::uint32_t& count,
                          BioAPI_BIR_BIOMETRIC_DATA_FORMAT*& formats) {
  // The count is stored before it is checked, so after a failure it can be nonzero beside a null
  // list. Both ReadSchema overloads clear the whole schema in that case.
  count = key.GetDWORD("NumSupportedFormats", 0);
  formats = nullptr;
  if (count > kMaxSupportedFormats) return BioAPIERR_INTERNAL_ERROR;
  if (count == 0) return BioAPI_OK;
  formats = static_cast<BioAPI_BIR_BIOMETRIC_DATA_FORMAT*>(AllocateFrameworkBlock(count * sizeof *formats));
  if (formats == nullptr) return BioAPIERR_MEMORY_ERROR;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Value names count from 1: formats[0] comes from "BSPSupportedFormats_FormatOwner1" and
    // "BSPSupportedFormats_FormatType1". A missing value reads as 0, and a larger one keeps its
    // low 16 bits, so 0x10001 becomes 1.
    const std::string number = std::to_string(i + 1);
    const std::string owner = std::string(prefix) + "_FormatOwner" + number;
    const std::string type = std::string(prefix) + "_FormatType" + number;
    formats[i].FormatOwner = static_cast<std::uint16_t>(key.GetDWORD(owner.c_str(), 0));
    formats[i].FormatType = static_cast<std::uint16_t>(key.GetDWORD(type.c_str(), 0));
  }
  return BioAPI_OK;
}

BioAPI_RETURN OpenComponentKey(CBioAPIRegistry& key, const std::string& path) {
  // The two calls depend on this order, the path before the open. Every failure becomes the same
  // code; ReadListedKey tells a removed key apart by the Win32 error the open leaves behind.
  if (!key.SetKeyPath(path.c_str(), kBioApiBaseKey) || !key.OpenKey(kKeyRead)) return BioAPIERR_INTERNAL_ERROR;
  return BioAPI_OK;
}

// Whether a component key went away while it was read: another program may
// rewrite registrations without the framework's mutex. An entry read from a
// vanished key would hand out zeros for the values it could not read.
bool Vanished(CBioAPIRegistry& key) {
  // Windows keeps a handle to a deleted key open but fails queries made through it, so a failing
  // query is the sign. The size itself is not used.
  std::uint32_t largest = 0;
  return !key.GetMaxValueSize(&largest);
}

// Frees the blocks but leaves the pointers as they were, so the caller must clear the schema or
// free the array holding it right afterwards.
void FreeBlocks(BioAPI_BSP_SCHEMA& schema) {
  (void)FreeFrameworkBlock(schema.Path);
  (void)FreeFrameworkBlock(schema.BSPSupportedFormats);
}

void FreeBlocks(BioAPI_BFP_SCHEMA& schema) {
  (void)FreeFrameworkBlock(schema.Path);
  (void)FreeFrameworkBlock(schema.BFPSupportedFormats);
  (void)FreeFrameworkBlock(schema.BFPProperty.Data);
}

// Expects a zeroed schema, since binary values that cannot be read leave their fields untouched. A
// failed path read returns at once because nothing has been allocated yet; a failed format read
// must first give the path block back.
BioAPI_RETURN ReadSchema(CBioAPIRegistry& key, BioAPI_BSP_SCHEMA& schema) {
  std::uint32_t size = sizeof schema.BSPUuid;
  (void)key.GetBinary("BSPUuid", schema.BSPUuid, &size);
  CopyStringField(schema.BSPDescription, key.GetString("BSPDescription", nullptr));
  if (const BioAPI_RETURN result = ReadPathBlock(key, schema.Path); result != BioAPI_OK) return result;
  schema.SpecVersion = static_cast<BioAPI_VERSION>(key.GetDWORD("SpecVersion", 0));
  CopyStringField(schema.ProductVersion, key.GetString("ProductVersion", nullptr));
  CopyStringField(schema.Vendor, key.GetString("Vendor", nullptr));
  if (const BioAPI_RETURN result =
          ReadFormats(key, "BSPSupportedFormats", schema.NumSupportedFormats, schema.BSPSupportedFormats);
      result != BioAPI_OK) {
    FreeBlocks(schema);
    schema = BioAPI_BSP_SCHEMA{};
    return result;
  }
  schema.FactorsMask = key.GetDWORD("FactorsMask", 0);
  schema.Operations = key.GetDWORD("Operations", 0);
  schema.Options = key.GetDWORD("Options", 0);
  // The registry stores unsigned 32-bit values; the casts restore the sign, so a stored 0xFFFFFFFF
  // becomes -1. The same holds for the timeouts below.
  schema.PayloadPolicy = static_cast<std::int32_t>(key.GetDWORD("PayloadPolicy", 0));
  schema.MaxPayloadSize = key.GetDWORD("MaxPayloadSize", 0);
  schema.DefaultVerifyTimeout = static_cast<std::int32_t>(key.GetDWORD("DefaultVerifyTimeout", 0));
  schema.DefaultIdentifyTimeout = static_cast<std::int32_t>(key.GetDWORD("DefaultIdentifyTimeout", 0));
  schema.DefaultCaptureTimeout = static_cast<std::int32_t>(key.GetDWORD("DefaultCaptureTimeout", 0));
  schema.DefaultEnrollTimeout = static_cast<std::int32_t>(key.GetDWORD("DefaultEnrollTimeout", 0));
  schema.DefaultCalibrateTimeout = static_cast<std::int32_t>(key.GetDWORD("DefaultCalibrateTimeout", 0));
  schema.MaxBSPDbSize = key.GetDWORD("MaxBSPDbSize", 0);
  schema.MaxIdentify = key.GetDWORD("MaxIdentify", 0);
  return BioAPI_OK;
}

// Reads into a scratch buffer first because the value's length is known only after the read; the
// framework block is then made to that length. An empty value succeeds with null data and length
// 0.
BioAPI_RETURN ReadProperty(CBioAPIRegistry& key, std::uint32_t largest, BioAPI_DATA& property) {
  property = BioAPI_DATA{};
  std::vector<std::uint8_t> scratch;
  try {
    // The extra byte keeps the buffer from being empty when the largest size is 0.
    scratch.resize(static_cast<std::size_t>(largest) + 1);
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  std::uint32_t size = static_cast<std::uint32_t>(scratch.size());
  (void)key.GetBinary("BFPProperty", scratch.data(), &size);
  if (size == 0) return BioAPI_OK;
  property.Data = CopyToFrameworkBlock(scratch.data(), size);
  if (property.Data == nullptr) return BioAPIERR_MEMORY_ERROR;
  property.Length = size;
  return BioAPI_OK;
}

// The schema must arrive zeroed: when the formats fail, ReadProperty has not run, and FreeBlocks
// still looks at BFPProperty.Data.
BioAPI_RETURN ReadSchema(CBioAPIRegistry& key, BioAPI_BFP_SCHEMA& schema) {
  std::uint32_t largest = 0;
  // Asked for before anything is allocated, so a failure here can return without cleanup.
  if (!key.GetMaxValueSize(&largest)) return BioAPIERR_INTERNAL_ERROR;
  std::uint32_t size = sizeof schema.BFPUuid;
  (void)key.GetBinary("BFPUuid", schema.BFPUuid, &size);
  schema.BFPCategory = key.GetDWORD("BFPCategory", 0);
  CopyStringField(schema.BFPDescription, key.GetString("BFPDescription", nullptr));
  if (const BioAPI_RETURN result = ReadPathBlock(key, schema.Path); result != BioAPI_OK) return result;
  schema.SpecVersion = static_cast<BioAPI_VERSION>(key.GetDWORD("SpecVersion", 0));
  CopyStringField(schema.ProductVersion, key.GetString("ProductVersion", nullptr));
  CopyStringField(schema.Vendor, key.GetString("Vendor", nullptr));
  BioAPI_RETURN result =
      ReadFormats(key, "BFPSupportedFormats", schema.NumSupportedFormats, schema.BFPSupportedFormats);
  if (result == BioAPI_OK) {
    schema.FactorsMask = key.GetDWORD("FactorsMask", 0);
    // GetBinary takes the buffer size in and hands the value's size back through the same
    // variable, so it is set afresh for each binary value.
    size = sizeof schema.BFPPropertyID;
    (void)key.GetBinary("BFPPropertyID", schema.BFPPropertyID, &size);
    result = ReadProperty(key, largest, schema.BFPProperty);
  }
  if (result != BioAPI_OK) {
    FreeBlocks(schema);
    schema = BioAPI_BFP_SCHEMA{};
  }
  return result;
}

// Tells Enumerate how to go on after a successful call: kRead moves to the next index, kGone tries
// the same index again, kEnd stops. When the call returns an error, the outcome is not looked at.
enum class Listed { kRead, kGone, kEnd };

// Reads the schema of subkey `index` of the list. kGone when the key was
// removed since it was listed (another program may rewrite registrations
// without the framework's mutex): an entry read from it would hold zeros for
// the values it could not read, and the next key now has its index.
template <class Schema>
BioAPI_RETURN ReadListedKey(CBioAPIRegistry& list, const char* kind_key, std::uint32_t index, Schema& schema,
                            Listed& outcome) {
  char name[kSubkeyNameBuffer] = {};
  std::uint32_t length = sizeof name;
  // An index past the last subkey is not a failure: the call succeeds with length 0, which is
  // reported as kEnd.
  if (!list.EnumSubKey(index, name, &length)) return BioAPIERR_INTERNAL_ERROR;
  outcome = Listed::kEnd;
  if (length == 0) return BioAPI_OK;
  CBioAPIRegistry key;
  // Set before the open, so the return for a key that was not found already carries it.
  outcome = Listed::kGone;
  if (const BioAPI_RETURN result = OpenComponentKey(key, std::string(kind_key) + "\\" + std::string(name, length));
      result != BioAPI_OK) {
    // Only a missing key is passed over; any other open failure ends the whole enumeration. The
    // error is the thread's last one, so a call added between the open and this test could
    // overwrite it.
    return platform::LastWin32Error() == platform::kErrorFileNotFound ? BioAPI_OK : result;
  }
  if (const BioAPI_RETURN result = ReadSchema(key, schema); result != BioAPI_OK) return result;
  // Checked after the last value is read, because the key may go away at any point during the
  // reading.
  if (Vanished(key)) {
    FreeBlocks(schema);
    // Enumerate reads the next key into this same slot, and ReadSchema needs it zeroed.
    std::memset(static_cast<void*>(&schema), 0, sizeof schema);
    return BioAPI_OK;
  }
  outcome = Listed::kRead;
  return BioAPI_OK;
}

template <class Schema>
BioAPI_RETURN Enumerate(const char* mutex_name, const char* kind_key, Schema** array, std::uint32_t* count) {
  // Declared before the registry key object, so the key is destroyed first and the mutex is let go
  // last.
  RegistryMutexHold mutex;
  if (const BioAPI_RETURN result = mutex.Take(mutex_name); result != BioAPI_OK) return result;
  CBioAPIRegistry list;
  std::uint32_t registered = 0;
  if (!list.SetKeyPath(kind_key, kBioApiBaseKey) || !list.OpenKey(kKeyRead) || !list.GetSubKeyCount(&registered)) {
    return BioAPIERR_INTERNAL_ERROR;
  }
  // No registrations is a success with a null array and count 0. A kind key that cannot be opened
  // is an error.
  if (registered == 0) return BioAPI_OK;
  const std::size_t bytes = static_cast<std::size_t>(registered) * sizeof(Schema);
  auto* schemas = static_cast<Schema*>(AllocateFrameworkBlock(bytes));
  if (schemas == nullptr) return BioAPIERR_MEMORY_ERROR;
  // Zeroed so that missing values read as 0 and FreeBlocks finds no stray pointers.
  std::memset(static_cast<void*>(schemas), 0, bytes);
  std::uint32_t read = 0;
  BioAPI_RETURN result = BioAPI_OK;
  // Each key gone shortens the list, so at most `registered` rounds are not reads.
  for (std::uint32_t round = 0; read < registered && round < 2 * registered; ++round) {
    Listed outcome = Listed::kEnd;
    result = ReadListedKey(list, kind_key, read, schemas[read], outcome);
    if (result != BioAPI_OK || outcome == Listed::kEnd) break;  // at the end: hand out what was read
    if (outcome == Listed::kRead) ++read;
  }
  // An error drops the entries already read, so callers get a whole list or none. Nothing read
  // without an error returns success, still with the null array set by EnumerateChecked.
  if (result != BioAPI_OK || read == 0) {
    for (std::uint32_t i = 0; i < read; ++i) FreeBlocks(schemas[i]);
    (void)FreeFrameworkBlock(schemas);
    return result;
  }
  *array = schemas;
  *count = read;
  return BioAPI_OK;
}

template <class Schema>
BioAPI_RETURN EnumerateChecked(const char* mutex_name, const char* kind_key, Schema** array, std::uint32_t* count) {
  if (const BioAPI_RETURN result = Framework().life.CheckInitialized(); result != BioAPI_OK) return result;
  // Both pointers are tested before either is written, so a call refused here or above leaves the
  // caller's variables untouched. After that they are cleared, which covers every early return of
  // Enumerate.
  if (IsWritable(array, sizeof *array) != BioAPI_OK || IsWritable(count, sizeof *count) != BioAPI_OK) {
    return BioAPIERR_INVALID_OUTPUT_POINTER;
  }
  *array = nullptr;
  *count = 0;
  return Enumerate(mutex_name, kind_key, array, count);
}

}  // namespace

// Releases only when the wait succeeded, and before closing. A Windows mutex belongs to the thread
// that acquired it, so the hold must end on the thread that called Take.
RegistryMutexHold::~RegistryMutexHold() {
  if (owned_) (void)ReleaseNamedMutex(mutex_.get());
  if (mutex_) (void)CloseNamedMutex(std::move(mutex_));
}

BioAPI_RETURN RegistryMutexHold::Take(const char* name) {
  if (const BioAPI_RETURN result = CreateNamedMutex(name, mutex_); result != BioAPI_OK) return result;
  // Waits without a limit: while another process holds this mutex, the call blocks. If the wait
  // fails, the handle stays in mutex_ for the destructor to close.
  if (const BioAPI_RETURN result = WaitMutex(mutex_.get(), platform::kInfinite); result != BioAPI_OK) return result;
  owned_ = true;
  return BioAPI_OK;
}

// The path is relative to kBioApiBaseKey, which OpenComponentKey supplies.
std::string ComponentKeyPath(const char* kind_key, const BioAPI_UUID& uuid) {
  return std::string(kind_key) + "\\" + bioapi::UuidToText(uuid);
}

// Leaves `path` unchanged on failure. The text is copied out before the mutex is released.
BioAPI_RETURN ReadBspPath(const BioAPI_UUID& uuid, std::string& path) {
  RegistryMutexHold mutex;
  if (const BioAPI_RETURN result = mutex.Take(kBspMutexName); result != BioAPI_OK) return result;
  CBioAPIRegistry key;
  if (const BioAPI_RETURN result = OpenComponentKey(key, ComponentKeyPath(kBspKey, uuid)); result != BioAPI_OK) {
    return result;
  }
  path = key.GetString("Path", nullptr);
  return BioAPI_OK;
}

// The mutex name and the key must be of the same kind; the array's type selects the schema reader.
BioAPI_RETURN EnumerateBsps(BioAPI_BSP_SCHEMA** array, std::uint32_t* count) {
  return EnumerateChecked(kBspMutexName, kBspKey, array, count);
}

BioAPI_RETURN EnumerateBfps(BioAPI_BFP_SCHEMA** array, std::uint32_t* count) {
  return EnumerateChecked(kBfpMutexName, kBfpKey, array, count);
}

}  // namespace torven::bioframework
