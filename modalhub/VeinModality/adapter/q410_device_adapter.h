// CQ410DeviceAdapter (ModalHub.Q410DeviceAdapter): the finger-vein device
// adapter as the modality providers, the finger watchers and the user
// administration see it. It forwards to DeviceAdapterCore, turns its
// records into credential objects and back, keeps the accumulating list of
// error objects the core records into, and tells the sinks of its
// IMHubDeviceAdapterEvent connection point how far an enrolment has come.
//
// Only GetVersion and WaitForDetectFinger clear the error list; every other
// member appends to it, so a caller reads Errors right after a failure.
#pragma once

#include <memory>
#include <string>

#include "include/modalhub/modalhub_interfaces.h"
#include "modalhub/ModalHub/credential/bir_holder.h"
#include "modalhub/VeinModality/adapter/device_adapter_core.h"
#include "modalhub/VeinModality/dialogs/capture_dialog.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"

namespace torven::vein {

using com::BSTR;
using com::HRESULT;
using com::LONG;
using com::ULONG;
using com::VARIANT_BOOL;
using modalhub::IMHubCredential;
using modalhub::IMHubDispatchCollection;

class CQ410DeviceAdapter : public com::Dual<modalhub::IQ410DeviceAdapter>,
                           public com::IConnectionPointContainer,
                           public EnrollmentProgress,
                           private AdapterErrors {
 public:
  // `binder` gives the framework's calls (NvBioAPI.dll by default);
  // `dialog` runs each enrolment (by default under the capture dialog).
  explicit CQ410DeviceAdapter(BioApiBinder binder = &BindNvBioApi, EnrollmentDialog dialog = {});
  virtual ~CQ410DeviceAdapter();

  // Makes the error list; the object is not made without one.
  HRESULT Construct();
  void* FindInterface(const com::IID& iid);

  // IMHubProvider.
  HRESULT GetVersion(modalhub::IMHubVersion** ppVersion) override;
  HRESULT Open() override;
  HRESULT Close() override;
  HRESULT get_Errors(IMHubDispatchCollection** pVal) override;

  // IMHubDeviceAdapter.
  HRESULT GetCredential(LONG Purpose, IMHubCredential** ppCredential) override;
  HRESULT GetCredentialEx(LONG lPurposeEnroll, LONG lPurposeAuth, IMHubCredential** ppCredentialEnroll,
                          IMHubCredential** ppCredentialAuth) override;
  HRESULT VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential, LONG matchLevel,
                      VARIANT_BOOL* matched) override;
  HRESULT IdentifyMatch(IMHubCredential* referencedCredential, IMHubDispatchCollection* population,
                        LONG identityType, LONG maxCandidates, IMHubDispatchCollection** candidates) override;
  HRESULT OnComplete(LONG Purpose, HRESULT result_code) override;
  // Text that does not parse gives the parser's error and keeps the BSP
  // chosen before.
  HRESULT Initialize(BSTR bstrUuid) override;
  HRESULT WaitForDetectFinger(LONG timeout) override;
  HRESULT CancelWaitForDetectFinger() override;
  HRESULT EvaluateTemplate(IMHubCredential* credential, LONG* clearness) override;
  HRESULT put_EnableEvaluation(LONG newVal) override;
  HRESULT get_EvaluationCode(ULONG* pVal) override;
  HRESULT get_NumOfExclusion(LONG* pVal) override;

  // IQ410DeviceAdapter.
  HRESULT get_ServerMode(VARIANT_BOOL* pVal) override;
  HRESULT put_ServerMode(VARIANT_BOOL newVal) override;

  // IConnectionPointContainer: one point, for IMHubDeviceAdapterEvent.
  HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;

  // Progress (nComplete) to every connected sink, in order, on the calling
  // thread; the last sink's result.
  HRESULT FireProgress(LONG complete);
  // EnrollmentProgress: Progress done * 100 / total; nothing for a total
  // of 0 or less.
  void ReportProgress(int32_t done, int32_t total) override;

 private:
  // AdapterErrors: entries appended to the error list.
  void AddError(HRESULT hr) override;
  void AddBioApiError(BioAPI_RETURN code, const std::u16string& source) override;
  void ClearErrors() override;

  HRESULT Report(HRESULT hr);
  // A new, empty finger-template credential.
  HRESULT NewCredential(com::ComPtr<IMHubCredential>* credential);
  // Body and Type of `credential` from a framework record.
  HRESULT FillCredential(IMHubCredential* credential, const BioAPI_BIR& bir);
  // The record in a credential's Body.
  HRESULT ReadCredential(IMHubCredential* credential, std::unique_ptr<MHub::BirHolder>* record);
  // A capture (purposes 1, 2) or an enrolment (3 to 5) as a new credential.
  HRESULT TakeSample(LONG purpose, IMHubCredential** credential);
  // The x86 BSP's pair: one enrolment, its Body twice.
  HRESULT CopyEnrollmentPair(LONG purpose_enroll, LONG purpose_auth, IMHubCredential** enroll,
                             IMHubCredential** auth);
  // Any other BSP's pair: one paired enrolment, two templates.
  HRESULT EnrollPair(LONG purpose_enroll, LONG purpose_auth, IMHubCredential** enroll, IMHubCredential** auth);
  // The capture dialog, made for one enrolment, with this adapter for its progress.
  HRESULT RunCaptureDialog(const BioApiFunctions& api, const EnrolmentRequest& request, bool capture_image,
                           BioAPI_RETURN& result);

  com::ComPtr<IMHubDispatchCollection> errors_;
  com::ConnectionPoint events_{this, modalhub::IMHubDeviceAdapterEvent::kIid};
  EnrollmentDialog dialog_;
  DeviceAdapterCore core_;
};

}  // namespace torven::vein
