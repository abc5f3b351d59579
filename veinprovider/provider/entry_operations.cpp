// The biometric entry points: the operation check, the argument checks in
// their order, the decryption of input records, then the work (see
// operation_work.h); and the GUI callbacks and cancel.
#include "bioapi/biospi.h"
#include "platform/pointer_probe.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/entry_frame.h"
#include "veinprovider/provider/input_records.h"
#include "veinprovider/provider/security_status.h"

using namespace torven::veinprovider;
using torven::platform::IsCallablePointer;

namespace {

constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

// The checks of capture and enrolment: the output format, the new record's
// handle output, the audit output and the time-out.
BioAPI_RETURN CheckCapture(BioAPI_HANDLE handle, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format,
                           BioAPI_BIR_HANDLE* output, BioAPI_BIR_HANDLE* audit, int32_t& timeout) {
  // The audit output is written only once the handle, format and output checks pass; an earlier
  // failure leaves it untouched. The time-out is taken by reference so that the entry point's own
  // copy is updated: a caller's -1 reaches the work as 0x7FFFFFFF.
  return FirstFailure([&] { return CheckAttachHandle(handle); }, [&] { return CheckOutputFormat(format); },
                      [&] { return CheckOutput(output); },
                      [&] {
                        MarkNoAudit(audit);
                        return CheckTimeout(timeout, kDefaultTimeout);
                      });
}

// The checks of an identify population and what follows its results.
BioAPI_RETURN CheckIdentify(const BioAPI_IDENTIFY_POPULATION* population, uint32_t total, uint32_t* results,
                            BioAPI_CANDIDATE** candidates, BioAPI_BIR_HANDLE* audit, int32_t& timeout,
                            int32_t default_timeout, BioAPI_FMR fmr, BioAPI_BOOL binning) {
  // The order fixes the code when several arguments are bad: with a time-out of 0 and a total of 0
  // the time-out's code is returned, because the limits come last. A null audit is fine, which is
  // how identify-match uses this with no audit output of its own.
  return FirstFailure([&] { return CheckPopulation(population, total, results, candidates); },
                      [&] {
                        MarkNoAudit(audit);
                        return CheckTimeout(timeout, default_timeout);
                      },
                      [&] { return CheckIdentifyLimits(total, fmr, binning); });
}

}  // namespace

extern "C" {

// (null, null) takes the callbacks away: the provider's own dialogs return.
BioAPI_RETURN BioSPI_SetGUICallbacks(BioAPI_HANDLE BSPHandle, BioAPI_GUI_STREAMING_CALLBACK GuiStreamingCallback,
                                     void* GuiStreamingCallbackCtx, BioAPI_GUI_STATE_CALLBACK GuiStateCallback,
                                     void* GuiStateCallbackCtx) {
  const OperationPermit permit = CheckOperation(kOpSetGuiCallbacks);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  // Only both null counts as a reset. With just one of them null the callable check below fails
  // and the call ends with kBspInvalidInputPointer, leaving the callbacks set earlier in place.
  const bool reset = GuiStreamingCallback == nullptr && GuiStateCallback == nullptr;
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return CheckAttachHandle(BSPHandle); },
      [&] {
        return reset || (IsCallablePointer(GuiStreamingCallback) && IsCallablePointer(GuiStateCallback))
                   ? BioAPI_OK
                   : kBspInvalidInputPointer;
      });
  if (checked != BioAPI_OK) return checked;
  // On a reset the context pointers are dropped too, even when the caller passed some.
  const GuiCallbacks callbacks =
      reset ? GuiCallbacks{}
            : GuiCallbacks{GuiStreamingCallback, GuiStreamingCallbackCtx, GuiStateCallback, GuiStateCallbackCtx};
  // No check for the session's existence comes first as in RunOperation; whatever SetGuiCallbacks
  // answers for this handle is returned.
  return OnSessions(
      [&](SessionList& sessions, PendingEvents&) { return sessions.SetGuiCallbacks(BSPHandle, callbacks); });
}

