// CTorvenModalityProvider (ModalHub.TorvenModalityProvider): the finger-vein
// modality provider. Over the base's device adapter and authentication
// provider it retries a capture and match up to RetryCount times, rejects
// matches the sensor-side filter judged poor, and tells the sensor the
// outcome through the adapter's OnComplete.
#pragma once

#include <functional>

#include "include/modalhub/modalhub_interfaces.h"
#include "modalhub/ModalHub/providers/abstract_modality_provider.h"

namespace torven::vein {

using com::BSTR;
using com::HRESULT;
using com::LONG;
using com::LONGLONG;
using com::ULONG;
using com::VARIANT;
using com::VARIANT_BOOL;

// What the sensor is told when every attempt failed: HRESULT_FROM_WIN32(86).
inline constexpr HRESULT kAttemptsUsedUp = com::HRESULT_FROM_WIN32(86);

class CTorvenModalityProvider : public MHub::AbstractModalityProvider<modalhub::ITorvenModalityProvider> {
 public:
  static constexpr const char16_t* kProgId = u"ModalHub.TorvenModalityProvider";

  HRESULT GetVersion(modalhub::IMHubVersion** ppVersion) override;

  HRESULT VerifyAccount(BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                        modalhub::IMHubMatchResult** matched) override;
  HRESULT IdentifyAccount(LONG identityType, LONG operationType, VARIANT* result,
                          modalhub::IMHubDispatchCollection** matchedAccount) override;
  HRESULT GroupIdentifyAccount(BSTR group, LONG identityType, LONG operationType, VARIANT* result,
                               modalhub::IMHubDispatchCollection** matchedAccount) override;
  HRESULT GetVxInputData(LONGLONG appID, BSTR domain, BSTR Account, LONG operationType, VARIANT* result,
                         modalhub::IMHubVxInputData** inputData) override;
  HRESULT SequentialIdentifyAccount(LONG groupType, BSTR group, LONG nominationType, BSTR nominationName,
                                    LONG identityType, LONG operationType, VARIANT* result,
                                    modalhub::IMHubDispatchCollection** matchedAccount) override;

  HRESULT get_RetryCount(ULONG* pVal) override;
  HRESULT put_RetryCount(ULONG newVal) override;

  // Both components are closed before they are released.
  ~CTorvenModalityProvider() override { core_.Close(); }

 protected:
  // AUTH_PROV (required), then DEV_ADP (empty or unreadable: the automatic
  // device adapter).
  HRESULT InitializeProviders() override;

 private:
  // One authentication call on a capture; sets the matched flag.
  using Authenticate = std::function<HRESULT(modalhub::IMHubCredential* credential, VARIANT_BOOL* flag)>;
  // Judges the adapter's evaluation code after an authentication call;
  // false drops the match (and releases what the call returned).
  using Evaluate = std::function<bool(ULONG code)>;

  HRESULT OpenProviders();
  void Complete(LONG purpose, HRESULT outcome);
  // Open, then up to RetryCount captures each followed by `authenticate`
  // (and `evaluate` when given), the outcome signalled to the sensor.
  HRESULT RetryingCall(LONG purpose, VARIANT* result, const Authenticate& authenticate, const Evaluate& evaluate);
  ULONG EvaluationCode();

  ULONG retry_count_ = 3;
};

}  // namespace torven::vein
