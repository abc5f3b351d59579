/*
 * Runs a modality provider's working calls over two components, a device adapter that captures
 * credentials and an authentication provider that judges them. A typical call clears the result
 * and the old errors, opens both components, captures a credential, hands it to the authentication
 * provider and turns the returned flag into the caller's result. When a step fails, the failing
 * component's errors are gathered into a collection that GetErrors hands out until the next such
 * call begins. CreateComponents has to come first; successful calls leave the components open
 * until Close.
 */
#include "modalhub/ModalHub/providers/modality_provider_core.h"

#include <new>
#include <string>
#include <utility>

#include "common/settings/setting.h"
#include "include/modalhub/modalhub_ids.h"
#include "platform/com/creation.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace torven::MHub {
namespace {

using com::E_POINTER;
using com::FAILED;
using com::S_OK;

// An enumerator over its own copy of a list of connection points.
class ConnectionPointEnumerator : public com::IEnumConnectionPoints {
 public:
  ConnectionPointEnumerator(com::IUnknown* owner, std::vector<com::ComPtr<com::IConnectionPoint>> points,
                            std::size_t position = 0)
      : owner_(owner), points_(std::move(points)), position_(position) {}

  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::IEnumConnectionPoints>(this, iid); }

  // With 5 points and position 3, a request for 4 hands out 2, moves the position to 5 and returns
  // S_FALSE. Only a request for a single item may omit fetched, since S_OK or S_FALSE then tells
  // the count.
  HRESULT Next(com::ULONG count, com::IConnectionPoint** items, com::ULONG* fetched) override {
    if (items == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    com::ULONG given = 0;
    for (; given < count && position_ < points_.size(); ++given, ++position_) {
      points_[position_].CopyTo(&items[given]);
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : com::S_FALSE;
  }
  HRESULT Skip(com::ULONG count) override {
    const std::size_t left = points_.size() - position_;
    // The step is clamped to what is left, so the position cannot pass the end: with 2 left,
    // Skip(4) moves by 2 and returns S_FALSE.
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : com::S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  // The clone starts at the current position with its own copy of the list, so the two then
  // advance independently.
  HRESULT Clone(com::IEnumConnectionPoints** clone) override {
    return com::ComObject<ConnectionPointEnumerator>::Create(nullptr, com::IEnumConnectionPoints::kIid,
                                                             reinterpret_cast<void**>(clone), owner_.get(), points_,
                                                             position_);
  }

  virtual ~ConnectionPointEnumerator() = default;

 private:
  // Keeps the object whose points are listed alive for as long as the enumerator is.
  com::ComPtr<com::IUnknown> owner_;
  std::vector<com::ComPtr<com::IConnectionPoint>> points_;
  // Stays between 0 and points_.size(); at the size the enumeration is exhausted.
  std::size_t position_;
};

// Adds whatever points the component offers. A null component, or one without connection points,
// adds nothing and reports no error, so the caller's list is just shorter.
void AppendPointsOf(IMHubProvider* component, std::vector<com::ComPtr<com::IConnectionPoint>>& points) {
  com::ComPtr<com::IConnectionPointContainer> container;
  if (component == nullptr ||
      FAILED(component->QueryInterface(com::IConnectionPointContainer::kIid, container.ReceiveVoid()))) {
    return;
  }
  com::ComPtr<com::IEnumConnectionPoints> enumerator;
  if (FAILED(container->EnumConnectionPoints(enumerator.Receive())) || !enumerator) return;
  // Starts from the first point, wherever the component left its enumerator.
  enumerator->Reset();
  for (;;) {
    com::ComPtr<com::IConnectionPoint> point;
    com::ULONG fetched = 0;
    // Any answer but one delivered item ends the loop, failures included; the points gathered so
    // far are kept.
    if (enumerator->Next(1, point.Receive(), &fetched) != S_OK || fetched != 1) return;
    points.push_back(std::move(point));
  }
}

}  // namespace

// Overwrites the VARIANT without clearing it, so it can be used on an output the caller has not
// initialised.
void SetResultFlag(VARIANT* result, bool value) {
  result->vt = com::VT_BOOL;
  result->boolVal = value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}

// The class to create is a matter of configuration: the named value in the provider's settings
// holds a ProgID. A settings error comes back as an HRESULT, for instance Win32 error 2 as
// 0x80070002, and nothing is created.
HRESULT CreateProviderComponent(const char16_t* provider_prog_id, const char16_t* value_name, const com::IID& iid,
                                void** object) {
  std::u16string prog_id;
  const platform::Win32Error error = ProviderSetting(provider_prog_id).GetStringValue(value_name, prog_id);
  if (error != platform::kSuccess) return com::HRESULT_FROM_WIN32(error);
  return com::CreateInstanceByProgId(prog_id.c_str(), com::CLSCTX_ALL, iid, object);
}

// Stops at the first failure, so without an adapter no authentication provider is created.
HRESULT ModalityProviderCore::CreateComponents(const char16_t* prog_id) {
  HRESULT hr = CreateProviderComponent(prog_id, u"DEV_ADP", IMHubDeviceAdapter::kIid, adapter.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return CreateProviderComponent(prog_id, u"AUTH_PROV", IMHubAuthenticationProvider::kIid,
                                 authProvider.ReceiveVoid());
}

// Both components are asked to close whatever the first one answers, and their results are
// dropped. The pointers are kept, so a later call can open them again.
HRESULT ModalityProviderCore::Close() {
  if (adapter) adapter->Close();
  if (authProvider) authProvider->Close();
  return S_OK;
}

// The collection is made on first need and then shared: the caller receives the same object that
// later errors are appended to, until StartCall lets go of it.
HRESULT ModalityProviderCore::GetErrors(IMHubDispatchCollection** out) {
  if (!errors_) {
    const HRESULT hr = com::CoCreateInstance(modalhub::CLSID_MHubDispatchCollection, nullptr, com::CLSCTX_ALL,
                                             IMHubDispatchCollection::kIid, errors_.ReceiveVoid());
    if (FAILED(hr)) return hr;
  }
  if (out == nullptr) return E_POINTER;
  return errors_.CopyTo(out);
}

// Callers ignore this result on purpose of order: the HRESULT of the step that failed is what they
// return, even if its errors could not be fetched.
HRESULT ModalityProviderCore::CollectErrors(IMHubProvider* component) {
  if (component == nullptr) return E_POINTER;
  com::ComPtr<IMHubDispatchCollection> own;
  HRESULT hr = GetErrors(own.Receive());
  if (FAILED(hr)) return hr;
  com::ComPtr<IMHubDispatchCollection> theirs;
  hr = component->get_Errors(theirs.Receive());
  if (FAILED(hr)) return hr;
  return own->Append(theirs.get());
}

// Sets the result to false first, so each later early return leaves a defined answer. Dropping the
// collection instead of emptying it leaves one already handed to a caller unchanged.
void ModalityProviderCore::StartCall(VARIANT* result) {
  if (result != nullptr) SetResultFlag(result, false);
  errors_.Reset();
}

// Needs both components to be present. On failure the call leaves no adapter open that it opened:
// if the authentication provider does not open, the adapter is closed again.
HRESULT ModalityProviderCore::OpenBoth() {
  HRESULT hr = adapter->Open();
  if (FAILED(hr)) {
    CollectErrors(adapter.get());
    return hr;
  }
  hr = authProvider->Open();
  if (FAILED(hr)) {
    CollectErrors(authProvider.get());
    adapter->Close();
  }
  return hr;
}

HRESULT ModalityProviderCore::OpenAuthProvider() {
  const HRESULT hr = authProvider->Open();
  if (FAILED(hr)) CollectErrors(authProvider.get());
  return hr;
}

HRESULT ModalityProviderCore::Capture(LONG purpose, com::ComPtr<IMHubCredential>* credential) {
  const HRESULT hr = adapter->GetCredential(purpose, credential->Receive());
  // Compared with S_OK, not FAILED: a success code such as S_FALSE also means that there is no
  // credential to go on with.
  if (hr != S_OK) CollectErrors(adapter.get());
  return hr;
}

// Expects a result that StartCall has set to false, and only ever raises it to true. A success
// HRESULT with a false flag therefore means that the check ran and did not match.
HRESULT ModalityProviderCore::Judge(HRESULT hr, VARIANT_BOOL flag, VARIANT* result) {
  if (FAILED(hr)) {
    CollectErrors(authProvider.get());
    return hr;
  }
  if (flag != com::VARIANT_FALSE) SetResultFlag(result, true);
  return hr;
}

// The shared path of the calls that capture once; only the authenticate step differs. The caller
// has already checked its pointers and run StartCall.
HRESULT ModalityProviderCore::CapturingCall(LONG purpose, VARIANT* result, const Authenticate& authenticate) {
  if (!adapter || !authProvider) return E_POINTER;
  HRESULT hr = OpenBoth();
  if (FAILED(hr)) return hr;
  com::ComPtr<IMHubCredential> credential;
  hr = Capture(purpose, &credential);
  // An S_FALSE from the capture goes back to the caller as it is, with the result still false.
  if (hr != S_OK) return hr;
  VARIANT_BOOL flag = com::VARIANT_FALSE;
  hr = authenticate(credential.get(), &flag);
  return Judge(hr, flag, result);
}

HRESULT ModalityProviderCore::VerifyAccount(BSTR domain, BSTR account, LONG operationType, VARIANT* result,
                                            IMHubMatchResult** matched) {
  // Checked before StartCall, so a call with null outputs leaves the errors of the previous call
  // in place.
  if (result == nullptr || matched == nullptr) return E_POINTER;
  StartCall(result);
  // The lambda borrows the arguments by reference, which holds because CapturingCall runs it
  // before returning.
  return CapturingCall(kPurposeVerify, result, [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
    return authProvider->VerifyAccount(domain, account, credential, adapter.get(), operationType, flag, matched);
  });
}

HRESULT ModalityProviderCore::IdentifyAccount(LONG operationType, VARIANT* result,
                                              IMHubDispatchCollection** matchedAccount) {
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  StartCall(result);
  return CapturingCall(kPurposeIdentify, result, [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
    return authProvider->IdentifyAccount(credential, adapter.get(), operationType, flag, matchedAccount);
  });
}

HRESULT ModalityProviderCore::GroupIdentifyAccount(BSTR group, LONG operationType, VARIANT* result,
                                                   IMHubDispatchCollection** matchedAccount) {
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  StartCall(result);
  return CapturingCall(kPurposeIdentify, result, [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
    return authProvider->GroupIdentifyAccount(group, credential, adapter.get(), operationType, flag, matchedAccount);
  });
}

HRESULT ModalityProviderCore::GetVxInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType,
                                             VARIANT* result, IMHubVxInputData** inputData) {
  if (result == nullptr || inputData == nullptr) return E_POINTER;
  StartCall(result);
  // Captures with the identify purpose although an account is given, and does not pass the adapter
  // on to the authentication provider.
  return CapturingCall(kPurposeIdentify, result, [&](IMHubCredential* credential, VARIANT_BOOL* flag) {
    return authProvider->GetVxInputData(appID, domain, account, operationType, credential, flag, inputData);
  });
}

// Has its own loop instead of CapturingCall because the authentication provider may ask for a
// second capture through status.
HRESULT ModalityProviderCore::SequentialIdentifyAccount(LONG groupType, BSTR group, LONG nominationType,
                                                        BSTR nominationName, LONG operationType, VARIANT* result,
                                                        IMHubDispatchCollection** matchedAccount) {
  constexpr LONG kMatched = 1;
  constexpr LONG kCaptureAgain = 2;
  constexpr int kRounds = 2;
  if (result == nullptr || matchedAccount == nullptr) return E_POINTER;
  StartCall(result);
  if (!adapter || !authProvider) return E_POINTER;
  HRESULT hr = OpenBoth();
  if (FAILED(hr)) return hr;
  // Starting as "capture again" lets the first round run. If that round answers 2, a second
  // credential is captured; if the second answers 2 as well, the round limit ends the loop and the
  // result stays false.
  LONG status = kCaptureAgain;
  // Declared outside the loop so that what the authentication provider stores in the first round
  // reaches it again in the second.
  LONGLONG first = 0, second = 0, third = 0;
  for (int round = 0; status == kCaptureAgain && round < kRounds; ++round) {
    com::ComPtr<IMHubCredential> credential;
    hr = Capture(kPurposeIdentify, &credential);
    if (hr != S_OK) return hr;
    hr = authProvider->SequentialIdentifyAccount(credential.get(), adapter.get(), operationType, groupType, group,
                                                 nominationType, nominationName, &first, &second, &third, &status,
                                                 matchedAccount);
    if (FAILED(hr)) {
      CollectErrors(authProvider.get());
      return hr;
    }
  }
  if (status == kMatched) SetResultFlag(result, true);
  return hr;
}

// Captures nothing, so it opens only the authentication provider and works without an adapter.
HRESULT ModalityProviderCore::GetVxAutoInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType,
                                                 VARIANT* result, IMHubVxInputData** inputData) {
  if (result == nullptr || inputData == nullptr) return E_POINTER;
  StartCall(result);
  if (!authProvider) return E_POINTER;
  HRESULT hr = OpenAuthProvider();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL flag = com::VARIANT_FALSE;
  hr = authProvider->GetVxAutoInputData(appID, domain, account, operationType, &flag, inputData);
  return Judge(hr, flag, result);
}

HRESULT ModalityProviderCore::GetVxMasterData(BSTR domain, BSTR account, BSTR guid, LONG* useAlgorithm,
                                              IMHubDispatchCollection** masterData) {
  if (useAlgorithm == nullptr || masterData == nullptr) return E_POINTER;
  // There is no result flag in this call, but the old errors still have to go.
  StartCall(nullptr);
  if (!authProvider) return E_POINTER;
  HRESULT hr = OpenAuthProvider();
  if (FAILED(hr)) return hr;
  hr = authProvider->GetVxMasterData(domain, account, guid, useAlgorithm, masterData);
  if (FAILED(hr)) CollectErrors(authProvider.get());
  return hr;
}

// Neither opens the provider nor starts a new error collection. Without an authentication provider
// it answers S_FALSE, a success code, and *result is not written.
HRESULT ModalityProviderCore::OnChangePasswordNotify(BSTR domain, BSTR account, BSTR oldPassword, BSTR newPassword,
                                                     LONG* result) {
  if (result == nullptr) return E_POINTER;
  if (!authProvider) return com::S_FALSE;
  return authProvider->OnChangePasswordNotify(domain, account, oldPassword, newPassword, result);
}

// The adapter's points come before those of the authentication provider, the same order in which
// FindConnectionPoint asks them.
std::vector<com::ComPtr<com::IConnectionPoint>> ModalityProviderCore::CollectConnectionPoints() const {
  std::vector<com::ComPtr<com::IConnectionPoint>> points;
  AppendPointsOf(adapter.get(), points);
  AppendPointsOf(authProvider.get(), points);
  return points;
}

// Failures differ by cause: E_POINTER for no component, E_NOINTERFACE for one without connection
// points, otherwise the component's own answer. The provider goes on to its second component on
// anything but S_OK.
HRESULT FindProviderConnectionPoint(IMHubProvider* component, const com::IID& iid, com::IConnectionPoint** point) {
  if (component == nullptr) return E_POINTER;
  com::ComPtr<com::IConnectionPointContainer> container;
  if (FAILED(component->QueryInterface(com::IConnectionPointContainer::kIid, container.ReceiveVoid()))) {
    return com::E_NOINTERFACE;
  }
  return container->FindConnectionPoint(iid, point);
}

// Passes no position, so the new enumerator starts at the first point.
HRESULT MakeConnectionPointEnumerator(com::IUnknown* owner, std::vector<com::ComPtr<com::IConnectionPoint>> points,
                                      com::IEnumConnectionPoints** enumerator) {
  return com::ComObject<ConnectionPointEnumerator>::Create(nullptr, com::IEnumConnectionPoints::kIid,
                                                           reinterpret_cast<void**>(enumerator), owner,
                                                           std::move(points));
}

}  // namespace torven::MHub