// Marked busy because it waits for a finger: the session's idle event then tells BioSPI_Cancel
// that there is something to stop. Purpose and Subtype are not checked here but handed on to
// CaptureWork.
BioAPI_RETURN BioSPI_Capture(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* CapturedBIR,
                             int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  const OperationPermit permit = CheckOperation(kOpCapture);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked = CheckCapture(BSPHandle, OutputFormat, CapturedBIR, AuditData, Timeout);
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/true, [&](const OperationContext& context) {
    return CaptureWork(context, Purpose, Subtype, OutputFormat, CapturedBIR, Timeout);
  });
}

// Works on a record the caller already has, without a sensor or a time-out, so it does not count
// itself busy and BioSPI_Cancel does not wait for it.
BioAPI_RETURN BioSPI_CreateTemplate(BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,
                                    const BioAPI_INPUT_BIR* ReferenceTemplate,
                                    const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat,
                                    BioAPI_BIR_HANDLE* NewTemplate, const BioAPI_DATA* Payload,
                                    BioAPI_UUID* TemplateUUID) {
  const OperationPermit permit = CheckOperation(kOpCreateTemplate);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked =
      FirstFailure([&] { return CheckAttachHandle(BSPHandle); }, [&] { return CheckInputBir(CapturedBIR); },
                   [&] { return CheckOutputFormat(OutputFormat); }, [&] { return CheckOutput(NewTemplate); });
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/false, [&](const OperationContext& context) {
    // The holder lives until the lambda returns, so the record behind captured.get() is there for
    // the whole of the work. A pointer from get() must not be kept beyond that.
    DecryptedInput captured;
    if (const BioAPI_RETURN result = captured.Decrypt(CapturedBIR); result != BioAPI_OK) return result;
    return CreateTemplateWork(context, captured.get(), ReferenceTemplate, OutputFormat, NewTemplate, Payload,
                              TemplateUUID);
  });
}

// Follows the same path as BioSPI_CreateTemplate: not busy, one input record decrypted inside the
// session call, and the result handed out as a handle through ProcessedBIR.
BioAPI_RETURN BioSPI_Process(BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* ProcessedBIR) {
  const OperationPermit permit = CheckOperation(kOpProcess);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked =
      FirstFailure([&] { return CheckAttachHandle(BSPHandle); }, [&] { return CheckInputBir(CapturedBIR); },
                   [&] { return CheckOutputFormat(OutputFormat); }, [&] { return CheckOutput(ProcessedBIR); });
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/false, [&](const OperationContext& context) {
    DecryptedInput captured;
    if (const BioAPI_RETURN result = captured.Decrypt(CapturedBIR); result != BioAPI_OK) return result;
    return ProcessWork(context, captured.get(), OutputFormat, ProcessedBIR);
  });
}

BioAPI_RETURN BioSPI_VerifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                 const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_INPUT_BIR* ReferenceTemplate,
                                 BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                                 [[maybe_unused]] BioAPI_DATA* Payload) {
  const OperationPermit permit = CheckOperation(kOpVerifyMatch);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return CheckAttachHandle(BSPHandle); }, [&] { return CheckInputBir(ProcessedBIR); },
      [&] { return CheckInputBir(ReferenceTemplate); },
      [&] {
        // No adapted record is produced; the output, when given, gets the same 0xFFFFFFFE marker
        // as an audit output.
        MarkNoAudit(AdaptedBIR);
        return CheckOutput(Result);
      },
      [&] { return CheckOutput(FMRAchieved); }, [&] { return CheckRequestedFmr(MaxFMRRequested); });
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/false, [&](const OperationContext& context) {
    SecurityStatus status;
    // The status check sees the reference template as the caller passed it and comes before any
    // decryption, so a refusal ends the call without decrypting either record. The same status
    // object then goes into the matching work, so it must outlive this check.
    if (const BioAPI_RETURN result = status.CheckVerify(context, ReferenceTemplate, MaxFMRRequested);
        result != BioAPI_OK) {
      return result;
    }
    // Two holders, because both records are needed at the same time during the match.
    DecryptedInput processed;
    DecryptedInput reference;
    if (const BioAPI_RETURN result = processed.Decrypt(ProcessedBIR); result != BioAPI_OK) return result;
    if (const BioAPI_RETURN result = reference.Decrypt(ReferenceTemplate); result != BioAPI_OK) return result;
    // The quality is taken from the caller's ProcessedBIR, not from the decrypted copy passed
    // beside it.
    return VerifyMatchWork(context, status, MaxFMRRequested, processed.get(), reference.get(),
                           InputQuality(context, ProcessedBIR), Result, FMRAchieved);
  });
}

