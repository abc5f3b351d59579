/*
 * BioAPI 2.0 types, records, callbacks, handle encoding and return codes.
 *
 * These records are the calling interface between separately built modules:
 * applications call the framework's BioAPI_* exports, the framework calls the
 * BioSPI_* exports of providers it loads by path. Every module declares them
 * from this one header, in the platform's default alignment with no packing;
 * the static_asserts below pin the x86-64 layout.
 */
#ifndef TORVEN_INCLUDE_BIOAPI_BIOAPI_TYPES_H_
#define TORVEN_INCLUDE_BIOAPI_BIOAPI_TYPES_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalars ------------------------------------------------------------ */

typedef uint32_t BioAPI_RETURN;
typedef uint8_t BioAPI_VERSION; /* high nibble major, low nibble minor */
typedef uint32_t BioAPI_HANDLE;
typedef int32_t BioAPI_BIR_HANDLE;
typedef int32_t BioAPI_DB_HANDLE;
typedef uint32_t BioAPI_UNIT_ID;
typedef uint32_t BioAPI_CATEGORY;
typedef uint32_t BioAPI_EVENT;
typedef uint32_t BioAPI_EVENT_MASK;
typedef int32_t BioAPI_FMR;
typedef uint8_t BioAPI_BIR_PURPOSE;
typedef uint8_t BioAPI_BIR_SUBTYPE;
typedef uint8_t BioAPI_INDICATOR_STATUS;
typedef uint32_t BioAPI_POWER_MODE;
typedef uint32_t BioAPI_INSTALL_ACTION;
typedef uint8_t BioAPI_BOOL;
typedef uint8_t BioAPI_BIR_VERSION;
typedef uint8_t BioAPI_BIR_DATA_TYPE;
typedef int8_t BioAPI_QUALITY;
typedef uint32_t BioAPI_BIR_BIOMETRIC_TYPE;
typedef uint8_t BioAPI_INPUT_BIR_FORM;
typedef uint8_t BioAPI_IDENTIFY_POPULATION_TYPE;
typedef uint32_t BioAPI_GUI_STATE;
typedef uint8_t BioAPI_GUI_RESPONSE;
typedef uint32_t BioAPI_GUI_MESSAGE;
typedef uint8_t BioAPI_GUI_PROGRESS;
typedef uint32_t BioAPI_DB_ACCESS_TYPE;   /* passed through unchanged */
typedef uint32_t BioAPI_DB_MARKER_HANDLE; /* passed through unchanged */

#define BioAPI_STRING_SIZE 269
typedef char BioAPI_STRING[BioAPI_STRING_SIZE]; /* NUL-terminated inside the field */

/* 16 bytes, compared as a whole; all zero is invalid wherever a component is named. */
typedef uint8_t BioAPI_UUID[16];

#define BioAPI_FALSE 0
#define BioAPI_TRUE 1

/* The only version this system accepts (2.0). */
#define BioAPI_VERSION_2_0 ((BioAPI_VERSION)0x20)

/* Unit ids in unit lists. */
#define BioAPI_DONT_CARE ((BioAPI_UNIT_ID)0)
#define BioAPI_DONT_INCLUDE ((BioAPI_UNIT_ID)0xFFFFFFFF)

/* Unit categories. */
#define BioAPI_CATEGORY_ARCHIVE ((BioAPI_CATEGORY)0x00000001)
#define BioAPI_CATEGORY_MATCHING_ALG ((BioAPI_CATEGORY)0x00000002)
#define BioAPI_CATEGORY_PROCESSING_ALG ((BioAPI_CATEGORY)0x00000004)
#define BioAPI_CATEGORY_SENSOR ((BioAPI_CATEGORY)0x00000008)

