/*
 * Joins the adapter's COM surface to the core that drives the framework. The core receives this
 * object as its AdapterErrors, so failures found below come back up and become objects in errors_;
 * Construct has to succeed before anything touches that list. Enrolments also come back up: the
 * core calls the dialog function, which by default runs the capture dialog with this object as its
 * progress receiver. Progress then goes out to the connected sinks as a percentage.
 */
#include "modalhub/VeinModality/adapter/q410_device_adapter.h"

#include <utility>

#include "common/version_error/mhub_error.h"
#include "common/version_error/mhub_version.h"
#include "modalhub/ModalHub/providers/modality_provider_core.h"
#include "modalhub/ModalHub/values/value_property.h"
#include "modalhub/VeinModality/adapter/bioapi_error_text.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace torven::vein {

using com::E_POINTER;
using com::FAILED;
using com::S_OK;
using modalhub::CLSID_Q410DeviceAdapter;

namespace {

// Sinks are called through IDispatch by this number, not by name, so it has to agree with the
// event interface they implement.
constexpr com::DISPID kProgressDispid = 1;
// The capture dialog's animation choices.
constexpr int32_t kCaptureImageAnimation = 1;
constexpr int32_t kPlacementAnimation = 0;
// The value of LOCALE_USER_DEFAULT.
constexpr com::LCID kUserDefaultLocale = 0x400;

}  // namespace

CQ410DeviceAdapter::CQ410DeviceAdapter(BioApiBinder binder, EnrollmentDialog dialog)
    : dialog_(std::move(dialog)), core_(binder, *this) {
  // An empty std::function tests false, so only a caller that gave no dialog gets the default. The
  // lambda may hold `this` because it is stored in the same object.
  if (!dialog_) {
    dialog_ = [this](const BioApiFunctions& api, const EnrolmentRequest& request, bool capture_image,
                     BioAPI_RETURN& result) { return RunCaptureDialog(api, request, capture_image, result); };
  }
}

// The framework is let go before the error list and the sinks.
CQ410DeviceAdapter::~CQ410DeviceAdapter() { (void)core_.Close(); }

HRESULT CQ410DeviceAdapter::Construct() {
  return MHub::CreateByClsid(modalhub::CLSID_MHubDispatchCollection, &errors_);
}

void* CQ410DeviceAdapter::FindInterface(const com::IID& iid) {
  return com::InterfaceFor<modalhub::IQ410DeviceAdapter, modalhub::IMHubDeviceAdapter, modalhub::IMHubProvider,
                           com::IDispatch, com::IConnectionPointContainer>(this, iid);
}

// If the error object cannot be made, the entry is dropped; the caller still returns its own
// HRESULT, so recording never hides the failure.
void CQ410DeviceAdapter::AddError(HRESULT hr) {
  com::ComPtr<modalhub::IMHubError> error;
  if (!FAILED(MHub::Error::CreateFromNumber(CLSID_Q410DeviceAdapter, hr, error.Receive()))) {
    errors_->AddItem(error.get());
  }
}

// Keeps the framework's code as the error number, with a description looked up from that code.
void CQ410DeviceAdapter::AddBioApiError(BioAPI_RETURN code, const std::u16string& source) {
  com::ComPtr<modalhub::IMHubError> error;
  const std::u16string description = BioApiErrorDescription(code);
  if (!FAILED(MHub::Error::Create(static_cast<LONG>(code), source.c_str(), description.c_str(), error.Receive()))) {
    errors_->AddItem(error.get());
  }
}

void CQ410DeviceAdapter::ClearErrors() { errors_->Clear(); }

// Records a failure and hands it back unchanged, for use in a return statement. Results from
// helpers that already report, such as NewCredential, are returned plainly so that they are not
// listed twice.
HRESULT CQ410DeviceAdapter::Report(HRESULT hr) {
  AddError(hr);
  return hr;
}

// The list is emptied first, so entries of earlier calls are gone even when this one succeeds.
HRESULT CQ410DeviceAdapter::GetVersion(modalhub::IMHubVersion** ppVersion) {
  ClearErrors();
  const HRESULT hr = MHub::Version::Create(CLSID_Q410DeviceAdapter, 1, 0, ppVersion);
  return FAILED(hr) ? Report(hr) : hr;
}

HRESULT CQ410DeviceAdapter::Open() { return core_.Open(); }
HRESULT CQ410DeviceAdapter::Close() { return core_.Close(); }

HRESULT CQ410DeviceAdapter::get_Errors(IMHubDispatchCollection** pVal) {
  if (pVal == nullptr) return E_POINTER;
  // The caller gets its own reference to the live list, not a snapshot: later entries and a later
  // clear show through it.
  errors_->AddRef();
  *pVal = errors_.get();
  return S_OK;
}