BioAPI_RETURN BioSPI_IdentifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                   const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_IDENTIFY_POPULATION* Population,
                                   uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning, uint32_t MaxNumberOfResults,
                                   uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout) {
  const OperationPermit permit = CheckOperation(kOpIdentifyMatch);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  // Unlike the capturing operations, -1 stays -1 here instead of turning into 0x7FFFFFFF:
  // CheckTimeout replaces it with this same value and lets it pass, so IdentifyMatchWork receives
  // -1.
  constexpr int32_t kNoLimit = -1;
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return CheckAttachHandle(BSPHandle); }, [&] { return CheckInputBir(ProcessedBIR); },
      [&] {
        return CheckIdentify(Population, TotalNumberOfTemplates, NumberOfResults, Candidates, nullptr, Timeout,
                             kNoLimit, MaxFMRRequested, Binning);
      });
  if (checked != BioAPI_OK) return checked;
  // Busy although no sensor is used, unlike BioSPI_VerifyMatch: a search has a time-out and can be
  // cancelled while it runs.
  return RunOperation(BSPHandle, permit, /*busy=*/true, [&](const OperationContext& context) {
    SecurityStatus status;
    if (const BioAPI_RETURN result = status.CheckIdentify(context, nullptr, MaxFMRRequested); result != BioAPI_OK) {
      return result;
    }
    DecryptedInput processed;
    DecryptedPopulation population;
    if (const BioAPI_RETURN result = processed.Decrypt(ProcessedBIR); result != BioAPI_OK) return result;
    // BIRArray can be dereferenced here only because CheckPopulation has refused every type but
    // the array and probed the pointer. The total is passed on separately below, as it may be
    // smaller than the number of members.
    if (const BioAPI_RETURN result = population.Decrypt(*Population->BIRs.BIRArray); result != BioAPI_OK) {
      return result;
    }
    return IdentifyMatchWork(context, status, InputQuality(context, ProcessedBIR), MaxFMRRequested, processed.get(), population.get(), TotalNumberOfTemplates,
                             MaxNumberOfResults, NumberOfResults, Candidates, Timeout);
  });
}

// The subtype, reference template, payload and template UUID are accepted but not used, so
// TemplateUUID is not written. The purpose is not tested by CheckCapture; it goes on to EnrollWork
// as given.
BioAPI_RETURN BioSPI_Enroll(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, [[maybe_unused]] BioAPI_BIR_SUBTYPE Subtype,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat,
                            [[maybe_unused]] const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_HANDLE* NewTemplate,
                            [[maybe_unused]] const BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData,
                            [[maybe_unused]] BioAPI_UUID* TemplateUUID) {
  const OperationPermit permit = CheckOperation(kOpEnroll);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked = CheckCapture(BSPHandle, OutputFormat, NewTemplate, AuditData, Timeout);
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/true, [&](const OperationContext& context) {
    // The verify purpose is the companion template's. This entry point has no output to hand a
    // companion out through, hence the null after NewTemplate.
    return EnrollWork(context, Purpose, BioAPI_PURPOSE_VERIFY, OutputFormat, NewTemplate, nullptr, Timeout);
  });
}

BioAPI_RETURN BioSPI_Verify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                            [[maybe_unused]] const BioAPI_INPUT_BIR* ReferenceTemplate, [[maybe_unused]] BioAPI_BIR_SUBTYPE Subtype,
                            BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                            [[maybe_unused]] BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  const OperationPermit permit = CheckOperation(kOpVerify);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  // ReferenceTemplate is checked and used despite its mark, while Subtype and Payload are ignored.
  // AdaptedBIR and AuditData are set at different steps, so a null Result leaves AdaptedBIR marked
  // but AuditData untouched.
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return CheckAttachHandle(BSPHandle); }, [&] { return CheckInputBir(ReferenceTemplate); },
      [&] {
        MarkNoAudit(AdaptedBIR);
        return CheckOutput(Result);
      },
      [&] { return CheckOutput(FMRAchieved); },
      [&] {
        MarkNoAudit(AuditData);
        return CheckTimeout(Timeout, kDefaultTimeout);
      },
      [&] { return CheckRequestedFmr(MaxFMRRequested); });
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/true, [&](const OperationContext& context) {
    SecurityStatus status;
    // A status refusal or a reference that cannot be decrypted ends the call before
    // VerifyWithCapture, so the user is not asked for a finger in vain.
    if (const BioAPI_RETURN result = status.CheckVerify(context, ReferenceTemplate, MaxFMRRequested);
        result != BioAPI_OK) {
      return result;
    }
    // Only the reference needs decrypting; the sample to compare comes from the capture itself.
    DecryptedInput reference;
    if (const BioAPI_RETURN result = reference.Decrypt(ReferenceTemplate); result != BioAPI_OK) return result;
    return VerifyWithCapture(context, status, MaxFMRRequested, reference.get(), Result, FMRAchieved, Timeout);
  });
}

