// The device adapter's captures and matches below the credential objects:
// every BIR handle, payload and candidate array the framework hands out is
// given back on every path, and candidates are read only as far as they
// point into the population that was sent.
#include <cstring>

#include "common/evaluation/evaluation_code.h"
#include "modalhub/VeinModality/adapter/adapter_outputs.h"
#include "modalhub/VeinModality/adapter/device_adapter_core.h"

namespace torven::vein {

using com::E_FAIL;
using com::HRESULT;
using com::S_FALSE;
using com::S_OK;

namespace {

constexpr uint32_t kUserCancelled = 0x118;

BioAPI_INPUT_BIR FullBir(const BioAPI_BIR& bir) {
  BioAPI_INPUT_BIR input{};
  input.Form = BioAPI_FULLBIR_INPUT;
  input.InputBIR.BIR = const_cast<BioAPI_BIR*>(&bir);
  return input;
}

}  // namespace

HRESULT DeviceAdapterCore::CaptureAndProcess(BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_HANDLE& processed) {
  if (!Bind()) return E_FAIL;
  SetIndicator(3, 0);
  SetIndicator(2, 2);
  SoundBuzzer(1);
  BioAPI_BIR_HANDLE captured = 0;
  const BioAPI_RETURN result = api_->Capture(bsp_handle_, purpose, 0, nullptr, &captured, capture_timeout_, nullptr);
  if (result != 0) {
    FreeBir(captured);
    if ((result & 0xFFFF) == kUserCancelled) {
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
  FreeBir(captured);
  if (processing != 0) {
    FreeBir(processed);
    Record(processing);
    OnComplete(E_FAIL);
    return E_FAIL;
  }
  return S_OK;
}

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
  FreeBir(adapted);
  api_->Free(payload.Data);
  if (code != 0) {
    Record(code);
    return E_FAIL;
  }
  if (HRESULT hr = ReadEvaluationResult(); hr != S_OK) return hr;
  matched = result != BioAPI_FALSE;
  return S_OK;
}

void DeviceAdapterCore::FreeCandidates(BioAPI_CANDIDATE* candidates, uint32_t count) {
  if (candidates == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) api_->Free(candidates[i].BIR.BIRInArray);
  api_->Free(candidates);
}

HRESULT DeviceAdapterCore::IdentifyMatch(const BioAPI_BIR& referenced, std::span<const BioAPI_BIR> population,
                                         int32_t max_candidates, std::vector<uint32_t>& found) {
  found.clear();
  const BioAPI_FMR threshold = MatchLevelToThreshold(bsp_uuid_, kIdentifyMatchLevel);
  if (HRESULT hr = SetEvaluationMode(); hr != S_OK) return hr;
  const BioAPI_INPUT_BIR sample = FullBir(referenced);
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

}  // namespace torven::vein
