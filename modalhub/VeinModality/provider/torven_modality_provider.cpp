/*
 * Carries out finger-vein verification and identification as a loop of capture and match. Each
 * authentication call checks its out pointers, starts the call on core_, opens the adapter and the
 * authentication provider, then passes each captured credential to that provider. Four of the
 * calls share RetryingCall and supply only their differences as lambdas; the sequential
 * identification has its own loop because it carries values from one capture to the next. Final
 * outcomes reach the sensor through Complete, except after a failed or cancelled capture, which
 * the adapter has already signalled.
 */
#include "modalhub/VeinModality/provider/torven_modality_provider.h"

#include <string>

#include "common/evaluation/evaluation_code.h"
#include "common/settings/setting.h"
#include "common/version_error/mhub_version.h"
#include "include/modalhub/modalhub_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/com/creation.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"

namespace torven::vein {
namespace {

using com::E_POINTER;
using com::FAILED;
using com::S_OK;
using modalhub::IMHubAuthenticationProvider;
using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;

// The statuses of a sequential identification.
constexpr LONG kIdentified = 1;
// Also the starting status of each attempt, so that its capture loop is entered at least once.
constexpr LONG kSeveralCandidates = 2;

// Asks the person to press OK and place the finger again.
void ShowMultipleCandidates() {
  platform::ui::MessageBox(platform::ui::GetActiveWindow(), VeinModalityString(kMultipleCandidatesText),
                           VeinModalityString(kVeinCaptureCaption),
                           platform::ui::kMbOk | platform::ui::kMbIconInformation);
}

// Releases a rejected match and nulls the caller's pointer, so that a later attempt can store a
// new object without leaking this one and a call without a match does not return a stale one.
template <class T>
void Drop(T** returned) {
  if (*returned == nullptr) return;
  (*returned)->Release();
  *returned = nullptr;
}

}  // namespace

HRESULT CTorvenModalityProvider::GetVersion(modalhub::IMHubVersion** ppVersion) {
  return MHub::Version::Create(modalhub::CLSID_TorvenModalityProvider, 1, 0, ppVersion);
}

HRESULT CTorvenModalityProvider::InitializeProviders() {
  // The authentication provider is made first; if that fails, no adapter is created and
  // OpenProviders will refuse to run.
  const HRESULT hr = MHub::CreateProviderComponent(kProgId, u"AUTH_PROV", IMHubAuthenticationProvider::kIid,
                                                   core_.authProvider.ReceiveVoid());
  if (FAILED(hr)) return hr;
  std::u16string adapter;
  // A failed read is treated like an empty setting, and anything left in the string by the failed
  // read is discarded.
  if (MHub::ProviderSetting(kProgId).GetStringValue(u"DEV_ADP", adapter) != platform::kSuccess) adapter.clear();
  if (adapter.empty()) {
    return com::CoCreateInstance(modalhub::CLSID_AutoTorvenDeviceAdapter, nullptr, com::CLSCTX_ALL,
                                 IMHubDeviceAdapter::kIid, core_.adapter.ReceiveVoid());
  }
  return com::CreateInstanceByProgId(adapter.c_str(), com::CLSCTX_ALL, IMHubDeviceAdapter::kIid,
                                     core_.adapter.ReceiveVoid());
}

HRESULT CTorvenModalityProvider::get_RetryCount(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = retry_count_;
  return S_OK;
}

// Zero is accepted: a call then opens the providers, captures nothing and tells the sensor
// kAttemptsUsedUp.
HRESULT CTorvenModalityProvider::put_RetryCount(ULONG newVal) {
  retry_count_ = newVal;
  return S_OK;
}

// A sensor without a unit (S_FALSE from the adapter) is no failure here:
// the capture will tell.
HRESULT CTorvenModalityProvider::OpenProviders() {
  // Either component can be missing when InitializeProviders failed or has not run.
  if (!core_.adapter || !core_.authProvider) return com::E_NOINTERFACE;
  HRESULT hr = core_.adapter->Open();
  if (FAILED(hr)) {
    core_.CollectErrors(core_.adapter.get());
    return hr;
  }
  hr = core_.authProvider->Open();
  if (FAILED(hr)) core_.CollectErrors(core_.authProvider.get());
  return hr;
}

// The check on the adapter matters because this is also called after OpenProviders failed for want
// of one.
void CTorvenModalityProvider::Complete(LONG purpose, HRESULT outcome) {
  if (core_.adapter) core_.adapter->OnComplete(purpose, outcome);
}

// Needs an adapter, so it is called only after OpenProviders succeeded. The code is set to
// 0xFFFFFFFF again on failure because the adapter may have written to it before failing.
ULONG CTorvenModalityProvider::EvaluationCode() {
  ULONG code = 0xFFFFFFFF;
  if (FAILED(core_.adapter->get_EvaluationCode(&code))) code = 0xFFFFFFFF;
  return code;
}

// The HRESULT alone does not tell whether there was a match. Running out of attempts returns the
// last successful code, just as a match does; the difference is that only a match sets the flag in
// result. The sensor is told the two apart by S_OK and kAttemptsUsedUp.
HRESULT CTorvenModalityProvider::RetryingCall(LONG purpose, VARIANT* result, const Authenticate& authenticate,
                                              const Evaluate& evaluate) {
  HRESULT hr = OpenProviders();
  if (FAILED(hr)) {
    Complete(purpose, hr);
    return hr;
  }
  for (ULONG attempt = 0; attempt < retry_count_; ++attempt) {
    com::ComPtr<IMHubCredential> credential;
    // A cancel or a failed capture ends the call: the adapter has already
    // signalled it.
    const HRESULT captured = core_.Capture(purpose, &credential);
    // Comparing with S_OK rather than using FAILED also stops on success codes such as S_FALSE,
    // which bring no credential to match.
    if (captured != S_OK) return captured;
    VARIANT_BOOL flag = com::VARIANT_FALSE;
    hr = authenticate(credential.get(), &flag);
    // An error from the provider ends the call at once; only a capture that does not match uses up
    // an attempt and leads to another.
    if (FAILED(hr)) {
      core_.CollectErrors(core_.authProvider.get());
      Complete(purpose, hr);
      return hr;
    }
    // The judgement runs even if the flag is already false, so an object returned without a match
    // is dropped as well when the code is rejected.
    if (evaluate && !evaluate(EvaluationCode())) flag = com::VARIANT_FALSE;
    if (flag != com::VARIANT_FALSE) {
      MHub::SetResultFlag(result, true);
      Complete(purpose, S_OK);
      return hr;
    }
  }
  Complete(purpose, kAttemptsUsedUp);
  return hr;
}

HRESULT CTorvenModalityProvider::VerifyAccount(BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                                               modalhub::IMHubMatchResult** matched) {
  if (result == nullptr || matched == nullptr) return E_POINTER;
  core_.StartCall(result);
  // The lambdas capture by reference, which is sound because RetryingCall runs them before it
  // returns.
  return RetryingCall(
      MHub::kPurposeVerify, result,
      [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
        return core_.authProvider->VerifyAccount(domain, Account, credential, core_.adapter.get(), operationType,
                                                 flag, matched);
      },
      [&](ULONG code) {
        // Only an outright rejection discards the match; every other judgement lets the provider's
        // flag decide.
        if (JudgeEvaluationCode(code) != EvaluationJudgement::kReject) return true;
        Drop(matched);
        return false;
      });
}

HRESULT CTorvenModalityProvider::IdentifyAccount(LONG /*identityType*/, LONG operationType, VARIANT* result,
                                                 IMHubDispatchCollection** matchedAccount) {
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  core_.StartCall(result);
  return RetryingCall(
      MHub::kPurposeIdentify, result,
      [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
        return core_.authProvider->IdentifyAccount(credential, core_.adapter.get(), operationType, flag,
                                                   matchedAccount);
      },
      [&](ULONG code) {
        // Identification has its own judging function, so a change to the verification rule does
        // not carry over to this one.
        if (JudgeIdentifyEvaluationCode(code) != EvaluationJudgement::kReject) return true;
        Drop(matchedAccount);
        return false;
      });
}

HRESULT CTorvenModalityProvider::GroupIdentifyAccount(BSTR group, LONG /*identityType*/, LONG operationType,
                                                      VARIANT* result, IMHubDispatchCollection** matchedAccount) {
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  core_.StartCall(result);
  // The null evaluator becomes an empty std::function, which RetryingCall tests before calling.
  // The sensor's evaluation code therefore plays no part in a group identification.
  return RetryingCall(
      MHub::kPurposeIdentify, result,
      [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
        return core_.authProvider->GroupIdentifyAccount(group, credential, core_.adapter.get(), operationType, flag,
                                                        matchedAccount);
      },
      nullptr);
}

HRESULT CTorvenModalityProvider::GetVxInputData(LONGLONG appID, BSTR domain, BSTR Account, LONG operationType,
                                                VARIANT* result, modalhub::IMHubVxInputData** inputData) {
  if (result == nullptr || inputData == nullptr) return E_POINTER;
  core_.StartCall(result);
  // Runs under the verify purpose, since one named account is involved, and without an evaluator:
  // the provider's flag alone decides whether another capture is made.
  return RetryingCall(
      MHub::kPurposeVerify, result,
      [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
        return core_.authProvider->GetVxInputData(appID, domain, Account, operationType, credential, flag,
                                                  inputData);
      },
      nullptr);
}

// Several candidates on the first capture of an attempt: the person is
// asked to place the finger again, the attempts count from one again and
// the provider's continuation values are kept; several candidates on the
// second capture end the attempt.
HRESULT CTorvenModalityProvider::SequentialIdentifyAccount(LONG groupType, BSTR group, LONG nominationType,
                                                           BSTR nominationName, LONG /*identityType*/,
                                                           LONG operationType, VARIANT* result,
                                                           IMHubDispatchCollection** matchedAccount) {
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  core_.StartCall(result);
  HRESULT hr = OpenProviders();
  if (FAILED(hr)) {
    Complete(MHub::kPurposeIdentify, hr);
    return hr;
  }
  // The provider reads and updates these three values through pointers. They are cleared before
  // each attempt until several candidates turn up; from then on continuing stays true and they are
  // kept for the rest of the call.
  LONGLONG first = 0, second = 0, third = 0;
  bool continuing = false;
  for (ULONG attempt = 0; attempt < retry_count_; ++attempt) {
    if (!continuing) first = second = third = 0;
    LONG status = kSeveralCandidates;
    for (int captures = 1; status == kSeveralCandidates; ++captures) {
      com::ComPtr<IMHubCredential> credential;
      const HRESULT captured = core_.Capture(MHub::kPurposeIdentify, &credential);
      if (captured != S_OK) return captured;
      hr = core_.authProvider->SequentialIdentifyAccount(credential.get(), core_.adapter.get(), operationType,
                                                         groupType, group, nominationType, nominationName, &first,
                                                         &second, &third, &status, matchedAccount);
      if (FAILED(hr)) {
        core_.CollectErrors(core_.authProvider.get());
        Complete(MHub::kPurposeIdentify, hr);
        return hr;
      }
      if (status == kIdentified) {
        MHub::SetResultFlag(result, true);
        Complete(MHub::kPurposeIdentify, S_OK);
        return hr;
      }
      // Any other status means no match on this capture: the attempt is spent and the outer loop
      // goes on to the next one.
      if (status != kSeveralCandidates) break;
      continuing = true;
      // A second ambiguous capture ends the attempt without a prompt, but continuing is already
      // set, so the next attempt starts from the values gathered so far.
      if (captures > 1) break;
      ShowMultipleCandidates();
      // The current attempt becomes the first again. With retry_count_ at 3, an attempt that then
      // ends without a match is followed by attempts 1 and 2.
      attempt = 0;
    }
  }
  Complete(MHub::kPurposeIdentify, kAttemptsUsedUp);
  return hr;
}

}  // namespace torven::vein
