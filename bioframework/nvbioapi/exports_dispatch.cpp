// The per-attachment exports of NvBioAPI.dll. Most pass their arguments to
// the provider's entry point of the same name unchanged; the six below the
// plain ones also copy what the provider hands back into framework memory.
#include "bioapi/bioapi.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/attachment_dispatch.h"
#include "bioframework/nvbioapi/export_guard.h"
#include "bioframework/nvbioapi/result_copy.h"

using namespace torven::bioframework;

namespace {

// A location the provider fills with a data block must be writable; it is
// cleared before the call.
BioAPI_RETURN ClearOutputData(BioAPI_DATA* data) {
  // A null location means the caller does not want the data. That counts as success here, so the
  // exports test the pointer again before they copy.
  if (data == nullptr) return BioAPI_OK;
  if (IsWritable(data, sizeof *data) != BioAPI_OK) return BioAPIERR_INVALID_OUTPUT_POINTER;
  *data = BioAPI_DATA{};
  // From here on a call that fails before the provider writes, for example on a bad handle, leaves
  // the caller an empty block with a null pointer rather than leftover bytes.
  return BioAPI_OK;
}

// Copies a candidate array the provider returned; a failed copy leaves no
// candidates and a result count of 0.
BioAPI_RETURN TakeCandidates(uint32_t* count, BioAPI_CANDIDATE** candidates, ProviderFree provider_free) {
  // Runs only after the provider reported success. If either location is null, or no array came
  // back, there is nothing to copy or give back.
  if (count == nullptr || candidates == nullptr || *candidates == nullptr) return BioAPI_OK;
  if (*count == 0) {  // an empty result still hands back the provider's array
    // The array belongs to the provider, so it goes back through the provider's own free handler
    // and not through BioAPI_Free. Clearing the pointer afterwards keeps the application from
    // freeing it again.
    ReturnToProvider(provider_free, *candidates);
    *candidates = nullptr;
    return BioAPI_OK;
  }
  // The count is read before the copy and sizes it. With a count of 3 and a successful copy, the
  // caller keeps 3 and a pointer to framework memory.
  const BioAPI_RETURN result = CopyProviderCandidates(*count, candidates, provider_free);
  // If the copy fails the count drops to 0 along with the error, so a caller that loops over the
  // results without testing the return code visits none.
  if (result != BioAPI_OK) *count = 0;
  return result;
}

}  // namespace

extern "C" {

// Defines one export for each entry of the list. The parameters and arguments come in with their
// own parentheses, so "entry arguments" expands to a complete call. Each parameter list must name
// its handle BSPHandle, because the body uses that name. The provider's free handler is ignored,
// as these calls copy nothing back.
#define TORVEN_DEFINE_PLAIN_CALL(name, slot, parameters, arguments)                                  \
  BioAPI_RETURN BioAPI_##name parameters {                                                           \
    return Guarded([&] {                                                                             \
      return CallAttachment<BioSPI_##name##_t>(BSPHandle, slot,                                      \
                                               [&](BioSPI_##name##_t entry, ProviderFree) { return entry arguments; }); \
    });                                                                                              \
  }
TORVEN_BIOAPI_PLAIN_CALLS(TORVEN_DEFINE_PLAIN_CALL)
#undef TORVEN_DEFINE_PLAIN_CALL

BioAPI_RETURN BioAPI_ControlUnit(BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, uint32_t ControlCode,
                                 const BioAPI_DATA* InputData, BioAPI_DATA* OutputData) {
  return Guarded([&] {
    if (const BioAPI_RETURN result = ClearOutputData(OutputData); result != BioAPI_OK) return result;
    // The slot number and the function type must describe the same provider entry, since the type
    // decides the signature through which the entry is called. Changing one means changing the
    // other; this applies to each slot below.
    return CallAttachment<BioSPI_ControlUnit_t>(BSPHandle, 2, [&](auto entry, ProviderFree provider_free) {
      const BioAPI_RETURN result = entry(BSPHandle, UnitId, ControlCode, InputData, OutputData);
      // A provider error is passed on as it is and nothing is copied. The null test is needed
      // because ClearOutputData accepts a null OutputData.
      if (result != BioAPI_OK || OutputData == nullptr) return result;
      return CopyProviderData(*OutputData, false, provider_free);
    });
  });
}

BioAPI_RETURN BioAPI_GetBIRFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR* BIR) {
  return Guarded([&] {
    // ClearOutputData is not used here, so a null BIR gets no exemption: the record is the whole
    // result of this call, and its fields are written next.
    if (IsWritable(BIR, sizeof *BIR) != BioAPI_OK) return BioAPIERR_INVALID_OUTPUT_POINTER;
    // Only the two data blocks are cleared, as they are the parts that hold pointers. The header
    // keeps the caller's values until the provider fills it in.
    BIR->BiometricData = BioAPI_DATA{};
    BIR->SecurityBlock = BioAPI_DATA{};
    return CallAttachment<BioSPI_GetBIRFromHandle_t>(BSPHandle, 4, [&](auto entry, ProviderFree provider_free) {
      const BioAPI_RETURN result = entry(BSPHandle, Handle, BIR);
      // On success the record is handed to CopyProviderBir, which replaces provider memory with
      // framework memory, so the application can release the blocks with BioAPI_Free.
      return result != BioAPI_OK ? result : CopyProviderBir(*BIR, provider_free);
    });
  });
}

