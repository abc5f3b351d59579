// The provider's return codes: 0x01000000 plus the BioAPI error number.
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

using bioapi::BspError;

// Every code here is nonzero and so differs from BioAPI_OK. EncryptForCaller returns this one when
// its malloc fails, so that case does not reach its caller as kBspMemoryError.
inline constexpr BioAPI_RETURN kBspInternalError = BspError(BioAPIERR_INTERNAL_ERROR);
inline constexpr BioAPI_RETURN kBspInvalidInputPointer = BspError(BioAPIERR_INVALID_INPUT_POINTER);
inline constexpr BioAPI_RETURN kBspInvalidOutputPointer = BspError(BioAPIERR_INVALID_OUTPUT_POINTER);
inline constexpr BioAPI_RETURN kBspNotSupported = BspError(BioAPIERR_FUNCTION_NOT_SUPPORTED);
inline constexpr BioAPI_RETURN kBspInvalidUuid = BspError(BioAPIERR_INVALID_UUID);
inline constexpr BioAPI_RETURN kBspIncompatibleVersion = BspError(BioAPIERR_INCOMPATIBLE_VERSION);
inline constexpr BioAPI_RETURN kBspInvalidData = BspError(BioAPIERR_INVALID_DATA);
inline constexpr BioAPI_RETURN kBspTooManyHandles = BspError(BioAPIERR_TOO_MANY_HANDLES);
inline constexpr BioAPI_RETURN kBspTimeoutExpired = BspError(BioAPIERR_TIMEOUT_EXPIRED);
inline constexpr BioAPI_RETURN kBspNoInputBirs = BspError(BioAPIERR_NO_INPUT_BIRS);
inline constexpr BioAPI_RETURN kBspUnsupportedFormat = BspError(BioAPIERR_UNSUPPORTED_FORMAT);
// This is the 0x01000119 that the capture and enrolment work returns while a session of this or
// another process holds the sensor.
inline constexpr BioAPI_RETURN kBspUnitInUse = BspError(BioAPIERR_UNIT_IN_USE);
inline constexpr BioAPI_RETURN kBspInvalidBspHandle = BspError(BioAPIERR_INVALID_BSP_HANDLE);
inline constexpr BioAPI_RETURN kBspInvalidBirHandle = BspError(BioAPIERR_INVALID_BIR_HANDLE);
inline constexpr BioAPI_RETURN kBspLoadFail = BspError(BioAPIERR_BSP_LOAD_FAIL);
inline constexpr BioAPI_RETURN kBspNotLoaded = BspError(BioAPIERR_BSP_NOT_LOADED);
inline constexpr BioAPI_RETURN kBspInvalidUnitId = BspError(BioAPIERR_INVALID_UNIT_ID);
// The error number is written out here instead of using a BioAPIERR_ name; with the base added,
// the code is 0x01000206.
inline constexpr BioAPI_RETURN kBspInvalidCategory = BspError(0x206);
inline constexpr BioAPI_RETURN kBspMemoryError = BspError(BioAPIERR_MEMORY_ERROR);
inline constexpr BioAPI_RETURN kBspInvalidBir = BspError(BioAPIERR_INVALID_BIR);
inline constexpr BioAPI_RETURN kBspInconsistentPurpose = BspError(BioAPIERR_INCONSISTENT_PURPOSE);
inline constexpr BioAPI_RETURN kBspNotFullyProcessed = BspError(BioAPIERR_BIR_NOT_FULLY_PROCESSED);
inline constexpr BioAPI_RETURN kBspPurposeNotSupported = BspError(BioAPIERR_PURPOSE_NOT_SUPPORTED);
// The top byte tells where a code comes from: 0x01 for the codes in this list, while
// kSensorLibraryOrigin sets the 0x02 bit there. kGateRejected, 0x501, has neither, so code that
// sorts results by the top byte must handle it separately.
inline constexpr BioAPI_RETURN kBspUserCancelled = BspError(BioAPIERR_USER_CANCELLED);

// Sensor library results reach callers with this bit set.
inline constexpr BioAPI_RETURN kSensorLibraryOrigin = 0x02000000;

}  // namespace torven::veinprovider
