/*
 * The application interface of the framework library NvBioAPI.dll: the
 * BioAPI 2.0 exports with their C names, parameter orders and codes.
 *
 * Ownership: every block the framework hands out (schema arrays and their
 * Path, format and property blocks, record data, payloads, candidate arrays
 * and their values, unit schemas and their property data, BFP lists) is the
 * framework's memory and is given back with BioAPI_Free by the caller. The
 * framework never hands out a provider's memory.
 */
#ifndef TORVEN_INCLUDE_BIOAPI_BIOAPI_H_
#define TORVEN_INCLUDE_BIOAPI_BIOAPI_H_

#include <stdint.h>

#include "bioapi/bioapi_types.h"
#include "bioapi/attachment_calls.h"

#define BIOAPI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Life cycle. Each BioAPI_Init that returns 0 needs one BioAPI_Terminate;
 * the last one detaches and unloads every provider. */
BIOAPI_EXPORT BioAPI_RETURN BioAPI_Init(BioAPI_VERSION Version);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_Terminate(void);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_GetFrameworkInfo(BioAPI_FRAMEWORK_SCHEMA* FrameworkSchema);

/* The component registry. */
BIOAPI_EXPORT BioAPI_RETURN BioAPI_EnumBSPs(BioAPI_BSP_SCHEMA** BspSchemaArray, uint32_t* NumberOfElements);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_EnumBFPs(BioAPI_BFP_SCHEMA** BfpSchemaArray, uint32_t* NumberOfElements);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_Util_InstallBSP(BioAPI_INSTALL_ACTION Action, BioAPI_INSTALL_ERROR* Error,
                                                   const BioAPI_BSP_SCHEMA* BSPSchema);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_Util_InstallBFP(BioAPI_INSTALL_ACTION Action, BioAPI_INSTALL_ERROR* Error,
                                                   const BioAPI_BFP_SCHEMA* BFPSchema);

/* Providers and attachments. */
BIOAPI_EXPORT BioAPI_RETURN BioAPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioAPI_EventHandler AppNotifyCallback,
                                           void* AppNotifyCallbackCtx);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_BSPUnload(const BioAPI_UUID* BSPUuid, BioAPI_EventHandler AppNotifyCallback,
                                             void* AppNotifyCallbackCtx);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                                             const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits,
                                             BioAPI_HANDLE* NewBSPHandle);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_BSPDetach(BioAPI_HANDLE BSPHandle);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                              uint32_t* NumberOfElements);
BIOAPI_EXPORT BioAPI_RETURN BioAPI_QueryBFPs(const BioAPI_UUID* BSPUuid, BioAPI_BFP_LIST_ELEMENT** BFPList,
                                             uint32_t* NumberOfElements);

/* Releases a block of framework memory; null is accepted; always 0. */
BIOAPI_EXPORT BioAPI_RETURN BioAPI_Free(void* Ptr);

/* The per-attachment calls. */
#define TORVEN_DECLARE_BIOAPI_CALL(name, slot, parameters, arguments) \
  BIOAPI_EXPORT BioAPI_RETURN BioAPI_##name parameters;
TORVEN_BIOAPI_ATTACHMENT_CALLS(TORVEN_DECLARE_BIOAPI_CALL)
#undef TORVEN_DECLARE_BIOAPI_CALL

#ifdef __cplusplus
}
#endif

#endif /* TORVEN_INCLUDE_BIOAPI_BIOAPI_H_ */
