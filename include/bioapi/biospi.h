/*
 * The provider interface: the BioSPI_* entry points a service provider
 * exports and the framework binds by name. A provider includes this header
 * to define them; the framework uses the pointer types (BioSPI_<name>_t).
 *
 * Memory a provider hands out is given back to it through its BioSPI_Free.
 */
#ifndef TORVEN_INCLUDE_BIOAPI_BIOSPI_H_
#define TORVEN_INCLUDE_BIOAPI_BIOSPI_H_

#include <stdint.h>

#include "bioapi/bioapi_types.h"
#include "bioapi/attachment_calls.h"

#define BIOSPI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

BIOSPI_EXPORT BioAPI_RETURN BioSPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioSPI_EventHandler BioAPINotifyCallback,
                                           BioSPI_BFP_ENUMERATION_HANDLER BFPEnumerationHandler,
                                           BioSPI_MEMORY_FREE_HANDLER MemoryFreeHandler);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_BSPUnload(const BioAPI_UUID* BSPUuid);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                                             const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits,
                                             BioAPI_HANDLE BSPHandle);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_BSPDetach(BioAPI_HANDLE BSPHandle);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                              uint32_t* NumberOfElements);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_QueryBFPs(const BioAPI_UUID* BSPUuid, BioAPI_BFP_LIST_ELEMENT** BFPList,
                                             uint32_t* NumberOfElements);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_Free(void* Ptr);
BIOSPI_EXPORT BioAPI_RETURN BioSPI_Util_GetBSPSchema(BioAPI_BSP_SCHEMA* BSPSchema);

#define TORVEN_DECLARE_BIOSPI_CALL(name, slot, parameters, arguments) \
  BIOSPI_EXPORT BioAPI_RETURN BioSPI_##name parameters;
TORVEN_BIOAPI_ATTACHMENT_CALLS(TORVEN_DECLARE_BIOSPI_CALL)
#undef TORVEN_DECLARE_BIOSPI_CALL

#ifdef __cplusplus
}  // extern "C"

/* Pointer types of the entry points, as bound by name. */
#define TORVEN_BIOSPI_POINTER_TYPE(name) using BioSPI_##name##_t = decltype(&BioSPI_##name);
TORVEN_BIOSPI_POINTER_TYPE(BSPLoad)
TORVEN_BIOSPI_POINTER_TYPE(BSPUnload)
TORVEN_BIOSPI_POINTER_TYPE(BSPAttach)
TORVEN_BIOSPI_POINTER_TYPE(BSPDetach)
TORVEN_BIOSPI_POINTER_TYPE(QueryUnits)
TORVEN_BIOSPI_POINTER_TYPE(QueryBFPs)
TORVEN_BIOSPI_POINTER_TYPE(Free)
TORVEN_BIOSPI_POINTER_TYPE(Util_GetBSPSchema)
#define TORVEN_BIOSPI_CALL_POINTER_TYPE(name, slot, parameters, arguments) TORVEN_BIOSPI_POINTER_TYPE(name)
TORVEN_BIOAPI_ATTACHMENT_CALLS(TORVEN_BIOSPI_CALL_POINTER_TYPE)
#undef TORVEN_BIOSPI_CALL_POINTER_TYPE
#undef TORVEN_BIOSPI_POINTER_TYPE
#endif

#endif /* TORVEN_INCLUDE_BIOAPI_BIOSPI_H_ */