/* Events and their mask bits. */
#define BioAPI_NOTIFY_INSERT ((BioAPI_EVENT)1)
#define BioAPI_NOTIFY_REMOVE ((BioAPI_EVENT)2)
#define BioAPI_NOTIFY_FAULT ((BioAPI_EVENT)3)
#define BioAPI_NOTIFY_SOURCE_PRESENT ((BioAPI_EVENT)4)
#define BioAPI_NOTIFY_SOURCE_REMOVED ((BioAPI_EVENT)5)
#define BioAPI_NOTIFY_INSERT_BIT ((BioAPI_EVENT_MASK)0x0001)
#define BioAPI_NOTIFY_REMOVE_BIT ((BioAPI_EVENT_MASK)0x0002)
#define BioAPI_NOTIFY_FAULT_BIT ((BioAPI_EVENT_MASK)0x0004)
#define BioAPI_NOTIFY_SOURCE_PRESENT_BIT ((BioAPI_EVENT_MASK)0x0008)
#define BioAPI_NOTIFY_SOURCE_REMOVED_BIT ((BioAPI_EVENT_MASK)0x0010)

/* Record purposes. */
#define BioAPI_PURPOSE_VERIFY ((BioAPI_BIR_PURPOSE)1)
#define BioAPI_PURPOSE_IDENTIFY ((BioAPI_BIR_PURPOSE)2)
#define BioAPI_PURPOSE_ENROLL ((BioAPI_BIR_PURPOSE)3)
#define BioAPI_PURPOSE_ENROLL_FOR_VERIFICATION_ONLY ((BioAPI_BIR_PURPOSE)4)
#define BioAPI_PURPOSE_ENROLL_FOR_IDENTIFICATION_ONLY ((BioAPI_BIR_PURPOSE)5)
#define BioAPI_PURPOSE_AUDIT ((BioAPI_BIR_PURPOSE)6)

/* Header data-type flags. */
#define BioAPI_BIR_DATA_TYPE_RAW ((BioAPI_BIR_DATA_TYPE)0x01)
#define BioAPI_BIR_DATA_TYPE_INTERMEDIATE ((BioAPI_BIR_DATA_TYPE)0x02)
#define BioAPI_BIR_DATA_TYPE_PROCESSED ((BioAPI_BIR_DATA_TYPE)0x04)
#define BioAPI_BIR_DATA_TYPE_ENCRYPTED ((BioAPI_BIR_DATA_TYPE)0x10)
#define BioAPI_BIR_DATA_TYPE_SIGNED ((BioAPI_BIR_DATA_TYPE)0x20)

/* Install actions. */
#define BioAPI_INSTALL_ACTION_INSTALL ((BioAPI_INSTALL_ACTION)1)
#define BioAPI_INSTALL_ACTION_REFRESH ((BioAPI_INSTALL_ACTION)2)
#define BioAPI_INSTALL_ACTION_UNINSTALL ((BioAPI_INSTALL_ACTION)3)

/* Input record forms and identify population types. */
#define BioAPI_DATABASE_ID_INPUT ((BioAPI_INPUT_BIR_FORM)1)
#define BioAPI_BIR_HANDLE_INPUT ((BioAPI_INPUT_BIR_FORM)2)
#define BioAPI_FULLBIR_INPUT ((BioAPI_INPUT_BIR_FORM)3)
#define BioAPI_DB_TYPE ((BioAPI_IDENTIFY_POPULATION_TYPE)1)
#define BioAPI_ARRAY_TYPE ((BioAPI_IDENTIFY_POPULATION_TYPE)2)
#define BioAPI_PRESET_ARRAY_TYPE ((BioAPI_IDENTIFY_POPULATION_TYPE)3)

/* ---- Records ------------------------------------------------------------ */

typedef struct bioapi_data {
  uint32_t Length; /* Length 0 or a null Data means no data */
  void* Data;
} BioAPI_DATA;

typedef struct bioapi_date {
  uint16_t Year;
  uint8_t Month;
  uint8_t Day;
} BioAPI_DATE;

typedef struct bioapi_time {
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
} BioAPI_TIME;

