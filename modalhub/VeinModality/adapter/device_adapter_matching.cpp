// The device adapter's captures, enrolments and matches below the
// credential objects: every BIR handle, record, payload and candidate array
// the framework hands out is given back on every path, and candidates are
// read only as far as they point into the population that was sent.
#include <cstring>

#include "common/evaluation/evaluation_code.h"
#include "modalhub/VeinModality/adapter/adapter_outputs.h"
#include "modalhub/VeinModality/adapter/adapter_settings.h"
#include "modalhub/VeinModality/adapter/device_adapter_core.h"

namespace torven::vein {

using com::E_FAIL;
using com::HRESULT;
using com::S_FALSE;
using com::S_OK;

namespace {

// Enroll sends this code through Control with a single byte, 1 or 0, taken from beep_on_.
constexpr uint32_t kCaptureBeepControl = 5;

// Points at the record without copying it, so `bir` must outlive the returned input. The
// const_cast only satisfies the framework's non-const pointer member.
BioAPI_INPUT_BIR FullBir(const BioAPI_BIR& bir) {
  BioAPI_INPUT_BIR input{};
  input.Form = BioAPI_FULLBIR_INPUT;
  input.InputBIR.BIR = const_cast<BioAPI_BIR*>(&bir);
  return input;
}

}  // namespace

// Captures a raw sample and has the framework process it; on S_OK the caller owns `processed` and
// must give it back, as UseBir does. Once bound, a failure or a cancel is passed to OnComplete
// before returning, while success is not.
HRESULT DeviceAdapterCore::CaptureAndProcess(BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_HANDLE& processed) {
  if (!Bind()) return E_FAIL;
  SetIndicator(3, 0);
  SetIndicator(2, 2);
  SoundBuzzer(1);
  BioAPI_BIR_HANDLE captured = 0;
  const BioAPI_RETURN result = api_->Capture(bsp_handle_, purpose, 0, nullptr, &captured, capture_timeout_, nullptr);
  if (result != 0) {
    FreeBir(captured);
    // A cancel is an answer rather than an error, so nothing is recorded. S_FALSE passes a FAILED
    // test, which is why callers compare with S_OK before using the handle.
    if (bioapi::CodeLow16(result) == BioAPIERR_USER_CANCELLED) {
      OnComplete(S_FALSE);
      return S_FALSE;
    }
    Record(result);
    OnComplete(E_FAIL);
    return E_FAIL;
  }
  BioAPI_INPUT_BIR input{};
  input.Form = BioAPI_BIR_HANDLE_INPUT;
  input.InputBIR.BIRinBSP = &captured;
  processed = 0;
  const BioAPI_RETURN processing = api_->Process(bsp_handle_, &input, nullptr, &processed);
  // Process refers to the capture by handle, so it can be released only now, and it is no longer
  // needed whether processing worked or not.
  FreeBir(captured);
  if (processing != 0) {
    FreeBir(processed);
    Record(processing);
    OnComplete(E_FAIL);
    return E_FAIL;
  }
  return S_OK;
}

// A sample that does not match is still S_OK, with `matched` false. Any other result means that
// the comparison, or the evaluation step before or after it, did not complete.
HRESULT DeviceAdapterCore::VerifyMatch(const BioAPI_BIR& referenced, const BioAPI_BIR& stored, int32_t match_level,
                                       bool& matched) {
  matched = false;
  const BioAPI_FMR threshold = MatchLevelToThreshold(bsp_uuid_, match_level);
  if (HRESULT hr = SetEvaluationMode(); hr != S_OK) return hr;
  const BioAPI_INPUT_BIR sample = FullBir(referenced);
  const BioAPI_INPUT_BIR reference = FullBir(stored);
  BioAPI_BIR_HANDLE adapted = 0;
  BioAPI_BOOL result = BioAPI_FALSE;
  BioAPI_FMR achieved = 0;
  BioAPI_DATA payload{};
  const BioAPI_RETURN code =
      api_->VerifyMatch(bsp_handle_, threshold, &sample, &reference, &adapted, &result, &achieved, &payload);
  // The adapted record and the payload are not used here. They are released before the code is
  // tested so that the failure path gives them back too.
  FreeBir(adapted);
  api_->Free(payload.Data);
  if (code != 0) {
    Record(code);
    return E_FAIL;
  }
  if (HRESULT hr = ReadEvaluationResult(); hr != S_OK) return hr;
  // Set last, so a match whose evaluation result cannot be read leaves `matched` false beside the
  // error.
  matched = result != BioAPI_FALSE;
  return S_OK;
}

void DeviceAdapterCore::FreeCandidates(BioAPI_CANDIDATE* candidates, uint32_t count) {
  if (candidates == nullptr) return;
  // In an array population each candidate holds a pointer to its index, allocated apart from the
  // array, so these go first while the array can still be read.
  for (uint32_t i = 0; i < count; ++i) api_->Free(candidates[i].BIR.BIRInArray);
  api_->Free(candidates);
}

HRESULT DeviceAdapterCore::IdentifyMatch(const BioAPI_BIR& referenced, std::span<const BioAPI_BIR> population,
                                         int32_t max_candidates, std::vector<uint32_t>& found) {
  found.clear();
  const BioAPI_FMR threshold = MatchLevelToThreshold(bsp_uuid_, kIdentifyMatchLevel);
  if (HRESULT hr = SetEvaluationMode(); hr != S_OK) return hr;
  const BioAPI_INPUT_BIR sample = FullBir(referenced);
  // `sent` points to `members`, which points into `population`; nothing is copied, so all of them
  // must stay in place until the framework's call returns.
  BioAPI_BIR_ARRAY_POPULATION members{static_cast<uint32_t>(population.size()),
                                      const_cast<BioAPI_BIR*>(population.data())};
  BioAPI_IDENTIFY_POPULATION sent{};
  sent.Type = BioAPI_ARRAY_TYPE;
  sent.BIRs.BIRArray = &members;
  uint32_t results = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  const BioAPI_RETURN code =
      api_->IdentifyMatch(bsp_handle_, threshold, &sample, &sent, members.NumberOfMembers, BioAPI_FALSE,
                          static_cast<uint32_t>(max_candidates), &results, &candidates, identify_timeout_);
  if (code != 0) {
    FreeCandidates(candidates, results);
    Record(code);
    return E_FAIL;
  }
  // The indexes are copied out while the array still exists, so one FreeCandidates call serves
  // both the good and the rejected list.
  auto indexes = ReadCandidateIndexes(candidates, results, max_candidates, members.NumberOfMembers);
  FreeCandidates(candidates, results);
  if (!indexes) {
    errors_.AddError(E_FAIL);
    return E_FAIL;
  }
  if (HRESULT hr = ReadEvaluationResult(); hr != S_OK) return hr;
  found = std::move(*indexes);
  return S_OK;
}

// `templates` is emptied at the start and filled only on full success; the handles in it then
// belong to the caller. A null second handle in the request tells the dialog that only one
// template is wanted.
HRESULT DeviceAdapterCore::Enroll(const EnrollmentDialog& dialog, BioAPI_BIR_PURPOSE purpose,
                                  std::optional<BioAPI_BIR_PURPOSE> second_purpose, EnrolledTemplates& templates) {
  templates = {};
  if (!Bind()) return E_FAIL;
  const uint8_t beep = beep_on_ ? 1 : 0;
  if (const BioAPI_RETURN result = Control(unit_id_, kCaptureBeepControl, {&beep, 1}); result != 0) {
    Record(result);
    return E_FAIL;
  }
  const bool capture_image = ReadCaptureImageMode(bsp_uuid_);
  if (HRESULT hr = SetEvaluationMode(); hr != S_OK) return hr;
  BioAPI_RETURN result = 0;
  EnrolledTemplates made;
  const EnrolmentRequest request{bsp_handle_,  purpose, second_purpose, capture_timeout_, &made.first,
                                 second_purpose ? &made.second : nullptr};
  // Two outcomes come back: `hr` says whether the dialog itself ran, `result` what the framework
  // answered. `result` counts only when `hr` is S_OK, and is then folded into `hr` as S_FALSE for
  // a cancel or E_FAIL for another code.
  HRESULT hr = dialog(*api_, request, capture_image, result);
  if (hr == S_OK && bioapi::CodeLow16(result) == BioAPIERR_USER_CANCELLED) {
    hr = S_FALSE;
  } else if (hr == S_OK && result != 0) {
    Record(result);
    hr = E_FAIL;
  }
  if (hr == S_OK) hr = ReadEvaluationResult();
  // This also covers a completed enrolment whose evaluation result could not be read: its
  // templates are released, not handed out.
  if (hr != S_OK) {
    FreeBir(made.first);
    FreeBir(made.second);
    return hr;
  }
  templates = made;
  return S_OK;
}

// Lends the record behind `handle` to `use` and then releases the handle, so a handle serves for
// one call. The record's buffers are freed on return; `use` must copy what it wants to keep. Its
// result becomes the result of UseBir.
HRESULT DeviceAdapterCore::UseBir(BioAPI_BIR_HANDLE& handle,
                                  const std::function<HRESULT(const BioAPI_BIR&)>& use) {
  if (!Bind()) return E_FAIL;
  BioAPI_BIR bir{};
  const BioAPI_RETURN result = api_->GetBIRFromHandle(bsp_handle_, handle, &bir);
  HRESULT hr = E_FAIL;
  if (result != 0) {
    Record(result);
  } else {
    hr = use(bir);
  }
  api_->Free(bir.BiometricData.Data);
  api_->Free(bir.SecurityBlock.Data);
  FreeBir(handle);
  return hr;
}

}  // namespace torven::vein
