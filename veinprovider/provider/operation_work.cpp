/*
 * Carries out the provider's operations on one attached session: capture, template making,
 * matching, enrolment and sensor control. Work that captures runs under the session's busy lock
 * through UnderBusyLock, while matching of records already given goes straight to the matching
 * code. Verification and identification with a capture share one path: WithCapturedProbe makes a
 * probe template, passes it by handle to the same matching steps that serve given records, then
 * signals the finding. Matching also passes its outcome through the SecurityStatus before the call
 * returns. When both the work and the release of the session fail, the work's error is the one
 * reported.
 */
#include "veinprovider/provider/operation_work.h"

#include "veinprovider/provider/enrollment.h"
#include "veinprovider/provider/flow_signals.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/record_work.h"
#include "veinprovider/provider/security_status.h"
#include "veinprovider/provider/sensor_port.h"
#include "veinprovider/provider/sensor_units.h"
#include "veinprovider/provider/session_capture_guide.h"

namespace torven::veinprovider {
namespace {

// The session's busy lock around `work`; a session without sensor cannot
// capture (0x0100011A).
template <class Work>
BioAPI_RETURN UnderBusyLock(const OperationContext& context, Work&& work) {
  const BioAPI_RETURN locked = context.sessions.TryBusyLock(context.attach_handle);
  // The lock's answer for a bad unit is turned into the invalid handle code here; other lock
  // errors pass on as they are. In both cases the work has not run and there is nothing to
  // release.
  if (locked == kBspInvalidUnitId) return kBspInvalidBspHandle;
  if (locked != BioAPI_OK) return locked;
  const BioAPI_RETURN result = work();
  // Released whatever the work returned, since a session left locked would refuse later captures.
  // The release code is reported only when the work succeeded.
  const BioAPI_RETURN released = context.sessions.ReleaseBusyLock(context.attach_handle);
  return result != BioAPI_OK ? result : released;
}

// A probe template of `purpose` (1 or 2) from a guided capture, with the
// signals around the capture. Both handles are freed with `probe`.
BioAPI_RETURN CaptureProbe(const OperationContext& context, CaptureGuide& guide, BioAPI_BIR_PURPOSE purpose,
                           std::int32_t timeout, HeldRecord& probe) {
  SignalBeforeCapture(guide, Flow::kMatching);
  // Local to this function, so the raw capture is freed on return; only the template made from it
  // lives on, in the caller's `probe`.
  HeldRecord capture(context.sessions, context.attach_handle);
  const BioAPI_RETURN captured =
      CaptureRecord(guide, context.sessions, context.attach_handle, purpose, nullptr, capture.handle(), timeout);
  // Comes before the result is looked at, so that the signal before the capture is followed by
  // this one on failure too.
  SignalAfterCapture(guide);
  if (captured != BioAPI_OK) {
    SignalCaptureFailed(guide, captured);
    return captured;
  }
  // The template is made from this fetched record rather than from the handle, which also lets the
  // format be checked first.
  OwnedBir record;
  if (const BioAPI_RETURN fetched = context.sessions.FetchRecord(context.attach_handle, capture.handle(), record.get());
      fetched != BioAPI_OK) {
    return fetched;
  }
  if (!IsSupportedFormat(record.get().Header.Format)) return kBspUnsupportedFormat;
  return TemplateFromRecord(context.sessions, context.attach_handle, record.get(), TemplateKind::kMatching,
                            probe.handle());
}

// Under the busy lock: captures a probe of `purpose`, runs
// `match(probe, found)` on it and signals whether it found the finger. The
// capture and probe records are freed on every path.
template <class Match>
BioAPI_RETURN WithCapturedProbe(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                                Match&& match) {
  return UnderBusyLock(context, [&] {
    const auto guide = SessionCaptureGuide(context);
    // Declared out here and not in CaptureProbe because the record must last until `match` is
    // done. It is freed when this lambda ends, which is before UnderBusyLock gives the lock back.
    HeldRecord probe(context.sessions, context.attach_handle);
    if (const BioAPI_RETURN captured = CaptureProbe(context, *guide, purpose, timeout, probe);
        captured != BioAPI_OK) {
      return captured;
    }
    BioAPI_INPUT_BIR probe_input{};
    probe_input.Form = BioAPI_BIR_HANDLE_INPUT;
    // Points into `probe` and copies nothing, so `probe_input` must not outlive it.
    probe_input.InputBIR.BIRinBSP = &probe.handle();
    bool found = false;
    const BioAPI_RETURN matched = match(probe_input, found);
    // A match that fails with an error signals neither accepted nor refused: no decision was
    // reached, and `found` is not looked at.
    if (matched != BioAPI_OK) return matched;
    if (found) {
      SignalAccepted(*guide);
    } else {
      SignalRefused(*guide, Flow::kMatching);
    }
    return matched;
  });
}

// Takes no busy lock itself: IdentifyWithCapture calls it with the lock held, IdentifyMatchWork
// without.
BioAPI_RETURN Identify(const OperationContext& context, SecurityStatus& status, BioAPI_QUALITY quality,
                       BioAPI_FMR max_fmr, const BioAPI_INPUT_BIR* processed,
                       const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total, std::uint32_t max_results,
                       std::uint32_t* number_of_results, BioAPI_CANDIDATE** candidates, std::int32_t timeout) {
  std::vector<Candidate> found;
  const IdentifyRequest request{max_fmr, total, max_results, timeout};
  if (const BioAPI_RETURN result =
          IdentifyInPopulation(context.sessions, context.attach_handle, processed, population, request, found);
      result != BioAPI_OK) {
    return result;
  }
  // Must come before HandOutCandidates, which copies each achieved FMR into the caller's array;
  // concealing `found` later would leave that array unchanged.
  status.Conceal(found);
  BioAPI_CANDIDATE* array = nullptr;
  // The caller's outputs are set only past this point, so running out of memory leaves them
  // untouched. With no match the hand-out succeeds with a null array, and the count becomes 0.
  if (const BioAPI_RETURN handed = HandOutCandidates(found, array); handed != BioAPI_OK) return handed;
  *candidates = array;
  *number_of_results = static_cast<std::uint32_t>(found.size());
  return status.UpdateIdentify(*number_of_results, array, quality);
}

constexpr std::uint32_t kControlOpenSensor = 1;
constexpr std::uint32_t kControlCloseSensor = 2;
constexpr std::uint32_t kControlBuzzer = 3;
constexpr std::uint32_t kControlPilotLed = 4;
constexpr std::uint32_t kControlBuzzerSwitch = 5;
// Three values of 4 bytes each, read at offsets 0, 4 and 8.
constexpr std::size_t kBuzzerInputSize = 12;
// Four values of 4 bytes each, read at offsets 0, 4, 8 and 12.
constexpr std::size_t kPilotLedInputSize = 16;
constexpr std::size_t kBuzzerSwitchInputSize = 1;

}  // namespace

// The subtype is unnamed and has no effect here. The new record's handle goes straight into
// `*captured`.
BioAPI_RETURN CaptureWork(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_SUBTYPE,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format, BioAPI_BIR_HANDLE* captured,
                          std::int32_t timeout) {
  return UnderBusyLock(context, [&] {
    const auto guide = SessionCaptureGuide(context);
    return CaptureRecord(*guide, context.sessions, context.attach_handle, purpose, output_format, *captured, timeout);
  });
}

// Works from the captured record alone; the unnamed parameters have no effect on the template. No
// busy lock is taken, as the sensor is not used.
BioAPI_RETURN CreateTemplateWork(const OperationContext& context, const BioAPI_INPUT_BIR* captured,
                                 const BioAPI_INPUT_BIR*, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                                 BioAPI_BIR_HANDLE* new_template, const BioAPI_DATA*, BioAPI_UUID*) {
  return CreateTemplateRecord(context.sessions, context.attach_handle, captured, *new_template);
}

BioAPI_RETURN ProcessWork(const OperationContext& context, const BioAPI_INPUT_BIR* captured,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE* processed) {
  return ProcessRecord(context.sessions, context.attach_handle, captured, *processed);
}

BioAPI_RETURN VerifyMatchWork(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                              const BioAPI_INPUT_BIR* processed, const BioAPI_INPUT_BIR* reference,
                              BioAPI_QUALITY quality, BioAPI_BOOL* result, BioAPI_FMR* fmr_achieved) {
  MatchOutcome outcome;
  if (const BioAPI_RETURN matched =
          MatchProcessed(context.sessions, context.attach_handle, max_fmr, processed, reference, outcome);
      matched != BioAPI_OK) {
    return matched;
  }
  // The status gets the outcome before it is copied out. The outputs are written even when this
  // update returns an error, but not when the match itself failed above.
  const BioAPI_RETURN updated = status.UpdateVerify(outcome, quality);
  *result = outcome.result;
  *fmr_achieved = outcome.achieved;
  return updated;
}

BioAPI_RETURN IdentifyMatchWork(const OperationContext& context, SecurityStatus& status, BioAPI_QUALITY quality,
                                BioAPI_FMR max_fmr, const BioAPI_INPUT_BIR* processed,
                                const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                                std::uint32_t max_results, std::uint32_t* number_of_results,
                                BioAPI_CANDIDATE** candidates, std::int32_t timeout) {
  return Identify(context, status, quality, max_fmr, processed, population, total_templates, max_results,
                  number_of_results, candidates, timeout);
}

BioAPI_RETURN EnrollWork(const OperationContext& context, BioAPI_BIR_PURPOSE purpose,
                         BioAPI_BIR_PURPOSE companion_purpose, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format,
                         BioAPI_BIR_HANDLE* new_template, BioAPI_BIR_HANDLE* companion_template, std::int32_t timeout) {
  // Checked before the busy lock is taken, so a bad pair of purposes fails without asking the user
  // for a finger.
  if (const BioAPI_RETURN checked = CheckEnrollPurposes(purpose, companion_purpose); checked != BioAPI_OK) {
    return checked;
  }
  return UnderBusyLock(context, [&] {
    const auto guide = SessionCaptureGuide(context);
    return EnrollFromCaptures(*guide, context.sessions, context.attach_handle,
                              EnrollmentRequest{purpose, companion_purpose, output_format, timeout},
                              EnrollmentOutputs{new_template, companion_template});
  });
}

BioAPI_RETURN VerifyWithCapture(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                                const BioAPI_INPUT_BIR* reference, BioAPI_BOOL* result, BioAPI_FMR* fmr_achieved,
                                std::int32_t timeout) {
  // The captured probe goes through VerifyMatchWork like a record given by the caller, with
  // kCapturedQuality standing for the quality a caller would pass.
  return WithCapturedProbe(context, BioAPI_PURPOSE_VERIFY, timeout, [&](const BioAPI_INPUT_BIR& probe, bool& found) {
    const BioAPI_RETURN matched =
        VerifyMatchWork(context, status, max_fmr, &probe, reference, kCapturedQuality, result, fmr_achieved);
    found = *result == BioAPI_TRUE;
    return matched;
  });
}

BioAPI_RETURN IdentifyWithCapture(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                                  const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                                  std::uint32_t max_results, std::uint32_t* number_of_results,
                                  BioAPI_CANDIDATE** candidates, std::int32_t timeout) {
  return WithCapturedProbe(context, BioAPI_PURPOSE_IDENTIFY, timeout, [&](const BioAPI_INPUT_BIR& probe, bool& found) {
    const BioAPI_RETURN identified = Identify(context, status, kCapturedQuality, max_fmr, &probe, population,
                                              total_templates, max_results, number_of_results, candidates, timeout);
    // One candidate is enough to signal acceptance; a successful scan with a count of 0 signals
    // refusal.
    found = *number_of_results > 0;
    return identified;
  });
}

BioAPI_RETURN SensorControlWork(const OperationContext& context, std::uint32_t control_code, const BioAPI_DATA* input) {
  SessionList& sessions = context.sessions;
  // Opening and closing are handled ahead of the input checks because they take no data; a null
  // `input` is fine for them.
  if (control_code == kControlOpenSensor) return KeepSensorOpen(sessions, context.events, context.attach_handle);
  if (control_code == kControlCloseSensor) return CloseKeptSensor(sessions, context.events, context.attach_handle);
  if (input == nullptr || input->Data == nullptr || input->Length == 0) return kBspInvalidInputPointer;
  const auto* bytes = static_cast<const std::uint8_t*>(input->Data);
  const std::size_t expected = control_code == kControlBuzzer     ? kBuzzerInputSize
                               : control_code == kControlPilotLed ? kPilotLedInputSize
                                                                  : kBuzzerSwitchInputSize;
  // The length must match exactly, neither shorter nor longer. For the buzzer this keeps value(2),
  // at byte 8, inside the 12 bytes; for the pilot LED value(3), at byte 12, inside the 16.
  if (input->Length != expected) return kBspInvalidData;
  // Sets the session's buzzer switch and returns without sending a sensor command. Any byte other
  // than 0 turns it on.
  if (control_code == kControlBuzzerSwitch) return sessions.SetBuzzer(context.attach_handle, bytes[0] != 0);
  // The library's commands take bytes: each value is passed as its low byte.
  const auto value = [&](int index) { return bytes[static_cast<std::size_t>(index) * 4]; };
  // With little-endian input a value of 300 (bytes 2C 01 00 00) reaches the device as 0x2C, that
  // is 44, so only 0 to 255 pass unchanged.
  return SendSensorCommand(sessions, context.events, context.attach_handle, [&](SensorDevice* device) {
    return control_code == kControlBuzzer ? Sensor().ControlBuzzer(device, value(0), value(1), value(2))
                                          : Sensor().ControlPilotLed(device, value(0), value(1), value(2), value(3));
  });
}

BioAPI_RETURN EnrollHelperEx(const OperationContext& context, const EnrollRequest& request, EnrollResult& result) {
  // The request must name the session this call already runs on, and its output format, reference
  // and payload must be 0: EnrollWork below is given none of them.
  if (request.attach_handle != context.attach_handle || request.output_format != 0 || request.reference != 0 ||
      request.payload != 0) {
    return kBspInvalidData;
  }
  // A copy, since the request is const; EnrollWork gets the value as CheckTimeout leaves it.
  std::int32_t timeout = request.timeout;
  if (const BioAPI_RETURN checked = CheckTimeout(timeout, kDefaultTimeout); checked != BioAPI_OK) return checked;
  bool exists = false;
  if (const BioAPI_RETURN found = context.sessions.Exists(context.attach_handle, exists); found != BioAPI_OK) {
    return found;
  }
  // Exists reports a failed lookup through its return code and an absent session through `exists`,
  // so both need a test.
  if (!exists) return kBspInvalidBspHandle;
  // A separate mark from the busy lock: EnrollWork takes that lock itself, between EnterBusy and
  // LeaveBusy.
  if (const BioAPI_RETURN entered = context.sessions.EnterBusy(context.attach_handle); entered != BioAPI_OK) {
    return entered;
  }
  const BioAPI_RETURN enrolled = EnrollWork(context, request.purpose, request.companion_purpose, nullptr,
                                            &result.new_template, &result.companion_template, timeout);
  // Runs after a failed enrolment too, so that each successful EnterBusy is paired with one
  // LeaveBusy.
  const BioAPI_RETURN left = context.sessions.LeaveBusy(context.attach_handle);
  return enrolled != BioAPI_OK ? enrolled : left;
}

}  // namespace torven::veinprovider