typedef struct bioapi_dtg {
  BioAPI_DATE Date;
  BioAPI_TIME Time;
} BioAPI_DTG;

typedef struct bioapi_bir_biometric_data_format {
  uint16_t FormatOwner;
  uint16_t FormatType;
} BioAPI_BIR_BIOMETRIC_DATA_FORMAT;

typedef struct bioapi_bir_biometric_product_id {
  uint16_t ProductOwner;
  uint16_t ProductType;
} BioAPI_BIR_BIOMETRIC_PRODUCT_ID;

typedef struct bioapi_bir_security_block_format {
  uint16_t SecurityFormatOwner;
  uint16_t SecurityFormatType;
} BioAPI_BIR_SECURITY_BLOCK_FORMAT;

typedef struct bioapi_bir_header {
  BioAPI_BIR_VERSION HeaderVersion; /* 0x20 */
  BioAPI_BIR_DATA_TYPE Type;
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT Format;
  BioAPI_QUALITY Quality;
  BioAPI_BIR_PURPOSE Purpose;
  BioAPI_BIR_BIOMETRIC_TYPE FactorsMask;
  BioAPI_BIR_BIOMETRIC_PRODUCT_ID ProductID;
  BioAPI_DTG CreationDTG;
  BioAPI_BIR_SUBTYPE Subtype;
  BioAPI_DATE ExpirationDate;
  BioAPI_BIR_SECURITY_BLOCK_FORMAT SBFormat;
  BioAPI_UUID Index;
} BioAPI_BIR_HEADER;

typedef struct bioapi_bir {
  BioAPI_BIR_HEADER Header;
  BioAPI_DATA BiometricData;
  BioAPI_DATA SecurityBlock;
} BioAPI_BIR;

typedef struct bioapi_dbbir_id {
  BioAPI_DB_HANDLE DbHandle;
  BioAPI_UUID KeyValue;
} BioAPI_DBBIR_ID;

typedef struct bioapi_input_bir {
  BioAPI_INPUT_BIR_FORM Form;
  union {
    BioAPI_DBBIR_ID* BIRinDb;
    BioAPI_BIR_HANDLE* BIRinBSP;
    BioAPI_BIR* BIR;
  } InputBIR;
} BioAPI_INPUT_BIR;

typedef struct bioapi_bir_array_population {
  uint32_t NumberOfMembers;
  BioAPI_BIR* Members;
} BioAPI_BIR_ARRAY_POPULATION;

typedef struct bioapi_identify_population {
  BioAPI_IDENTIFY_POPULATION_TYPE Type;
  union {
    BioAPI_DB_HANDLE* BIRDataBase;
    BioAPI_BIR_ARRAY_POPULATION* BIRArray;
  } BIRs;
} BioAPI_IDENTIFY_POPULATION;

/* Type 1: BIRInDataBase points to the record's UUID; types 2 and 3:
 * BIRInArray points to the member's index. Handed out as one array plus one
 * allocation per candidate for the value its pointer refers to. */
typedef struct bioapi_candidate {
  BioAPI_IDENTIFY_POPULATION_TYPE Type;
  union {
    BioAPI_UUID* BIRInDataBase;
    uint32_t* BIRInArray;
  } BIR;
  BioAPI_FMR FMRAchieved;
} BioAPI_CANDIDATE;

typedef struct bioapi_unit_list_element {
  BioAPI_CATEGORY UnitCategory;
  BioAPI_UNIT_ID UnitId;
} BioAPI_UNIT_LIST_ELEMENT;

typedef struct bioapi_bfp_list_element {
  BioAPI_CATEGORY BFPCategory;
  BioAPI_UUID BFPUuid;
} BioAPI_BFP_LIST_ELEMENT;

