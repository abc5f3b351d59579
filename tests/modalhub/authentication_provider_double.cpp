/*
 * Implements the scripted provider's record keeping and its tracking of the newest instance.
 * Construct registers the object and fills its error collection with one entry. The working calls
 * go through Answer, which notes the call and returns the scripted result. The newest-instance
 * pointer is shared by the whole process and has no lock.
 */
#include "tests/modalhub/authentication_provider_double.h"

#include "common/version_error/mhub_error.h"
#include "platform/com/creation.h"

namespace torven::testing {
namespace {

AuthenticationProviderDouble* newest_provider = nullptr;

}  // namespace

AuthenticationProviderDouble* AuthenticationProviderDouble::Newest() { return newest_provider; }

AuthenticationProviderDouble::~AuthenticationProviderDouble() {
  // Clears the pointer only for its own object: with A made before B, destroying A leaves Newest
  // at B.
  if (newest_provider == this) newest_provider = nullptr;
}

com::ComPtr<IMHubAuthenticationProvider> AuthenticationProviderDouble::Make(AuthenticationProviderDouble** self) {
  com::ComPtr<IMHubAuthenticationProvider> provider;
  com::ComObject<AuthenticationProviderDouble>::Create(&provider);
  *self = static_cast<AuthenticationProviderDouble*>(provider.get());
  return provider;
}

com::HRESULT AuthenticationProviderDouble::Construct() {
  newest_provider = this;
  com::HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.DispatchCollection", com::CLSCTX_ALL,
                                                modalhub::IMHubDispatchCollection::kIid, errors_.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  com::ComPtr<modalhub::IMHubError> error;
  hr = MHub::Error::Create(kAuthProviderErrorNumber, u"authentication double", u"scripted", error.Receive());
  return com::FAILED(hr) ? hr : errors_->AddItem(error.get());
}

com::HRESULT AuthenticationProviderDouble::get_Errors(modalhub::IMHubDispatchCollection** pVal) {
  if (pVal == nullptr) return com::E_POINTER;
  return errors_.CopyTo(pVal);
}

com::HRESULT AuthenticationProviderDouble::Answer(const char* member, com::LONG operation_type,
                                                  modalhub::IMHubCredential* credential, com::VARIANT_BOOL* matched) {
  calls.push_back({member, operation_type});
  // Kept as a plain pointer without a reference, so it is good for comparing but may outlive the
  // credential.
  credentials.push_back(credential);
  // Members without a match flag pass null here.
  if (matched != nullptr) *matched = flag;
  return call_result;
}

com::HRESULT AuthenticationProviderDouble::SequentialIdentifyAccount(
    modalhub::IMHubCredential* credential, modalhub::IMHubDeviceAdapter*, com::LONG operationType, com::LONG,
    com::BSTR, com::LONG, com::BSTR, com::LONGLONG*, com::LONGLONG*, com::LONGLONG*, com::LONG* status,
    modalhub::IMHubDispatchCollection**) {
  // Read before Answer adds this call, so the first call sees 0. It counts calls to every recorded
  // member: with statuses {2, 5}, an earlier VerifyAccount makes this one start at 5.
  const std::size_t round = calls.size();
  *status = round < statuses.size() ? statuses[round] : 0;
  return Answer("SequentialIdentifyAccount", operationType, credential, nullptr);
}

}  // namespace torven::testing