HRESULT CQ410DeviceAdapter::OnComplete(LONG /*Purpose*/, HRESULT result_code) { return core_.OnComplete(result_code); }

HRESULT CQ410DeviceAdapter::Initialize(BSTR bstrUuid) {
  // The copy gives the core zero-terminated text that lives until the call returns.
  const std::u16string text(com::BstrView(bstrUuid));
  return core_.Initialize(text.c_str());
}

HRESULT CQ410DeviceAdapter::WaitForDetectFinger(LONG timeout) { return core_.WaitForDetectFinger(timeout); }
HRESULT CQ410DeviceAdapter::CancelWaitForDetectFinger() { return core_.CancelWaitForDetectFinger(); }

HRESULT CQ410DeviceAdapter::put_EnableEvaluation(LONG newVal) {
  core_.set_evaluation_switch(newVal);
  return S_OK;
}

HRESULT CQ410DeviceAdapter::get_EvaluationCode(ULONG* pVal) { return MHub::GetValue(core_.evaluation_code(), pVal); }
HRESULT CQ410DeviceAdapter::get_NumOfExclusion(LONG* pVal) { return MHub::GetValue(core_.exclusions(), pVal); }

HRESULT CQ410DeviceAdapter::get_ServerMode(VARIANT_BOOL* pVal) {
  return MHub::GetValue<VARIANT_BOOL>(core_.server_mode() ? com::VARIANT_TRUE : com::VARIANT_FALSE, pVal);
}

HRESULT CQ410DeviceAdapter::put_ServerMode(VARIANT_BOOL newVal) {
  // Any nonzero value turns the mode on, so a caller's 1 works as well as VARIANT_TRUE, which is
  // -1.
  core_.set_server_mode(newVal != com::VARIANT_FALSE);
  return S_OK;
}

HRESULT CQ410DeviceAdapter::EnumConnectionPoints(com::IEnumConnectionPoints** points) {
  return MHub::MakeConnectionPointEnumerator(static_cast<com::IConnectionPointContainer*>(this),
                                             {com::ComPtr<com::IConnectionPoint>(&events_)}, points);
}

HRESULT CQ410DeviceAdapter::FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (iid != modalhub::IMHubDeviceAdapterEvent::kIid) return com::CONNECT_E_NOCONNECTION;
  // The caller releases the point it receives, so a reference is added for it.
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

// A failing sink does not stop the round. With two sinks, a failure from the first is overwritten
// by the second's S_OK; with no sinks the result is S_OK.
HRESULT CQ410DeviceAdapter::FireProgress(LONG complete) {
  HRESULT hr = S_OK;
  for (const auto& sink : events_.Sinks()) {
    com::ComPtr<com::IDispatch> dispatch;
    hr = sink->QueryInterface(com::IDispatch::kIid, dispatch.ReceiveVoid());
    if (FAILED(hr)) continue;
    com::VARIANT argument;
    com::VariantInit(&argument);
    // A VT_I4 owns no memory, so the argument needs no VariantClear after the call.
    argument.vt = com::VT_I4;
    argument.lVal = complete;
    com::DISPPARAMS params{&argument, nullptr, 1, 0};
    hr = dispatch->Invoke(kProgressDispid, com::GUID_NULL, kUserDefaultLocale, com::DISPATCH_METHOD, &params, nullptr,
                          nullptr, nullptr);
  }
  return hr;
}

// The return value is the dialog's own outcome and `result` the framework's code; Enroll sorts out
// the two. Without a second purpose, request.second is null and the single-template dialog runs.
HRESULT CQ410DeviceAdapter::RunCaptureDialog(const BioApiFunctions& api, const EnrolmentRequest& request,
                                             bool capture_image, BioAPI_RETURN& result) {
  CQ410CaptureDlg dialog(api);
  dialog.SetAnimationChoice(capture_image ? kCaptureImageAnimation : kPlacementAnimation);
  if (!request.second_purpose) {
    return dialog.RunEnrollDialog(this, request.bsp, request.purpose, request.timeout_ms, &result, request.first);
  }
  return dialog.RunEnrollPairDialog(this, request.bsp, request.purpose, *request.second_purpose, request.timeout_ms,
                                    &result, request.first, request.second);
}

void CQ410DeviceAdapter::ReportProgress(int32_t done, int32_t total) {
  // A total of 0 would divide by zero below. The product is taken in 64 bits because 30,000,000 *
  // 100 no longer fits in 32; the division drops the fraction, so 2 of 3 is sent as 66.
  if (total <= 0) return;
  (void)FireProgress(static_cast<LONG>(int64_t{done} * 100 / total));
}

}  // namespace torven::vein