typedef struct bioapi_framework_schema {
  BioAPI_UUID FrameworkUuid;
  BioAPI_STRING FwDescription;
  uint8_t* Path; /* NUL-terminated, own allocation */
  BioAPI_VERSION SpecVersion;
  BioAPI_STRING ProductVersion;
  BioAPI_STRING Vendor;
  BioAPI_UUID FwPropertyId;
  BioAPI_DATA FwProperty;
} BioAPI_FRAMEWORK_SCHEMA;

typedef struct bioapi_bsp_schema {
  BioAPI_UUID BSPUuid;
  BioAPI_STRING BSPDescription;
  uint8_t* Path; /* own allocation */
  BioAPI_VERSION SpecVersion;
  BioAPI_STRING ProductVersion;
  BioAPI_STRING Vendor;
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* BSPSupportedFormats; /* own allocation */
  uint32_t NumSupportedFormats;
  BioAPI_BIR_BIOMETRIC_TYPE FactorsMask;
  uint32_t Operations;
  uint32_t Options;
  int32_t PayloadPolicy;
  uint32_t MaxPayloadSize;
  int32_t DefaultVerifyTimeout;
  int32_t DefaultIdentifyTimeout;
  int32_t DefaultCaptureTimeout;
  int32_t DefaultEnrollTimeout;
  int32_t DefaultCalibrateTimeout;
  uint32_t MaxBSPDbSize;
  uint32_t MaxIdentify;
} BioAPI_BSP_SCHEMA;

typedef struct bioapi_bfp_schema {
  BioAPI_UUID BFPUuid;
  BioAPI_CATEGORY BFPCategory;
  BioAPI_STRING BFPDescription;
  uint8_t* Path; /* own allocation */
  BioAPI_VERSION SpecVersion;
  BioAPI_STRING ProductVersion;
  BioAPI_STRING Vendor;
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* BFPSupportedFormats; /* own allocation */
  uint32_t NumSupportedFormats;
  BioAPI_BIR_BIOMETRIC_TYPE FactorsMask;
  BioAPI_UUID BFPPropertyID;
  BioAPI_DATA BFPProperty; /* data in its own allocation */
} BioAPI_BFP_SCHEMA;

typedef struct bioapi_unit_schema {
  BioAPI_UUID BSPUuid;
  BioAPI_UUID UnitManagerUuid;
  BioAPI_UNIT_ID UnitId;
  BioAPI_CATEGORY UnitCategory;
  BioAPI_UUID UnitProperties;
  BioAPI_STRING VendorInformation;
  uint32_t SupportedEvents;
  BioAPI_UUID UnitPropertyID;
  BioAPI_DATA UnitProperty; /* data in its own allocation */
  BioAPI_STRING HardwareVersion;
  BioAPI_STRING FirmwareVersion;
  BioAPI_STRING SoftwareVersion;
  BioAPI_STRING HardwareSerialNumber;
  BioAPI_BOOL AuthenticatedHardware;
  uint32_t MaxBSPDbSize;
  uint32_t MaxIdentify;
} BioAPI_UNIT_SCHEMA;

typedef struct bioapi_install_error {
  BioAPI_RETURN ErrorCode;
  BioAPI_STRING ErrorString;
} BioAPI_INSTALL_ERROR;

typedef struct bioapi_gui_bitmap {
  uint32_t Width;
  uint32_t Height;
  BioAPI_DATA Bitmap;
} BioAPI_GUI_BITMAP;

/* ---- Callbacks ---------------------------------------------------------- */

/* Given by an application to BioAPI_BSPLoad; called by the framework, which ignores the result. */
typedef BioAPI_RETURN (*BioAPI_EventHandler)(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_ID UnitID,
                                             void* AppNotifyCallbackCtx, const BioAPI_UNIT_SCHEMA* UnitSchema,
                                             BioAPI_EVENT EventType);

/* The framework's, given to BioSPI_BSPLoad; called by the provider. */
typedef BioAPI_RETURN (*BioSPI_EventHandler)(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_ID UnitID,
                                             const BioAPI_UNIT_SCHEMA* UnitSchema, BioAPI_EVENT EventType);

