/*
 * Decides once, in Construct, whether this object fronts an aggregated inner adapter or stands
 * alone with a single error entry. A probe adapter is opened and closed first, and only its S_OK
 * leads to aggregation. From then on inner_ is the switch: device calls go through Forward, which
 * queries the inner adapter for the interface at hand and drops that reference after the call.
 * Without inner_ they stop in Forward, while GetVersion and get_Errors still answer.
 */
#include "modalhub/VeinModality/auto_adapter/torven_device_adapter.h"

#include "common/version_error/mhub_error.h"
#include "common/version_error/mhub_version.h"
#include "include/modalhub/modalhub_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/com/connection_point.h"
#include "platform/com/creation.h"

namespace torven::vein {

using com::FAILED;
using com::S_OK;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubProvider;

namespace {

// Whether a Q410DeviceAdapter of its own reports a sensor unit when opened.
bool SensorUnitReported() {
  com::ComPtr<IMHubDeviceAdapter> probe;
  // Created without an outer object, so the probe counts its own references and is let go when
  // this function returns. A failed creation counts as no unit.
  if (FAILED(com::CoCreateInstance(modalhub::CLSID_Q410DeviceAdapter, nullptr, com::CLSCTX_ALL,
                                   IMHubDeviceAdapter::kIid, probe.ReceiveVoid()))) {
    return false;
  }
  const HRESULT opened = probe->Open();
  if (FAILED(opened)) return false;
  // Pairs with each successful Open, also one that answers S_FALSE, so the probe is closed before
  // Construct creates the adapter that stays.
  probe->Close();
  // Success alone is not enough: S_FALSE passes the FAILED test above yet yields false here.
  return opened == S_OK;
}

}  // namespace

HRESULT CTorvenDeviceAdapter::Construct() {
  if (SensorUnitReported()) {
    // The controlling IUnknown is this object's: the inner adapter's
    // interfaces count references on it.
    auto* outer = static_cast<com::IUnknown*>(static_cast<modalhub::IAutoTorvenDeviceAdapter*>(this));
    // COM aggregation requires asking for IUnknown here, and the pointer returned is the inner
    // object's own, non-delegating one. The reference in inner_ therefore does not count on the
    // outer object, which would otherwise keep itself alive.
    if (com::SUCCEEDED(com::CoCreateInstance(modalhub::CLSID_Q410DeviceAdapter, outer, com::CLSCTX_ALL,
                                        com::IUnknown::kIid, inner_.ReceiveVoid()))) {
      return S_OK;
    }
    // A null inner_ marks the empty state for the other methods, so nothing may remain in it after
    // a failed creation.
    inner_.Reset();
  }
  return MakeEmpty();
}

// Creates the collection first, then the one error put into it. A failure at any step is returned
// as it is and, through Construct, becomes the result of construction.
HRESULT CTorvenDeviceAdapter::MakeEmpty() {
  HRESULT hr = com::CoCreateInstance(modalhub::CLSID_MHubDispatchCollection, nullptr, com::CLSCTX_ALL,
                                     IMHubDispatchCollection::kIid, errors_.ReceiveVoid());
  if (FAILED(hr)) return hr;
  com::ComPtr<modalhub::IMHubError> error;
  hr = MHub::Error::CreateForClass(static_cast<LONG>(kNoDeviceText), modalhub::CLSID_AutoTorvenDeviceAdapter,
                                   std::u16string(VeinModalityString(kNoDeviceText)).c_str(), error.Receive());
  if (FAILED(hr)) return hr;
  return errors_->AddItem(error.get());
}

void* CTorvenDeviceAdapter::FindInterface(const com::IID& iid) {
  if (iid == com::IConnectionPointContainer::kIid) {
    if (!inner_) return nullptr;
    // The caller adds the reference the answer carries.
    com::IUnknown* container = nullptr;
    if (FAILED(inner_->QueryInterface(iid, reinterpret_cast<void**>(&container)))) return nullptr;
    // QueryInterface has counted one reference and the caller will count its own, so this one is
    // given back. An aggregated interface counts on the outer object, and a reference left over
    // here would keep that object from ever being destroyed.
    container->Release();
    return container;
  }
  return com::InterfaceFor<modalhub::IAutoTorvenDeviceAdapter, IMHubDeviceAdapter, IMHubProvider, com::IDispatch>(
      this, iid);
}

// Answered here and not forwarded, so the class reports 1.0 with or without an inner adapter.
HRESULT CTorvenDeviceAdapter::GetVersion(modalhub::IMHubVersion** ppVersion) {
  return MHub::Version::Create(modalhub::CLSID_AutoTorvenDeviceAdapter, 1, 0, ppVersion);
}

HRESULT CTorvenDeviceAdapter::Open() {
  return Forward<IMHubProvider>([](IMHubProvider* inner) { return inner->Open(); });
}

HRESULT CTorvenDeviceAdapter::Close() {
  return Forward<IMHubProvider>([](IMHubProvider* inner) { return inner->Close(); });
}

HRESULT CTorvenDeviceAdapter::get_Errors(IMHubDispatchCollection** pVal) {
  // With an inner adapter even a null pVal is passed on for it to judge; the null check below
  // covers only this object's own list.
  if (inner_) return Forward<IMHubProvider>([pVal](IMHubProvider* inner) { return inner->get_Errors(pVal); });
  if (pVal == nullptr) return com::E_POINTER;
  return errors_.CopyTo(pVal);
}

// The inner adapter's result comes back unchanged. When Forward itself answers E_NOINTERFACE,
// ppCredential has not been written.
HRESULT CTorvenDeviceAdapter::GetCredential(LONG Purpose, IMHubCredential** ppCredential) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->GetCredential(Purpose, ppCredential); });
}

