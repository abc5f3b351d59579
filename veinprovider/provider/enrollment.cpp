/*
 * Enrols a finger from three guided captures and keeps the templates of the one that the
 * comparison selects. Each capture yields an enrolment template and a matching template from the
 * same record, stored under the same index. All captures must succeed before the choice is made,
 * and any failure ends the enrolment without giving the caller a handle. The evaluation bytes are
 * reset at the start and filled in only after a successful choice with evaluation switched on.
 */
#include "veinprovider/provider/enrollment.h"

#include <array>
#include <optional>

#include "veinprovider/imaging/template_comparison.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/flow_signals.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/record_work.h"

namespace torven::veinprovider {
namespace {

constexpr int kCaptures = 3;
constexpr BioAPI_RETURN kCapturesDisagree = 0x501;

// The templates of the three captures while the enrolment runs.
struct CaptureTemplates {
  CaptureTemplates(SessionList& sessions, BioAPI_HANDLE attach_handle)
      : enrolment{HeldRecord(sessions, attach_handle), HeldRecord(sessions, attach_handle),
                  HeldRecord(sessions, attach_handle)},
        companion{HeldRecord(sessions, attach_handle), HeldRecord(sessions, attach_handle),
                  HeldRecord(sessions, attach_handle)} {}
  std::array<HeldRecord, kCaptures> enrolment;
  std::array<HeldRecord, kCaptures> companion;
};

BioAPI_RETURN Cancelled(CaptureGuide& guide) {
  // A refused prompt gives the same failure signal as a failed capture, then ends the enrolment
  // with the cancel code.
  SignalCaptureFailed(guide, kBspUserCancelled);
  return kBspUserCancelled;
}

// One capture: its enrolment template and its companion template.
BioAPI_RETURN CaptureOnce(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                          const EnrollmentRequest& request, HeldRecord& enrolment, HeldRecord& companion) {
  // Asked before the signals and the sensor are used, so a cancel that arrived between two
  // captures starts no further one.
  bool cancel = false;
  if (const BioAPI_RETURN read = sessions.GetCancel(attach_handle, cancel); read != BioAPI_OK) return read;
  if (cancel) return kBspUserCancelled;
  SignalBeforeCapture(guide, Flow::kEnrolment);
  HeldRecord capture(sessions, attach_handle);
  const BioAPI_RETURN captured = CaptureRecord(guide, sessions, attach_handle, request.purpose,
                                               request.output_format, capture.handle(), request.timeout);
  // Comes before the result is examined, so the signal for the end of the capture is given for
  // failures too.
  SignalAfterCapture(guide);
  if (captured != BioAPI_OK) {
    SignalCaptureFailed(guide, captured);
    return captured;
  }
  // A local copy of the captured record, wiped on every return below.
  OwnedBir record;
  if (const BioAPI_RETURN fetched = sessions.FetchRecord(attach_handle, capture.handle(), record.get());
      fetched != BioAPI_OK) {
    return fetched;
  }
  if (!IsSupportedFormat(record.get().Header.Format)) return kBspUnsupportedFormat;
  if (const BioAPI_RETURN made =
          TemplateFromRecord(sessions, attach_handle, record.get(), TemplateKind::kEnrolment, enrolment.handle());
      made != BioAPI_OK) {
    return made;
  }
  // Changes only the local copy, and only after the enrolment template has been made from it with
  // the original purpose. The matching template thus comes from the same image but carries the
  // companion purpose.
  record.get().Header.Purpose = request.companion_purpose;
  return TemplateFromRecord(sessions, attach_handle, record.get(), TemplateKind::kMatching, companion.handle());
}

BioAPI_RETURN CaptureAll(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                         const EnrollmentRequest& request, CaptureTemplates& templates) {
  if (guide.ShowEnrollPrompt(EnrollPrompt::kFirst) != BioAPI_OK) return Cancelled(guide);
  for (int i = 0; i < kCaptures; ++i) {
    if (const BioAPI_RETURN result =
            CaptureOnce(guide, sessions, attach_handle, request, templates.enrolment[i], templates.companion[i]);
        result != BioAPI_OK) {
      return result;
    }
    // The finger is to be placed again between captures only: the prompt follows the first and
    // second capture, not the third.
    if (i + 1 < kCaptures && guide.ShowEnrollPrompt(EnrollPrompt::kReplace) != BioAPI_OK) return Cancelled(guide);
  }
  return BioAPI_OK;
}

// The choice among the three captures (-1: they disagree).
BioAPI_RETURN Choose(SessionList& sessions, BioAPI_HANDLE attach_handle, CaptureTemplates& templates, bool evaluate,
                     imaging::EnrollmentChoice& choice) {
  // Full records are fetched because the comparison works on their contents, not on handles. These
  // copies are wiped when the function returns.
  std::array<OwnedBir, kCaptures> enrolment;
  std::array<OwnedBir, kCaptures> companion;
  for (int i = 0; i < kCaptures; ++i) {
    // The pairs hold pointers, so each fetch fills the array element itself and not a temporary.
    for (auto [held, copy] : {std::pair{&templates.enrolment[i], &enrolment[i]},
                              std::pair{&templates.companion[i], &companion[i]}}) {
      if (const BioAPI_RETURN fetched = sessions.FetchRecord(attach_handle, held->handle(), copy->get());
          fetched != BioAPI_OK) {
        return fetched;
      }
    }
  }
  // The enrolment and companion lists must keep the same capture order, because the one index that
  // comes back is applied to both.
  choice = imaging::SelectEnrollTemplate({&enrolment[0].get(), &enrolment[1].get(), &enrolment[2].get()},
                                         {&companion[0].get(), &companion[1].get(), &companion[2].get()},
                                         static_cast<int>(EnrollThreshold()), evaluate);
  return BioAPI_OK;
}

}  // namespace

// The two purposes are checked against different template kinds, so swapping the arguments changes
// the outcome. The first error is returned.
BioAPI_RETURN CheckEnrollPurposes(BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_PURPOSE companion_purpose) {
  if (const BioAPI_RETURN checked = CheckPurpose(purpose, TemplateKind::kEnrolment); checked != BioAPI_OK) {
    return checked;
  }
  return CheckPurpose(companion_purpose, TemplateKind::kMatching);
}

BioAPI_RETURN EnrollFromCaptures(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                                 const EnrollmentRequest& request, const EnrollmentOutputs& outputs) {
  if (const BioAPI_RETURN checked = CheckEnrollPurposes(request.purpose, request.companion_purpose);
      checked != BioAPI_OK) {
    return checked;
  }
  // Written before any capture, so an enrolment that fails or is cancelled does not leave the
  // classes of an earlier one in the session.
  const EvaluationBytes unevaluated{kNotEvaluated, kNotEvaluated, kNotEvaluated, kNotEvaluated};
  if (const BioAPI_RETURN set = sessions.SetEvaluationBytes(attach_handle, unevaluated); set != BioAPI_OK) return set;
  EvaluationState evaluation;
  // Read once before the captures; switching evaluation on or off while they run does not affect
  // this enrolment.
  if (const BioAPI_RETURN read = sessions.GetEvaluation(attach_handle, evaluation); read != BioAPI_OK) return read;

  CaptureTemplates templates(sessions, attach_handle);
  if (const BioAPI_RETURN captured = CaptureAll(guide, sessions, attach_handle, request, templates);
      captured != BioAPI_OK) {
    return captured;
  }
  const bool evaluate = evaluation.enabled == 1;
  imaging::EnrollmentChoice choice;
  if (const BioAPI_RETURN chosen = Choose(sessions, attach_handle, templates, evaluate, choice);
      chosen != BioAPI_OK) {
    return chosen;
  }
  // Covers the -1 for disagreement and also guards the array accesses below, which use the index
  // unchecked.
  if (choice.index < 0 || choice.index >= kCaptures) {
    SignalRefused(guide, Flow::kEnrolment);
    return kCapturesDisagree;
  }
  SignalAccepted(guide);
  *outputs.new_template = templates.enrolment[choice.index].Release();
  // The companion is optional. Without an output for it, its handle is not released and stays with
  // the local holders.
  if (outputs.companion_template != nullptr) {
    *outputs.companion_template = templates.companion[choice.index].Release();
  }
  if (!evaluate) return BioAPI_OK;
  // Only the first and third bytes receive a class, for structure and margin; the second and
  // fourth keep the not-evaluated mark.
  const EvaluationBytes classes{static_cast<std::uint8_t>(choice.structure_class), kNotEvaluated,
                                static_cast<std::uint8_t>(choice.margin_class), kNotEvaluated};
  return sessions.SetEvaluationBytes(attach_handle, classes);
}

}  // namespace torven::veinprovider
