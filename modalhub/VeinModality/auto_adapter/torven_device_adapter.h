// CTorvenDeviceAdapter (ModalHub.AutoTorvenDeviceAdapter): the default
// device adapter. Made while a sensor unit is reported present, it
// aggregates a Q410DeviceAdapter and passes every call to it; made without
// one, it stays an empty shell for its whole life whose calls answer
// E_NOINTERFACE and whose error list says why (61441).
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/interface_description.h"
#include "platform/com/object.h"

namespace torven::vein {

using com::BSTR;
using com::HRESULT;
using com::LONG;
using com::ULONG;
using com::VARIANT_BOOL;
using modalhub::IMHubCredential;
using modalhub::IMHubDispatchCollection;

class CTorvenDeviceAdapter : public com::Dual<modalhub::IAutoTorvenDeviceAdapter> {
 public:
  // Probes for a sensor unit with a Q410DeviceAdapter of its own (a whole
  // framework start and stop), then aggregates the inner adapter or keeps
  // the 61441 entry. Fails only when that entry cannot be made.
  HRESULT Construct();
  // IConnectionPointContainer is the inner adapter's; IQ410DeviceAdapter
  // is not reachable.
  void* FindInterface(const com::IID& iid);

  HRESULT GetVersion(modalhub::IMHubVersion** ppVersion) override;
  HRESULT Open() override;
  HRESULT Close() override;
  HRESULT get_Errors(IMHubDispatchCollection** pVal) override;

  HRESULT GetCredential(LONG Purpose, IMHubCredential** ppCredential) override;
  HRESULT GetCredentialEx(LONG lPurposeEnroll, LONG lPurposeAuth, IMHubCredential** ppCredentialEnroll,
                          IMHubCredential** ppCredentialAuth) override;
  HRESULT VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential, LONG matchLevel,
                      VARIANT_BOOL* matched) override;
  HRESULT IdentifyMatch(IMHubCredential* referencedCredential, IMHubDispatchCollection* population,
                        LONG identityType, LONG maxCandidates, IMHubDispatchCollection** candidates) override;
  HRESULT OnComplete(LONG Purpose, HRESULT result_code) override;
  HRESULT Initialize(BSTR bstrUuid) override;
  HRESULT WaitForDetectFinger(LONG timeout) override;
  HRESULT CancelWaitForDetectFinger() override;
  HRESULT EvaluateTemplate(IMHubCredential* credential, LONG* clearness) override;
  HRESULT put_EnableEvaluation(LONG newVal) override;
  HRESULT get_EvaluationCode(ULONG* pVal) override;
  HRESULT get_NumOfExclusion(LONG* pVal) override;

  virtual ~CTorvenDeviceAdapter() = default;

 private:
  // The inner adapter's `Interface` for one call, released after it.
  template <class Interface, class Call>
  HRESULT Forward(Call call) {
    if (!inner_) return com::E_NOINTERFACE;
    com::ComPtr<Interface> target;
    if (com::FAILED(inner_->QueryInterface(Interface::kIid, target.ReceiveVoid()))) return com::E_NOINTERFACE;
    return call(target.get());
  }
  HRESULT MakeEmpty();

  com::ComPtr<com::IUnknown> inner_;
  com::ComPtr<IMHubDispatchCollection> errors_;
};

}  // namespace torven::vein
