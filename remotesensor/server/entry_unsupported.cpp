// The twenty entry points the relay does not offer, in either mode: one
// routine answers them all and nothing is forwarded.
#include "remotesensor/server/entry_frame.h"

using namespace torven::remotesensor;

namespace {

// Reads no relay state, so the answer is the same before a load, after an unload and in either
// mode.
BioAPI_RETURN NotSupported() { return kNotSupported; }

}  // namespace

extern "C" {

// Parameters are unnamed in this block because no body reads them. The signatures must still match
// the declared ones: C linkage leaves parameter types out of the symbol, so the linker would not
// notice a difference.
BioAPI_RETURN BioSPI_CalibrateSensor(BioAPI_HANDLE, int32_t) { return NotSupported(); }
BioAPI_RETURN BioSPI_DbClose(BioAPI_HANDLE, BioAPI_DB_HANDLE) { return NotSupported(); }
// The handle output is not written. The caller's variable keeps its old value, and only the return
// code tells that no database was made.
BioAPI_RETURN BioSPI_DbCreate(BioAPI_HANDLE, const BioAPI_UUID*, uint32_t, BioAPI_DB_ACCESS_TYPE, BioAPI_DB_HANDLE*) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_DbDelete(BioAPI_HANDLE, const BioAPI_UUID*) { return NotSupported(); }
BioAPI_RETURN BioSPI_DbDeleteBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*) { return NotSupported(); }
BioAPI_RETURN BioSPI_DbFreeMarker(BioAPI_HANDLE, BioAPI_DB_MARKER_HANDLE) { return NotSupported(); }
BioAPI_RETURN BioSPI_DbGetBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*, BioAPI_BIR_HANDLE*,
                              BioAPI_DB_MARKER_HANDLE*) {
  return NotSupported();
}
// Neither output changes, so a caller that walks records must stop on the return code; the handle
// and UUID would still show what they held before the call.
BioAPI_RETURN BioSPI_DbGetNextBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, BioAPI_DB_MARKER_HANDLE, BioAPI_BIR_HANDLE*,
                                  BioAPI_UUID*) {
  return NotSupported();
}
// As this and BioSPI_DbCreate both refuse, the relay gives out no database handle, and the entry
// points that take one answer without looking at it.
BioAPI_RETURN BioSPI_DbOpen(BioAPI_HANDLE, const BioAPI_UUID*, BioAPI_DB_ACCESS_TYPE, BioAPI_DB_HANDLE*,
                            BioAPI_DB_MARKER_HANDLE*) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_DbSetMarker(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*, BioAPI_DB_MARKER_HANDLE) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_DbStoreBIR(BioAPI_HANDLE, const BioAPI_INPUT_BIR*, BioAPI_DB_HANDLE, BioAPI_UUID*) {
  return NotSupported();
}
// The mask is dropped. DeliverUnitEvent consults no mask and passes on each readable unit event
// when a handler is saved.
BioAPI_RETURN BioSPI_EnableEvents(BioAPI_HANDLE, BioAPI_EVENT_MASK) { return NotSupported(); }
BioAPI_RETURN BioSPI_GetIndicatorStatus(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_INDICATOR_STATUS*) {
  return NotSupported();
}
// No BIR handle is produced, so there is nothing to release with BioSPI_FreeBIRHandle.
BioAPI_RETURN BioSPI_Import(BioAPI_HANDLE, const BioAPI_DATA*, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_PURPOSE, BioAPI_BIR_HANDLE*) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_PresetIdentifyPopulation(BioAPI_HANDLE, const BioAPI_IDENTIFY_POPULATION*) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_ProcessWithAuxBIR(BioAPI_HANDLE, const BioAPI_INPUT_BIR*, const BioAPI_INPUT_BIR*,
                                       const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE*) {
  return NotSupported();
}
// The array pointer and the count stay as the caller set them, unlike the null and 0 that a remote
// BioSPI_QueryUnits writes for an empty result. Neither may be used after this return.
BioAPI_RETURN BioSPI_QueryBFPs(const BioAPI_UUID*, BioAPI_BFP_LIST_ELEMENT**, uint32_t*) { return NotSupported(); }
BioAPI_RETURN BioSPI_SetIndicatorStatus(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_INDICATOR_STATUS) {
  return NotSupported();
}
BioAPI_RETURN BioSPI_SetPowerMode(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_POWER_MODE) { return NotSupported(); }
BioAPI_RETURN BioSPI_Util_GetBSPSchema(BioAPI_BSP_SCHEMA*) { return NotSupported(); }

}  // extern "C"
