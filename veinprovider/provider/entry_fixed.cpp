// The entry points with fixed answers: what the provider does not offer
// (0x01000106, after the operation check where the operation has a bit) and
// what it accepts and ignores (0).
#include "bioapi/biospi.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/provider_codes.h"

using namespace torven::veinprovider;

namespace {

// A refusal from the wrapper wins over the not-supported code, so only a permitted caller learns
// that the operation is not offered. status_checks plays no part: it may be true or false, and
// with refusal 0 the answer is still kBspNotSupported.
BioAPI_RETURN NotSupportedAfterCheck(std::uint32_t operation_bit) {
  const OperationPermit permit = CheckOperation(operation_bit);
  return permit.refusal != BioAPI_OK ? permit.refusal : kBspNotSupported;
}

}  // namespace

extern "C" {

// The schema agrees with this answer: kOperations is 0x5407DE, whose last digit E is binary 1110,
// so bit 0x1 is clear.
BioAPI_RETURN BioSPI_EnableEvents(BioAPI_HANDLE, BioAPI_EVENT_MASK) { return NotSupportedAfterCheck(kOpEnableEvents); }

// The arguments are unnamed and unread, so the handle output keeps whatever the caller had in it.
BioAPI_RETURN BioSPI_Import(BioAPI_HANDLE, const BioAPI_DATA*, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_PURPOSE, BioAPI_BIR_HANDLE*) {
  return NotSupportedAfterCheck(kOpImport);
}

BioAPI_RETURN BioSPI_PresetIdentifyPopulation(BioAPI_HANDLE, const BioAPI_IDENTIFY_POPULATION*) {
  return NotSupportedAfterCheck(kOpPresetIdentifyPopulation);
}

// entry_checks.h has no operation bit for this call, so the wrapper is not asked.
BioAPI_RETURN BioSPI_ProcessWithAuxBIR(BioAPI_HANDLE, const BioAPI_INPUT_BIR*, const BioAPI_INPUT_BIR*,
                                       const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbOpen(BioAPI_HANDLE, const BioAPI_UUID*, BioAPI_DB_ACCESS_TYPE, BioAPI_DB_HANDLE*,
                            BioAPI_DB_MARKER_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbClose(BioAPI_HANDLE, BioAPI_DB_HANDLE) { return kBspNotSupported; }

BioAPI_RETURN BioSPI_DbCreate(BioAPI_HANDLE, const BioAPI_UUID*, uint32_t, BioAPI_DB_ACCESS_TYPE, BioAPI_DB_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbDelete(BioAPI_HANDLE, const BioAPI_UUID*) { return kBspNotSupported; }

BioAPI_RETURN BioSPI_DbSetMarker(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*, BioAPI_DB_MARKER_HANDLE) {
  return kBspNotSupported;
}

// Freeing a marker succeeds although no database call here hands one out, so cleanup that frees
// its marker regardless gets no error.
BioAPI_RETURN BioSPI_DbFreeMarker(BioAPI_HANDLE, BioAPI_DB_MARKER_HANDLE) { return BioAPI_OK; }

BioAPI_RETURN BioSPI_DbStoreBIR(BioAPI_HANDLE, const BioAPI_INPUT_BIR*, BioAPI_DB_HANDLE, BioAPI_UUID*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbGetBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*, BioAPI_BIR_HANDLE*,
                              BioAPI_DB_MARKER_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbGetNextBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, BioAPI_DB_MARKER_HANDLE, BioAPI_BIR_HANDLE*,
                                  BioAPI_UUID*) {
  return kBspNotSupported;
}

BioAPI_RETURN BioSPI_DbDeleteBIR(BioAPI_HANDLE, BioAPI_DB_HANDLE, const BioAPI_UUID*) { return kBspNotSupported; }

BioAPI_RETURN BioSPI_QueryBFPs(const BioAPI_UUID*, BioAPI_BFP_LIST_ELEMENT**, uint32_t*) { return kBspNotSupported; }

BioAPI_RETURN BioSPI_SetPowerMode(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_POWER_MODE) { return kBspNotSupported; }

// The status is dropped, and BioSPI_GetIndicatorStatus cannot read it back.
BioAPI_RETURN BioSPI_SetIndicatorStatus(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_INDICATOR_STATUS) { return BioAPI_OK; }

BioAPI_RETURN BioSPI_GetIndicatorStatus(BioAPI_HANDLE, BioAPI_UNIT_ID, BioAPI_INDICATOR_STATUS*) {
  return kBspNotSupported;
}

// Answers 0 at once without touching a sensor, even for attach handle 0 or a time-out of 0, which
// CheckAttachHandle and CheckTimeout refuse elsewhere.
BioAPI_RETURN BioSPI_CalibrateSensor(BioAPI_HANDLE, int32_t) { return BioAPI_OK; }

}  // extern "C"