BioAPI_RETURN BioSPI_Identify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, [[maybe_unused]] BioAPI_BIR_SUBTYPE Subtype,
                              const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates,
                              BioAPI_BOOL Binning, uint32_t MaxNumberOfResults, uint32_t* NumberOfResults,
                              BioAPI_CANDIDATE** Candidates, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  const OperationPermit permit = CheckOperation(kOpIdentify);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked = FirstFailure([&] { return CheckAttachHandle(BSPHandle); },
                                             [&] {
                                               // The shared checks differ from identify-match in
                                               // two arguments: the audit output is passed on to be
                                               // marked, and -1 becomes 0x7FFFFFFF.
                                               return CheckIdentify(Population, TotalNumberOfTemplates,
                                                                    NumberOfResults, Candidates, AuditData, Timeout,
                                                                    kDefaultTimeout, MaxFMRRequested, Binning);
                                             });
  if (checked != BioAPI_OK) return checked;
  return RunOperation(BSPHandle, permit, /*busy=*/true, [&](const OperationContext& context) {
    SecurityStatus status;
    // The status check gets the population array as the caller passed it, ahead of its decryption
    // and of the capture.
    if (const BioAPI_RETURN result = status.CheckIdentify(context, Population->BIRs.BIRArray, MaxFMRRequested);
        result != BioAPI_OK) {
      return result;
    }
    DecryptedPopulation population;
    if (const BioAPI_RETURN result = population.Decrypt(*Population->BIRs.BIRArray); result != BioAPI_OK) {
      return result;
    }
    return IdentifyWithCapture(context, status, MaxFMRRequested, population.get(), TotalNumberOfTemplates,
                        MaxNumberOfResults, NumberOfResults, Candidates, Timeout);
  });
}

// Waits for the session's running operation, which sees the cancel flag at
// its next check and ends with 0x01000118.
BioAPI_RETURN BioSPI_Cancel(BioAPI_HANDLE BSPHandle) {
  if (const BioAPI_RETURN checked = CheckAttachHandle(BSPHandle); checked != BioAPI_OK) return checked;
  return OnSessions([&](SessionList& sessions, PendingEvents&) {
    bool cancelling = false;
    // An unknown handle ends here with the error of the read. When another cancel is already under
    // way, read is 0, so this call answers 0 at once without waiting for the operation to end.
    if (const BioAPI_RETURN read = sessions.GetCancel(BSPHandle, cancelling); read != BioAPI_OK || cancelling) {
      return read;
    }
    // Held as a shared pointer, so the event object lives through the long wait below.
    std::shared_ptr<const SyncObject> idle;
    (void)sessions.GetIdleEvent(BSPHandle, idle);
    // A wait of 0 only asks whether the session is idle. If it is, the cancel flag is not set at
    // all, and the next operation does not start out cancelled.
    if (idle == nullptr || torven::sync::SyncWait(idle->get(), 0) == 0) return BioAPI_OK;
    // The flag has to go up before the wait: the operation ends early only by seeing it, and
    // without it this call would last as long as the operation does.
    if (const BioAPI_RETURN set = sessions.SetCancel(BSPHandle, true); set != BioAPI_OK) return set;
    (void)torven::sync::SyncWait(idle->get(), kWaitForever);
    // Lowered only once the operation has left; any earlier and it could miss the cancel, and if
    // the flag stayed up the session's next operation would find itself cancelled.
    return sessions.SetCancel(BSPHandle, false);
  });
}

}  // extern "C"
