// The exports of NvBioAPI.dll other than the per-attachment calls: the life
// cycle, the component registry, the queries and BioAPI_Free. Each is a thin
// C face over the framework's code; see bioapi/bioapi.h for what
// each hands out and who frees it.
#include "bioapi/bioapi.h"
#include "bioframework/nvbioapi/attachments.h"
#include "bioframework/nvbioapi/component_registry.h"
#include "bioframework/nvbioapi/export_guard.h"
#include "bioframework/nvbioapi/framework_info.h"
#include "bioframework/nvbioapi/framework_memory.h"
#include "bioframework/nvbioapi/install_utility.h"
#include "bioframework/nvbioapi/provider_lifecycle.h"
#include "bioframework/nvbioapi/provider_queries.h"

using namespace torven::bioframework;

extern "C" {

// Capturing by reference is fine here because Guarded runs the lambda before it returns, so the
// arguments are still alive. The same holds for the other exports.
BioAPI_RETURN BioAPI_Init(BioAPI_VERSION Version) {
  return Guarded([&] { return InitFramework(Version); });
}

// Uses are counted: after two successful calls of BioAPI_Init, the first BioAPI_Terminate only
// lowers the count from 2 to 1, and the second shuts the framework down.
BioAPI_RETURN BioAPI_Terminate(void) {
  return Guarded([&] { return TerminateFramework(); });
}

BioAPI_RETURN BioAPI_GetFrameworkInfo(BioAPI_FRAMEWORK_SCHEMA* FrameworkSchema) {
  return Guarded([&] { return GetFrameworkInfo(FrameworkSchema); });
}

BioAPI_RETURN BioAPI_EnumBSPs(BioAPI_BSP_SCHEMA** BspSchemaArray, uint32_t* NumberOfElements) {
  return Guarded([&] { return EnumerateBsps(BspSchemaArray, NumberOfElements); });
}

BioAPI_RETURN BioAPI_EnumBFPs(BioAPI_BFP_SCHEMA** BfpSchemaArray, uint32_t* NumberOfElements) {
  return Guarded([&] { return EnumerateBfps(BfpSchemaArray, NumberOfElements); });
}

// Error is checked ahead of the schema and the action, because later failures are also recorded in
// it. BioAPI_Util_InstallBFP runs the same steps through the same template.
BioAPI_RETURN BioAPI_Util_InstallBSP(BioAPI_INSTALL_ACTION Action, BioAPI_INSTALL_ERROR* Error,
                                     const BioAPI_BSP_SCHEMA* BSPSchema) {
  return Guarded([&] { return InstallBsp(Action, Error, BSPSchema); });
}

BioAPI_RETURN BioAPI_Util_InstallBFP(BioAPI_INSTALL_ACTION Action, BioAPI_INSTALL_ERROR* Error,
                                     const BioAPI_BFP_SCHEMA* BFPSchema) {
  return Guarded([&] { return InstallBfp(Action, Error, BFPSchema); });
}

// AppNotifyCallback may be null. The call can block: a load of a UUID that another thread is
// loading or unloading waits for that outcome.
BioAPI_RETURN BioAPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioAPI_EventHandler AppNotifyCallback,
                             void* AppNotifyCallbackCtx) {
  return Guarded([&] { return LoadBsp(BSPUuid, AppNotifyCallback, AppNotifyCallbackCtx); });
}

BioAPI_RETURN BioAPI_BSPUnload(const BioAPI_UUID* BSPUuid, BioAPI_EventHandler AppNotifyCallback,
                               void* AppNotifyCallbackCtx) {
  return Guarded([&] { return UnloadBsp(BSPUuid, AppNotifyCallback, AppNotifyCallbackCtx); });
}

// The handle written to NewBSPHandle holds the provider's module number in bits 23-31 and random
// bits in the low 17. It is never 0, so callers can use 0 for "no attachment".
BioAPI_RETURN BioAPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                               const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits,
                               BioAPI_HANDLE* NewBSPHandle) {
  return Guarded([&] { return AttachBsp(BSPUuid, Version, UnitList, NumUnits, NewBSPHandle); });
}

BioAPI_RETURN BioAPI_BSPDetach(BioAPI_HANDLE BSPHandle) {
  return Guarded([&] { return DetachBsp(BSPHandle); });
}

BioAPI_RETURN BioAPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                uint32_t* NumberOfElements) {
  return Guarded([&] { return QueryUnits(BSPUuid, UnitSchemaArray, NumberOfElements); });
}

BioAPI_RETURN BioAPI_QueryBFPs(const BioAPI_UUID* BSPUuid, BioAPI_BFP_LIST_ELEMENT** BFPList,
                               uint32_t* NumberOfElements) {
  return Guarded([&] { return QueryBfps(BSPUuid, BFPList, NumberOfElements); });
}

// Runs without Guarded: FreeFrameworkBlock has a single result, BioAPI_OK, which it gives for null
// too. Ptr must be the start of a block of framework memory.
BioAPI_RETURN BioAPI_Free(void* Ptr) { return FreeFrameworkBlock(Ptr); }

}  // extern "C"