typedef BioAPI_RETURN (*BioSPI_BFP_ENUMERATION_HANDLER)(BioAPI_BFP_SCHEMA** BFPSchemaArray,
                                                        uint32_t* NumberOfElements);

typedef BioAPI_RETURN (*BioSPI_MEMORY_FREE_HANDLER)(void* ptr);

typedef BioAPI_RETURN (*BioAPI_GUI_STREAMING_CALLBACK)(void* GuiStreamingCallbackCtx, const BioAPI_GUI_BITMAP* Bitmap);

typedef BioAPI_RETURN (*BioAPI_GUI_STATE_CALLBACK)(void* GuiStateCallbackCtx, BioAPI_GUI_STATE GuiState,
                                                   BioAPI_GUI_RESPONSE* Response, BioAPI_GUI_MESSAGE Message,
                                                   BioAPI_GUI_PROGRESS Progress, const BioAPI_GUI_BITMAP* SampleBuffer);

/* ---- Return codes ------------------------------------------------------- */

/* Bits 24-31 name the origin, the low 24 bits the error number. */
#define BioAPI_OK ((BioAPI_RETURN)0)
#define BioAPI_FRAMEWORK_ERROR_BASE ((BioAPI_RETURN)0x00000000)
#define BioAPI_BSP_ERROR_BASE ((BioAPI_RETURN)0x01000000)
#define BioAPI_SECURITY_ERROR_BASE ((BioAPI_RETURN)0x08000000)
#define BioAPI_ORIGIN_MASK ((BioAPI_RETURN)0xFF000000)
#define BioAPI_ERROR_NUMBER_MASK ((BioAPI_RETURN)0x00FFFFFF)

#define BioAPIERR_INTERNAL_ERROR ((BioAPI_RETURN)0x101)
#define BioAPIERR_MEMORY_ERROR ((BioAPI_RETURN)0x102)
#define BioAPIERR_INVALID_POINTER ((BioAPI_RETURN)0x103)
#define BioAPIERR_INVALID_INPUT_POINTER ((BioAPI_RETURN)0x104)
#define BioAPIERR_INVALID_OUTPUT_POINTER ((BioAPI_RETURN)0x105)
#define BioAPIERR_FUNCTION_NOT_SUPPORTED ((BioAPI_RETURN)0x106)
#define BioAPIERR_OS_ACCESS_DENIED ((BioAPI_RETURN)0x107)
#define BioAPIERR_FUNCTION_FAILED ((BioAPI_RETURN)0x108)
#define BioAPIERR_INVALID_UUID ((BioAPI_RETURN)0x109)
#define BioAPIERR_INCOMPATIBLE_VERSION ((BioAPI_RETURN)0x10A)
#define BioAPIERR_INVALID_DATA ((BioAPI_RETURN)0x10B)
#define BioAPIERR_UNABLE_TO_CAPTURE ((BioAPI_RETURN)0x10C)
#define BioAPIERR_TOO_MANY_HANDLES ((BioAPI_RETURN)0x10D)
#define BioAPIERR_TIMEOUT_EXPIRED ((BioAPI_RETURN)0x10E)
#define BioAPIERR_INVALID_BIR ((BioAPI_RETURN)0x10F)
#define BioAPIERR_BIR_SIGNATURE_FAILURE ((BioAPI_RETURN)0x110)
#define BioAPIERR_UNABLE_TO_STORE_PAYLOAD ((BioAPI_RETURN)0x111)
#define BioAPIERR_NO_INPUT_BIRS ((BioAPI_RETURN)0x112)
#define BioAPIERR_UNSUPPORTED_FORMAT ((BioAPI_RETURN)0x113)
#define BioAPIERR_UNABLE_TO_IMPORT ((BioAPI_RETURN)0x114)
#define BioAPIERR_INCONSISTENT_PURPOSE ((BioAPI_RETURN)0x115)
#define BioAPIERR_BIR_NOT_FULLY_PROCESSED ((BioAPI_RETURN)0x116)
#define BioAPIERR_PURPOSE_NOT_SUPPORTED ((BioAPI_RETURN)0x117)
#define BioAPIERR_USER_CANCELLED ((BioAPI_RETURN)0x118)
#define BioAPIERR_UNIT_IN_USE ((BioAPI_RETURN)0x119)
#define BioAPIERR_INVALID_BSP_HANDLE ((BioAPI_RETURN)0x11A)
#define BioAPIERR_FRAMEWORK_NOT_INITIALIZED ((BioAPI_RETURN)0x11B)
#define BioAPIERR_INVALID_BIR_HANDLE ((BioAPI_RETURN)0x11C)
#define BioAPIERR_BSP_LOAD_FAIL ((BioAPI_RETURN)0x202)
#define BioAPIERR_BSP_NOT_LOADED ((BioAPI_RETURN)0x203)
#define BioAPIERR_INVALID_UNIT_ID ((BioAPI_RETURN)0x205)