HRESULT CTorvenDeviceAdapter::GetCredentialEx(LONG lPurposeEnroll, LONG lPurposeAuth,
                                              IMHubCredential** ppCredentialEnroll,
                                              IMHubCredential** ppCredentialAuth) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) {
    return inner->GetCredentialEx(lPurposeEnroll, lPurposeAuth, ppCredentialEnroll, ppCredentialAuth);
  });
}

HRESULT CTorvenDeviceAdapter::VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential,
                                          LONG matchLevel, VARIANT_BOOL* matched) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) {
    return inner->VerifyMatch(referencedCredential, storedCredential, matchLevel, matched);
  });
}

HRESULT CTorvenDeviceAdapter::IdentifyMatch(IMHubCredential* referencedCredential,
                                            IMHubDispatchCollection* population, LONG identityType,
                                            LONG maxCandidates, IMHubDispatchCollection** candidates) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) {
    return inner->IdentifyMatch(referencedCredential, population, identityType, maxCandidates, candidates);
  });
}

HRESULT CTorvenDeviceAdapter::OnComplete(LONG Purpose, HRESULT result_code) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->OnComplete(Purpose, result_code); });
}

HRESULT CTorvenDeviceAdapter::Initialize(BSTR bstrUuid) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->Initialize(bstrUuid); });
}

HRESULT CTorvenDeviceAdapter::WaitForDetectFinger(LONG timeout) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->WaitForDetectFinger(timeout); });
}

HRESULT CTorvenDeviceAdapter::CancelWaitForDetectFinger() {
  return Forward<IMHubDeviceAdapter>([](IMHubDeviceAdapter* inner) { return inner->CancelWaitForDetectFinger(); });
}

HRESULT CTorvenDeviceAdapter::EvaluateTemplate(IMHubCredential* credential, LONG* clearness) {
  return Forward<IMHubDeviceAdapter>(
      [&](IMHubDeviceAdapter* inner) { return inner->EvaluateTemplate(credential, clearness); });
}

HRESULT CTorvenDeviceAdapter::put_EnableEvaluation(LONG newVal) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->put_EnableEvaluation(newVal); });
}

HRESULT CTorvenDeviceAdapter::get_EvaluationCode(ULONG* pVal) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->get_EvaluationCode(pVal); });
}

HRESULT CTorvenDeviceAdapter::get_NumOfExclusion(LONG* pVal) {
  return Forward<IMHubDeviceAdapter>([&](IMHubDeviceAdapter* inner) { return inner->get_NumOfExclusion(pVal); });
}

}  // namespace torven::vein