BioAPI_RETURN BioAPI_VerifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                 const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_INPUT_BIR* ReferenceTemplate,
                                 BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                                 BioAPI_DATA* Payload) {
  return Guarded([&] {
    // The payload is checked and cleared before the attachment is looked up, so an unwritable
    // location is reported even when the handle is wrong as well.
    if (const BioAPI_RETURN result = ClearOutputData(Payload); result != BioAPI_OK) return result;
    return CallAttachment<BioSPI_VerifyMatch_t>(BSPHandle, 12, [&](auto entry, ProviderFree provider_free) {
      // BioAPI_OK means that the comparison ran, not that the records matched; the decision is in
      // Result. Result, FMRAchieved and AdaptedBIR hold plain values or handles, so the provider
      // writes them directly and only the payload needs copying.
      const BioAPI_RETURN result = entry(BSPHandle, MaxFMRRequested, ProcessedBIR, ReferenceTemplate, AdaptedBIR,
                                         Result, FMRAchieved, Payload);
      if (result != BioAPI_OK || Payload == nullptr) return result;
      return CopyProviderData(*Payload, true, provider_free);
    });
  });
}

BioAPI_RETURN BioAPI_IdentifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                   const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_IDENTIFY_POPULATION* Population,
                                   uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning, uint32_t MaxNumberOfResults,
                                   uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout) {
  return Guarded([&] {
    return CallAttachment<BioSPI_IdentifyMatch_t>(BSPHandle, 13, [&](auto entry, ProviderFree provider_free) {
      const BioAPI_RETURN result = entry(BSPHandle, MaxFMRRequested, ProcessedBIR, Population, TotalNumberOfTemplates,
                                         Binning, MaxNumberOfResults, NumberOfResults, Candidates, Timeout);
      // Candidates are taken over only on success. After a provider error the count and the array
      // pointer stay as the provider left them.
      return result != BioAPI_OK ? result : TakeCandidates(NumberOfResults, Candidates, provider_free);
    });
  });
}

BioAPI_RETURN BioAPI_Verify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                            const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_SUBTYPE Subtype,
                            BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                            BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  return Guarded([&] {
    if (const BioAPI_RETURN result = ClearOutputData(Payload); result != BioAPI_OK) return result;
    return CallAttachment<BioSPI_Verify_t>(BSPHandle, 15, [&](auto entry, ProviderFree provider_free) {
      const BioAPI_RETURN result = entry(BSPHandle, MaxFMRRequested, ReferenceTemplate, Subtype, AdaptedBIR, Result,
                                         FMRAchieved, Payload, Timeout, AuditData);
      if (result != BioAPI_OK || Payload == nullptr) return result;
      // AuditData needs no such step: it receives a BIR handle, not a pointer to provider memory.
      // The record behind a handle is fetched through BioAPI_GetBIRFromHandle.
      return CopyProviderData(*Payload, true, provider_free);
    });
  });
}

BioAPI_RETURN BioAPI_Identify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, BioAPI_BIR_SUBTYPE Subtype,
                              const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates,
                              BioAPI_BOOL Binning, uint32_t MaxNumberOfResults, uint32_t* NumberOfResults,
                              BioAPI_CANDIDATE** Candidates, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  return Guarded([&] {
    return CallAttachment<BioSPI_Identify_t>(BSPHandle, 16, [&](auto entry, ProviderFree provider_free) {
      const BioAPI_RETURN result = entry(BSPHandle, MaxFMRRequested, Subtype, Population, TotalNumberOfTemplates,
                                         Binning, MaxNumberOfResults, NumberOfResults, Candidates, Timeout, AuditData);
      // Uses the same takeover as BioAPI_IdentifyMatch, so both identify calls follow one rule for
      // empty results and failed copies.
      return result != BioAPI_OK ? result : TakeCandidates(NumberOfResults, Candidates, provider_free);
    });
  });
}

}  // extern "C"
