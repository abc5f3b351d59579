// MHub::AbstractModalityProvider: the common base of every modality
// provider, over the dual interface `Interface` (IMHubModalityProvider or
// one derived from it). The components come from InitializeProviders, run
// while the object is made; the working calls live in ModalityProviderCore.
// GetVersion is left to each concrete provider.
#pragma once

#include "modalhub/ModalHub/providers/modality_provider_core.h"
#include "platform/com/interface_description.h"
#include "platform/com/object.h"

namespace torven::MHub {

template <class Interface>
class AbstractModalityProvider : public com::Dual<Interface>, public com::IConnectionPointContainer {
 public:
  HRESULT Construct() { return InitializeProviders(); }

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<Interface, modalhub::IMHubModalityProvider, com::IDispatch,
                             com::IConnectionPointContainer>(this, iid);
  }

  // IConnectionPointContainer: the components' connection points.
  HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** points) override {
    if (points == nullptr) return com::E_POINTER;
    *points = nullptr;
    return MakeConnectionPointEnumerator(static_cast<com::IConnectionPointContainer*>(this),
                                         CollectConnectionPoints(), points);
  }
  HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override {
    const HRESULT hr = FindProviderConnectionPoint(core_.adapter.get(), iid, point);
    if (hr == com::S_OK) return hr;
    return FindProviderConnectionPoint(core_.authProvider.get(), iid, point);
  }

  HRESULT Close() override { return core_.Close(); }
  HRESULT VerifyAccount(BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                        IMHubMatchResult** matched) override {
    return core_.VerifyAccount(domain, Account, operationType, result, matched);
  }
  // The identity type is not passed on: the authentication provider gets
  // the operation type in its place.
  HRESULT IdentifyAccount(LONG /*identityType*/, LONG operationType, VARIANT* result,
                          IMHubDispatchCollection** matchedAccount) override {
    return core_.IdentifyAccount(operationType, result, matchedAccount);
  }
  HRESULT get_Errors(IMHubDispatchCollection** ppErrors) override { return core_.GetErrors(ppErrors); }
  HRESULT OnChangePasswordNotify(BSTR domain, BSTR Account, BSTR oldPassword, BSTR newPassword,
                                 LONG* result) override {
    return core_.OnChangePasswordNotify(domain, Account, oldPassword, newPassword, result);
  }
  HRESULT GroupIdentifyAccount(BSTR group, LONG /*identityType*/, LONG operationType, VARIANT* result,
                               IMHubDispatchCollection** matchedAccount) override {
    return core_.GroupIdentifyAccount(group, operationType, result, matchedAccount);
  }
  HRESULT SequentialIdentifyAccount(LONG groupType, BSTR group, LONG nominationType, BSTR nominationName,
                                    LONG /*identityType*/, LONG operationType, VARIANT* result,
                                    IMHubDispatchCollection** matchedAccount) override {
    return core_.SequentialIdentifyAccount(groupType, group, nominationType, nominationName, operationType, result,
                                           matchedAccount);
  }
  HRESULT GetVxMasterData(BSTR domain, BSTR Account, BSTR guid, LONG* useAlgorithm,
                          IMHubDispatchCollection** masterData) override {
    return core_.GetVxMasterData(domain, Account, guid, useAlgorithm, masterData);
  }
  HRESULT GetVxInputData(LONGLONG appID, BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                         IMHubVxInputData** inputData) override {
    return core_.GetVxInputData(appID, domain, Account, operationType, result, inputData);
  }
  HRESULT GetVxAutoInputData(LONGLONG appID, BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                             IMHubVxInputData** inputData) override {
    return core_.GetVxAutoInputData(appID, domain, Account, operationType, result, inputData);
  }

  // Forwarded to the device adapter (E_POINTER without one).
  HRESULT Initialize(BSTR bstrUuid) override {
    return core_.adapter ? core_.adapter->Initialize(bstrUuid) : com::E_POINTER;
  }
  HRESULT put_EnableEvaluation(LONG newVal) override {
    return core_.adapter ? core_.adapter->put_EnableEvaluation(newVal) : com::E_POINTER;
  }
  HRESULT get_EvaluationCode(com::ULONG* pVal) override {
    return core_.adapter ? core_.adapter->get_EvaluationCode(pVal) : com::E_POINTER;
  }
  HRESULT get_NumOfExclusion(LONG* pVal) override {
    return core_.adapter ? core_.adapter->get_NumOfExclusion(pVal) : com::E_POINTER;
  }
  // Forwarded to the authentication provider (E_POINTER without one).
  HRESULT put_ShowAuthStatus(LONG newVal) override {
    return core_.authProvider ? core_.authProvider->put_ShowAuthStatus(newVal) : com::E_POINTER;
  }

  virtual ~AbstractModalityProvider() = default;

 protected:
  // Creates the device adapter and the authentication provider; a failure
  // fails the object's creation.
  virtual HRESULT InitializeProviders() = 0;
  virtual std::vector<com::ComPtr<com::IConnectionPoint>> CollectConnectionPoints() const {
    return core_.CollectConnectionPoints();
  }

  ModalityProviderCore core_;
};

}  // namespace torven::MHub
