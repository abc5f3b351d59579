/*
 * Turns captures and input records into session records and templates. CaptureRecord stores a
 * captured image pair as an intermediate record and hands back its handle. CreateTemplateRecord
 * and ProcessRecord share TemplateFromInput, which first copies the input with ReadInputRecord and
 * then lets TemplateFromRecord check purpose and type before the template is built. Work on an
 * input is done on the private copy, so the caller's record is only read. The first failing step
 * ends the call with its own code.
 */
#include "veinprovider/provider/record_work.h"

#include <memory>

#include "veinprovider/imaging/wiped_array.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/template_creation.h"

namespace torven::veinprovider {

BioAPI_RETURN ReadInputRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                              OwnedBir& copy) {
  if (input == nullptr) return kBspInvalidBir;
  if (input->Form == BioAPI_BIR_HANDLE_INPUT) {
    if (input->InputBIR.BIRinBSP == nullptr) return kBspInvalidBir;
    // The session list deep-copies the stored record into `copy`, so later steps need neither the
    // list lock nor the stored original.
    if (const BioAPI_RETURN fetched = sessions.FetchRecord(attach_handle, *input->InputBIR.BIRinBSP, copy.get());
        fetched != BioAPI_OK) {
      return fetched;
    }
  } else if (input->Form == BioAPI_FULLBIR_INPUT) {
    if (input->InputBIR.BIR == nullptr) return kBspInvalidBir;
    if (!DeepCopyBir(copy.get(), *input->InputBIR.BIR)) return kBspInternalError;
  } else {
    return kBspInvalidBir;
  }
  // Both input forms meet here, so a record held by the session passes the same header checks as
  // one handed in whole.
  if (!IsSupportedFormat(copy.get().Header.Format)) return kBspUnsupportedFormat;
  return HasMixedProcessingLevels(copy.get().Header.Type) ? kBspInvalidBir : BioAPI_OK;
}

BioAPI_BIR_HANDLE HeldRecord::Release() {
  const BioAPI_BIR_HANDLE handle = handle_;
  handle_ = kNoRecord;
  return handle;
}

void HeldRecord::Free() {
  // Release() clears handle_ before FreeRecord runs, so a second Free(), or the destructor after
  // it, finds nothing held and does not free the handle twice.
  if (held()) (void)sessions_.FreeRecord(attach_, Release());
}

BioAPI_RETURN CaptureRecord(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                            BioAPI_BIR_PURPOSE purpose, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format,
                            BioAPI_BIR_HANDLE& captured, std::int32_t timeout) {
  // The range test relies on the purposes being consecutive: verify 1, identify 2, enrol 3.
  if (purpose < BioAPI_PURPOSE_VERIFY || purpose > BioAPI_PURPOSE_ENROLL) return kBspPurposeNotSupported;
  BioAPI_UNIT_ID unit = kNoSensor;
  if (const BioAPI_RETURN read = sessions.GetUnitId(attach_handle, unit); read != BioAPI_OK) return read;
  // A session may exist without a sensor. It is refused here, before the guide starts a capture.
  if (unit == kNoSensor) return kBspInvalidBspHandle;
  const auto pair = std::make_unique<imaging::WipedArray<kCapturePairBytes>>();
  if (const BioAPI_RETURN result = guide.Capture(purpose, timeout, pair->bytes); result != BioAPI_OK) return result;
  OwnedBir record;
  FillBirHeader(record.get().Header, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, purpose, output_format);
  if (!AttachBirData(record.get(), pair->bytes)) return kBspInternalError;
  // StoreRecord keeps its own deep copy; the local record goes at return whether or not storing
  // worked.
  return sessions.StoreRecord(attach_handle, record.get(), captured);
}

BioAPI_RETURN CheckPurpose(BioAPI_BIR_PURPOSE purpose, TemplateKind kind) {
  const bool enrolment = purpose == BioAPI_PURPOSE_ENROLL;
  const bool matching = purpose == BioAPI_PURPOSE_VERIFY || purpose == BioAPI_PURPOSE_IDENTIFY;
  if (!enrolment && !matching) return kBspPurposeNotSupported;
  // Compares two yes/no answers. Purpose 3 with kEnrolment gives true == true and passes; purpose
  // 1 with kEnrolment gives false == true and is inconsistent; purpose 2 with kMatching gives
  // false == false and passes.
  return enrolment == (kind == TemplateKind::kEnrolment) ? BioAPI_OK : kBspInconsistentPurpose;
}

BioAPI_RETURN TemplateFromRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_BIR& record,
                                 TemplateKind kind, BioAPI_BIR_HANDLE& new_template) {
  if (const BioAPI_RETURN purpose = CheckPurpose(record.Header.Purpose, kind); purpose != BioAPI_OK) return purpose;
  // Type is a set of bits, so the intermediate bit is tested alone and other bits may be set
  // beside it.
  if ((record.Header.Type & BioAPI_BIR_DATA_TYPE_INTERMEDIATE) == 0) return kBspInvalidBir;
  return CreateTemplateFromCapture(sessions, attach_handle, record, new_template);
}

namespace {

// Common path of both public calls, which differ only in `kind`. `record` has to live until
// TemplateFromRecord returns, since that reads it by reference.
BioAPI_RETURN TemplateFromInput(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                                TemplateKind kind, BioAPI_BIR_HANDLE& new_template) {
  OwnedBir record;
  if (const BioAPI_RETURN read = ReadInputRecord(sessions, attach_handle, input, record); read != BioAPI_OK) {
    return read;
  }
  return TemplateFromRecord(sessions, attach_handle, record.get(), kind, new_template);
}

}  // namespace

BioAPI_RETURN CreateTemplateRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                                   BioAPI_BIR_HANDLE& new_template) {
  return TemplateFromInput(sessions, attach_handle, input, TemplateKind::kEnrolment, new_template);
}

BioAPI_RETURN ProcessRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                            BioAPI_BIR_HANDLE& processed) {
  return TemplateFromInput(sessions, attach_handle, input, TemplateKind::kMatching, processed);
}

}  // namespace torven::veinprovider
