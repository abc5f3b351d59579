// The relayed biometric operations: capture, template creation, process,
// matching, enrolment, verification and identification. Matching runs where
// the sensor is: match results and candidates come from the client PC, and
// identify populations go there.
#include <cstring>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/server/entry_frame.h"

using namespace torven::remotesensor;

namespace {

// The match outputs of VerifyMatch and Verify: the payload first (the only
// one that can fail), then the rest.
BioAPI_RETURN CopyMatchOutputs(const VCMatchOutputs& m, BioAPI_BIR_HANDLE* adapted, BioAPI_BOOL* result,
                               BioAPI_FMR* fmr_achieved, BioAPI_DATA* payload) {
  if (payload != nullptr) {
    // A failed copy returns before the handle, the match result and the rate are written, and
    // RemoteCall then hands that code to the caller in place of the reply's own result.
    if (const BioAPI_RETURN copied = CopyDataOut(m.payload, payload); copied != BioAPI_OK) return copied;
  }
  // The adapted handle is optional, while the two outputs after it are written without a check, so
  // both callers must refuse null ones before they send.
  if (adapted != nullptr) *adapted = m.adapted_bir;
  *result = m.match_result;
  *fmr_achieved = m.fmr_achieved;
  return BioAPI_OK;
}

// Fills the fields that IdentifyMatch and Identify have in common. The storage must be that of the
// same message, since the copied population lives there and has to last until the request has been
// sent.
void FillPopulation(VCIdentifyFields& m, VCStorage& storage, const BioAPI_IDENTIFY_POPULATION& population,
                    uint32_t total, BioAPI_BOOL binning, uint32_t max_results, int32_t timeout) {
  m.population = VCCopyIdentifyPopulation(storage, population);
  m.total_number_of_templates = total;
  m.binning = binning;
  m.max_number_of_results = max_results;
  m.timeout = timeout;
}

}  // namespace

extern "C" {

BioAPI_RETURN BioSPI_Capture(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* CapturedBIR,
                             int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  // Local calls skip the checks below and leave the arguments to the provider. IsRemote is also
  // false when there is no relay state, in which case Forward answers kNotLoaded.
  if (!IsRemote()) {
    // The macro builds both the looked-up name and the function type from Capture. The arguments
    // are passed on by position, so they must keep the order of the entry point's signature; two
    // swapped integers could still compile.
    return TORVEN_RELAY_FORWARD(Capture, BSPHandle, Purpose, Subtype, OutputFormat, CapturedBIR, Timeout, AuditData);
  }
  // Checked before anything is sent, so a call that could not return its handle never starts a
  // capture on the client PC.
  if (CapturedBIR == nullptr) return kBadOutput;
  // The handle given as the last argument marks this as a capture-type call: if the wait ends in
  // E_ABORT, RemoteCall posts a Cancel for it and returns 0x01000704. Other send failures return
  // 0x01000701 without a Cancel. Both lambdas run before RemoteCall returns, so they can hold the
  // parameters by reference.
  return RemoteCall<CVCData_Capture>(
      VCDataType::kCapture,
      [&](CVCData_Capture& m) {
        m.bsp_handle = BSPHandle;
        m.purpose = Purpose;
        m.subtype = Subtype;
        m.output_format = VCCopyValue(m.storage(), OutputFormat);
        m.timeout = Timeout;
      },
      [&](const CVCData_Capture& m) {
        *CapturedBIR = m.captured_bir;
        // Runs for any reply that arrived, even one whose result is an error code, so the outputs
        // are already written when the caller sees that code.
        if (AuditData != nullptr) *AuditData = m.audit_data;
        // This reports only that the copying worked; RemoteCall then returns the client's result,
        // which may still be an error.
        return BioAPI_RETURN{BioAPI_OK};
      },
      BSPHandle);
}

BioAPI_RETURN BioSPI_CreateTemplate(BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,
                                    const BioAPI_INPUT_BIR* ReferenceTemplate,
                                    const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat,
                                    BioAPI_BIR_HANDLE* NewTemplate, const BioAPI_DATA* Payload,
                                    BioAPI_UUID* TemplateUUID) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(CreateTemplate, BSPHandle, CapturedBIR, ReferenceTemplate, OutputFormat, NewTemplate,
                                Payload, TemplateUUID);
  }
  // Input is checked before output, so a call with both wrong gets kBadInput.
  if (!ValidInputBIR(CapturedBIR)) return kBadInput;
  if (NewTemplate == nullptr) return kBadOutput;
  // No capture handle is passed, so a time-out returns kCallAborted without posting a Cancel.
  return RemoteCall<CVCData_CreateTemplate>(
      VCDataType::kCreateTemplate,
      [&](CVCData_CreateTemplate& m) {
        // The filling runs inside RemoteCall's try block: a std::bad_alloc raised here becomes
        // kRelayMemoryError, nothing is sent, and no exception crosses the C entry point.
        m.SetRequest(BSPHandle, CapturedBIR, ReferenceTemplate, OutputFormat, Payload);
      },
      [&](const CVCData_CreateTemplate& m) {
        *NewTemplate = m.new_template;
        // A UUID is a byte array, which cannot be assigned, so its bytes are copied when the
        // caller asked for them.
        if (TemplateUUID != nullptr) std::memcpy(TemplateUUID, m.template_uuid, sizeof(BioAPI_UUID));
        return BioAPI_RETURN{BioAPI_OK};
      });
}

