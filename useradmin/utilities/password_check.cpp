/*
 * Asks the TRVSVC COM service to verify a Windows logon and folds its answers into one HRESULT.
 * The three texts are copied into wiping BSTRs, passed to the service by pointer, and released
 * when the function returns. COM must already be initialised on the calling thread, since nothing
 * here does it.
 */
#include "useradmin/utilities/password_check.h"

#include "common/wiping/secure_bstr.h"
#include "passwordservice/interface/torven_svc.h"
#include "platform/accounts.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"

namespace torven::useradmin {

namespace {

// 0x8007052E, the one failure that is treated as an answer and not as an error.
constexpr com::HRESULT kWrongNameOrPassword = com::HRESULT_FROM_WIN32(platform::kErrorLogonFailure);

// `text` into a wiping BSTR; E_OUTOFMEMORY when it cannot be allocated.
com::HRESULT CopyToSecureBstr(std::u16string_view text, SecureBSTR& copy) {
  *copy.Receive() = com::AllocBstr(text);
  return copy.get() == nullptr ? com::E_OUTOFMEMORY : com::S_OK;
}

}  // namespace

com::HRESULT CheckWindowsPassword(std::u16string_view user, std::u16string_view domain,
                                  std::u16string_view password) {
  // Comes before the creation, because the interface may have to be marshalled from another
  // process.
  trvsvc::RegisterTorvenSvcMarshaller();
  com::ComPtr<trvsvc::ITorvenSvc> service;
  com::HRESULT hr = com::CoCreateInstance(trvsvc::kTorvenSvcClsid, nullptr, com::CLSCTX_ALL,
                                          trvsvc::ITorvenSvc::kIid, service.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  SecureBSTR texts[3];
  const std::u16string_view sources[3] = {user, domain, password};
  for (int i = 0; i < 3; ++i) {
    if (com::FAILED(hr = CopyToSecureBstr(sources[i], texts[i]))) return hr;
  }
  // These are borrowed pointers: `texts` keeps ownership and must outlive the call.
  com::BSTR arguments[3] = {texts[0].get(), texts[1].get(), texts[2].get()};
  com::VARIANT_BOOL verified = com::VARIANT_FALSE;
  hr = service->VerifyTorvenPassword(&arguments[0], &arguments[1], &arguments[2], &verified);
  // 86 is positive, so SUCCEEDED accepts it too; callers must compare with S_OK.
  if (com::SUCCEEDED(hr)) return verified == com::VARIANT_TRUE ? com::S_OK : platform::kErrorInvalidPassword;
  return hr == kWrongNameOrPassword ? platform::kErrorInvalidPassword : hr;
}

}  // namespace torven::useradmin
