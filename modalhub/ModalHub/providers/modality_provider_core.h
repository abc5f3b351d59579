// The working part shared by every modality provider: the device adapter
// and the authentication provider named in the provider's settings, the
// error list of the last call, and the calls that open the two, capture a
// sample and let the authentication provider judge it.
#pragma once

#include <functional>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"

namespace torven::MHub {

using com::BSTR;
using com::HRESULT;
using com::LONG;
using com::LONGLONG;
using com::VARIANT;
using com::VARIANT_BOOL;
using modalhub::IMHubAuthenticationProvider;
using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;
using modalhub::IMHubProvider;
using modalhub::IMHubVxInputData;

// Capture purposes the device adapter knows.
inline constexpr LONG kPurposeVerify = 1;
inline constexpr LONG kPurposeIdentify = 2;

// Sets a working call's `result` to VT_BOOL `value`.
void SetResultFlag(VARIANT* result, bool value);

// Creates the class registered under `prog_id` as `iid` (a registry error
// turned into its HRESULT, then the lookup's or the creation's).
HRESULT CreateProviderComponent(const char16_t* provider_prog_id, const char16_t* value_name, const com::IID& iid,
                                void** object);

class ModalityProviderCore {
 public:
  // Reads DEV_ADP and AUTH_PROV under the settings of `prog_id` and creates
  // both components.
  HRESULT CreateComponents(const char16_t* prog_id);

  HRESULT Close();
  HRESULT GetErrors(IMHubDispatchCollection** out);
  HRESULT CollectErrors(IMHubProvider* component);

  HRESULT VerifyAccount(BSTR domain, BSTR account, LONG operationType, VARIANT* result, IMHubMatchResult** matched);
  HRESULT IdentifyAccount(LONG operationType, VARIANT* result, IMHubDispatchCollection** matchedAccount);
  HRESULT GroupIdentifyAccount(BSTR group, LONG operationType, VARIANT* result,
                               IMHubDispatchCollection** matchedAccount);
  HRESULT SequentialIdentifyAccount(LONG groupType, BSTR group, LONG nominationType, BSTR nominationName,
                                    LONG operationType, VARIANT* result, IMHubDispatchCollection** matchedAccount);
  HRESULT GetVxInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType, VARIANT* result,
                         IMHubVxInputData** inputData);
  HRESULT GetVxAutoInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType, VARIANT* result,
                             IMHubVxInputData** inputData);
  HRESULT GetVxMasterData(BSTR domain, BSTR account, BSTR guid, LONG* useAlgorithm,
                          IMHubDispatchCollection** masterData);
  HRESULT OnChangePasswordNotify(BSTR domain, BSTR account, BSTR oldPassword, BSTR newPassword, LONG* result);

  // The connection points of the adapter, then of the authentication
  // provider, each with a reference.
  std::vector<com::ComPtr<com::IConnectionPoint>> CollectConnectionPoints() const;

  // The start of a working call: `result` (when given) FALSE, no errors.
  void StartCall(VARIANT* result);
  // GetCredential on the adapter; anything but S_OK leaves its errors.
  HRESULT Capture(LONG purpose, com::ComPtr<IMHubCredential>* credential);

  com::ComPtr<IMHubDeviceAdapter> adapter;
  com::ComPtr<IMHubAuthenticationProvider> authProvider;

 private:
  // One authentication round on a captured credential: sets the flag.
  using Authenticate = std::function<HRESULT(IMHubCredential* credential, VARIANT_BOOL* flag)>;

  HRESULT OpenBoth();
  HRESULT OpenAuthProvider();
  HRESULT CapturingCall(LONG purpose, VARIANT* result, const Authenticate& authenticate);
  HRESULT Judge(HRESULT hr, VARIANT_BOOL flag, VARIANT* result);

  com::ComPtr<IMHubDispatchCollection> errors_;
};

// FindConnectionPoint on one component: E_POINTER without it, E_NOINTERFACE
// when it has no connection points.
HRESULT FindProviderConnectionPoint(IMHubProvider* component, const com::IID& iid, com::IConnectionPoint** point);

// A new enumerator over `points`, keeping `owner` alive while it lives.
HRESULT MakeConnectionPointEnumerator(com::IUnknown* owner, std::vector<com::ComPtr<com::IConnectionPoint>> points,
                                      com::IEnumConnectionPoints** enumerator);

}  // namespace torven::MHub