BioAPI_RETURN BioSPI_Process(BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* ProcessedBIR) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(Process, BSPHandle, CapturedBIR, OutputFormat, ProcessedBIR);
  if (!ValidInputBIR(CapturedBIR)) return kBadInput;
  if (ProcessedBIR == nullptr) return kBadOutput;
  return RemoteCall<CVCData_Process>(
      VCDataType::kProcess,
      [&](CVCData_Process& m) {
        m.bsp_handle = BSPHandle;
        // The dereference relies on the ValidInputBIR check above, which refuses a null pointer.
        // The copy belongs to the message's storage and is wiped and freed with it when RemoteCall
        // returns.
        m.captured_bir = VCCopyInputBIR(m.storage(), *CapturedBIR);
        m.output_format = VCCopyValue(m.storage(), OutputFormat);
      },
      [&](const CVCData_Process& m) {
        *ProcessedBIR = m.processed_bir;
        return BioAPI_RETURN{BioAPI_OK};
      });
}

BioAPI_RETURN BioSPI_VerifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                 const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_INPUT_BIR* ReferenceTemplate,
                                 BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                                 BioAPI_DATA* Payload) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(VerifyMatch, BSPHandle, MaxFMRRequested, ProcessedBIR, ReferenceTemplate, AdaptedBIR,
                                Result, FMRAchieved, Payload);
  }
  // Both records are required here. For example, an input of form 2 with a null record pointer is
  // refused, while one of form 4 passes as it is.
  if (!ValidInputBIR(ProcessedBIR) || !ValidInputBIR(ReferenceTemplate)) return kBadInput;
  if (Result == nullptr || FMRAchieved == nullptr) return kBadOutput;
  // Both records travel with the request and nothing is captured, so there is no capture handle to
  // cancel on a time-out.
  return RemoteCall<CVCData_VerifyMatch>(
      VCDataType::kVerifyMatch,
      [&](CVCData_VerifyMatch& m) {
        m.bsp_handle = BSPHandle;
        m.max_fmr_requested = MaxFMRRequested;
        m.processed_bir = VCCopyInputBIR(m.storage(), *ProcessedBIR);
        m.reference_template = VCCopyInputBIR(m.storage(), *ReferenceTemplate);
      },
      [&](const CVCData_VerifyMatch& m) { return CopyMatchOutputs(m, AdaptedBIR, Result, FMRAchieved, Payload); });
}

BioAPI_RETURN BioSPI_IdentifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                   const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_IDENTIFY_POPULATION* Population,
                                   uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning, uint32_t MaxNumberOfResults,
                                   uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(IdentifyMatch, BSPHandle, MaxFMRRequested, ProcessedBIR, Population,
                                TotalNumberOfTemplates, Binning, MaxNumberOfResults, NumberOfResults, Candidates,
                                Timeout);
  }
  // The population's pointers are checked according to its type, because FillPopulation copies
  // what they lead to: an array type with null Members is refused here and not met during the
  // copy.
  if (!ValidInputBIR(ProcessedBIR) || !ValidPopulation(Population)) return kBadInput;
  if (NumberOfResults == nullptr || Candidates == nullptr) return kBadOutput;
  // Timeout travels in the message for the client to apply, but with no capture handle given,
  // giving up on the reply posts no Cancel.
  return RemoteCall<CVCData_IdentifyMatch>(
      VCDataType::kIdentifyMatch,
      [&](CVCData_IdentifyMatch& m) {
        m.bsp_handle = BSPHandle;
        m.max_fmr_requested = MaxFMRRequested;
        m.processed_bir = VCCopyInputBIR(m.storage(), *ProcessedBIR);
        FillPopulation(m, m.storage(), *Population, TotalNumberOfTemplates, Binning, MaxNumberOfResults, Timeout);
      },
      [&](const CVCData_IdentifyMatch& m) {
        // The candidates in the reply are held by the message, which ends with RemoteCall, so the
        // caller must get its own copy. A failure to make it replaces the reply's result.
        return CopyCandidatesOut(m.candidates, m.number_of_results, Candidates, NumberOfResults);
      });
}

