/*
 * Each check answers with 0 or the single code the entry point should return, before any session
 * is looked up. Nothing is remembered between calls, but MarkNoAudit and CheckTimeout write
 * through their arguments, so callers must go on with the time-out as it stands afterwards. The
 * entry points chain these checks and stop at the first failure; the work that follows
 * dereferences the pointers probed here and does not probe them again.
 */
#include "veinprovider/provider/entry_checks.h"

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "platform/pointer_probe.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {

using platform::IsReadablePointer;
using platform::IsWritablePointer;

OperationPermit CheckOperation(std::uint32_t operation_bit) {
  const BioAPI_RETURN mode = NvBioFPI_CheckMode(operation_bit);
  if (mode == BioAPI_OK) return {BioAPI_OK, true};
  if (mode == NVCB_CODE(NVCB_NOT_RESTRICTED)) return {BioAPI_OK, false};
  return {mode, false};
}

BioAPI_RETURN CheckAttachHandle(BioAPI_HANDLE handle) { return handle == 0 ? kBspInvalidBspHandle : BioAPI_OK; }

BioAPI_RETURN CheckOutputFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format) {
  if (format == nullptr) return BioAPI_OK;
  return IsSupportedFormat(*format) ? BioAPI_OK : kBspUnsupportedFormat;
}

BioAPI_RETURN CheckOutput(const void* output) {
  return IsWritablePointer(output, 1) ? BioAPI_OK : kBspInvalidOutputPointer;
}

void MarkNoAudit(BioAPI_BIR_HANDLE* audit) {
  constexpr BioAPI_BIR_HANDLE kNoAuditRecord = static_cast<BioAPI_BIR_HANDLE>(0xFFFFFFFE);
  if (audit != nullptr) *audit = kNoAuditRecord;
}

BioAPI_RETURN CheckTimeout(std::int32_t& timeout, std::int32_t default_timeout) {
  // The default goes in before the range tests, so a default of -1 also works: identify-match
  // passes -1, which stays -1, is neither below -1 nor 0, and gives 0.
  if (timeout == -1) timeout = default_timeout;
  if (timeout < -1) return kBspInvalidData;
  return timeout == 0 ? kBspTimeoutExpired : BioAPI_OK;
}

BioAPI_RETURN CheckInputBir(const BioAPI_INPUT_BIR* input) {
  if (!IsReadablePointer(input, sizeof *input)) return kBspInvalidInputPointer;
  // Form decides which member of InputBIR holds the pointer, so only that one is probed.
  switch (input->Form) {
    case BioAPI_DATABASE_ID_INPUT:
      return IsReadablePointer(input->InputBIR.BIRinDb, sizeof(BioAPI_DBBIR_ID)) ? BioAPI_OK
                                                                                  : kBspInvalidInputPointer;
    case BioAPI_BIR_HANDLE_INPUT:
      return IsReadablePointer(input->InputBIR.BIRinBSP, sizeof(BioAPI_BIR_HANDLE)) ? BioAPI_OK
                                                                                     : kBspInvalidInputPointer;
    case BioAPI_FULLBIR_INPUT:
      return IsReadablePointer(input->InputBIR.BIR, sizeof(BioAPI_BIR)) ? BioAPI_OK : kBspInvalidInputPointer;
    default:
      return BioAPI_OK;
  }
}

BioAPI_RETURN CheckRequestedFmr(BioAPI_FMR fmr) { return fmr < -1 ? kBspInvalidData : BioAPI_OK; }

BioAPI_RETURN CheckPopulation(const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                              const std::uint32_t* number_of_results, BioAPI_CANDIDATE* const* candidates) {
  if (!IsReadablePointer(population, sizeof *population)) return kBspInvalidInputPointer;
  // A preset population would be read as an array it is not.
  if (population->Type != BioAPI_ARRAY_TYPE) return kBspInvalidData;
  const BioAPI_BIR_ARRAY_POPULATION* array = population->BIRs.BIRArray;
  // Members is read through the array pointer, so the array has to be probed first; the || stops
  // before that read when the probe fails.
  if (!IsReadablePointer(array, sizeof *array) || !IsReadablePointer(array->Members, sizeof(BioAPI_BIR))) {
    return kBspInvalidInputPointer;
  }
  // Fewer templates than members is allowed: 3 of 10 passes, 11 of 10 is refused.
  if (total_templates > array->NumberOfMembers) return kBspInvalidData;
  if (!IsWritablePointer(number_of_results, sizeof *number_of_results) ||
      !IsWritablePointer(candidates, sizeof(BioAPI_CANDIDATE))) {
    return kBspInvalidOutputPointer;
  }
  return BioAPI_OK;
}

BioAPI_RETURN CheckIdentifyLimits(std::uint32_t total_templates, BioAPI_FMR fmr, BioAPI_BOOL binning) {
  // MaxIdentify is 0xFFFFFFFF: no total goes beyond it.
  if (total_templates == 0) return kBspNoInputBirs;
  // A total of 0 has already returned, so it wins over a bad rate or binning in the same call.
  return fmr < -1 || binning == BioAPI_TRUE ? kBspInvalidData : BioAPI_OK;
}

}  // namespace torven::veinprovider