/* Codes of the remote sensor relay provider. */
#define BioAPIERR_RELAY_CALL_FAILED ((BioAPI_RETURN)0x01000701)
#define BioAPIERR_RELAY_CALL_ABORTED ((BioAPI_RETURN)0x01000704)

#ifdef __cplusplus
}  // extern "C"

namespace torven::bioapi {

/* A service-provider code: the provider's origin bit plus the error number. */
constexpr BioAPI_RETURN BspError(BioAPI_RETURN number) { return BioAPI_BSP_ERROR_BASE | number; }

/* Low 16 bits, by which callers judge particular codes (0x118, 0x10E, 0x23, 0x704). */
constexpr uint16_t CodeLow16(BioAPI_RETURN code) { return static_cast<uint16_t>(code & 0xFFFF); }

/* Attachment handles: bits 23-31 the provider's module number, bits 17-22
 * always 0, bits 0-16 pseudo-random; never 0. */
inline constexpr BioAPI_HANDLE kModuleNumberMask = 0xFF800000u;
inline constexpr BioAPI_HANDLE kAttachListMask = 0xFFFE0000u;
inline constexpr BioAPI_HANDLE kHandleReservedMask = 0x007E0000u;
inline constexpr BioAPI_HANDLE kHandleRandomMask = 0x0001FFFFu;
inline constexpr BioAPI_HANDLE kModuleNumberStep = 0x00800000u;
inline constexpr uint32_t kModuleNumberCount = 512;

constexpr BioAPI_HANDLE ModuleNumberOf(BioAPI_HANDLE handle) { return handle & kModuleNumberMask; }
constexpr BioAPI_HANDLE AttachListOf(BioAPI_HANDLE handle) { return handle & kAttachListMask; }
/* False for handles the framework never issues (0, or any of bits 17-22 set). */
constexpr bool IsWellFormedHandle(BioAPI_HANDLE handle) {
  return handle != 0 && (handle & kHandleReservedMask) == 0;
}

}  // namespace torven::bioapi

/* The x86-64 layout every module relies on. */
static_assert(sizeof(void*) != 8 || sizeof(BioAPI_BIR_HEADER) == 52, "BIR header layout");
static_assert(sizeof(void*) != 8 || offsetof(BioAPI_BIR_HEADER, Index) == 34, "BIR header Index offset");
static_assert(sizeof(void*) != 8 || sizeof(BioAPI_BIR) == 88, "BIR layout");
static_assert(sizeof(void*) != 8 || sizeof(BioAPI_CANDIDATE) == 24, "candidate layout");
static_assert(sizeof(void*) != 8 || sizeof(BioAPI_DATA) == 16, "data layout");
static_assert(sizeof(BioAPI_STRING) == 269, "string field");
#endif

#endif  // TORVEN_INCLUDE_BIOAPI_BIOAPI_TYPES_H_