BioAPI_RETURN BioSPI_Enroll(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat,
                            const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_HANDLE* NewTemplate,
                            const BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData,
                            BioAPI_UUID* TemplateUUID) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(Enroll, BSPHandle, Purpose, Subtype, OutputFormat, ReferenceTemplate, NewTemplate,
                                Payload, Timeout, AuditData, TemplateUUID);
  }
  // The new template's handle is the one pointer this call insists on; AuditData and TemplateUUID
  // may be null and are then skipped.
  if (NewTemplate == nullptr) return kBadOutput;
  // Enrolment captures at the client PC, so the handle goes along as in Capture and a time-out
  // cancels the capture left running there.
  return RemoteCall<CVCData_Enroll>(
      VCDataType::kEnroll,
      [&](CVCData_Enroll& m) {
        m.SetRequest(BSPHandle, Purpose, Subtype, OutputFormat, ReferenceTemplate, Payload, Timeout);
      },
      [&](const CVCData_Enroll& m) {
        *NewTemplate = m.new_template;
        if (AuditData != nullptr) *AuditData = m.audit_data;
        if (TemplateUUID != nullptr) std::memcpy(TemplateUUID, m.template_uuid, sizeof(BioAPI_UUID));
        return BioAPI_RETURN{BioAPI_OK};
      },
      BSPHandle);
}

BioAPI_RETURN BioSPI_Verify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                            const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_SUBTYPE Subtype,
                            BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                            BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(Verify, BSPHandle, MaxFMRRequested, ReferenceTemplate, Subtype, AdaptedBIR, Result,
                                FMRAchieved, Payload, Timeout, AuditData);
  }
  // Unlike VerifyMatch, the request carries no processed record, only the template to compare
  // with, so that is the one input to check.
  if (!ValidInputBIR(ReferenceTemplate)) return kBadInput;
  if (Result == nullptr || FMRAchieved == nullptr) return kBadOutput;
  return RemoteCall<CVCData_Verify>(
      VCDataType::kVerify,
      [&](CVCData_Verify& m) {
        m.bsp_handle = BSPHandle;
        m.max_fmr_requested = MaxFMRRequested;
        m.reference_template = VCCopyInputBIR(m.storage(), *ReferenceTemplate);
        m.subtype = Subtype;
        m.timeout = Timeout;
      },
      [&](const CVCData_Verify& m) {
        const BioAPI_RETURN copied = CopyMatchOutputs(m, AdaptedBIR, Result, FMRAchieved, Payload);
        // The audit handle is written only after the payload copy has succeeded, so a failed copy
        // leaves this output untouched like the others.
        if (copied == BioAPI_OK && AuditData != nullptr) *AuditData = m.audit_data;
        return copied;
      },
      BSPHandle);
}

BioAPI_RETURN BioSPI_Identify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, BioAPI_BIR_SUBTYPE Subtype,
                              const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates,
                              BioAPI_BOOL Binning, uint32_t MaxNumberOfResults, uint32_t* NumberOfResults,
                              BioAPI_CANDIDATE** Candidates, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(Identify, BSPHandle, MaxFMRRequested, Subtype, Population, TotalNumberOfTemplates,
                                Binning, MaxNumberOfResults, NumberOfResults, Candidates, Timeout, AuditData);
  }
  // No input record is checked because the request has none: the sample comes from the sensor, and
  // only the population is sent.
  if (!ValidPopulation(Population)) return kBadInput;
  if (NumberOfResults == nullptr || Candidates == nullptr) return kBadOutput;
  return RemoteCall<CVCData_Identify>(
      VCDataType::kIdentify,
      [&](CVCData_Identify& m) {
        m.bsp_handle = BSPHandle;
        m.max_fmr_requested = MaxFMRRequested;
        m.subtype = Subtype;
        FillPopulation(m, m.storage(), *Population, TotalNumberOfTemplates, Binning, MaxNumberOfResults, Timeout);
      },
      [&](const CVCData_Identify& m) {
        const BioAPI_RETURN copied = CopyCandidatesOut(m.candidates, m.number_of_results, Candidates, NumberOfResults);
        // As in Verify, the audit handle waits for the copy that can fail; if the candidates
        // cannot be copied, AuditData keeps its value and the copy's code is returned.
        if (copied == BioAPI_OK && AuditData != nullptr) *AuditData = m.audit_data;
        return copied;
      },
      BSPHandle);
}

}  // extern "C"
