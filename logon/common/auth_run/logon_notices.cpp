/*
 * Turns the outcome of an emergency-key check or a password-change notice into log entries. Both
 * functions get the result first, let it pick the entry, and then return a code that the logging
 * does not change. They share no state and differ in reach, since the password notice writes to
 * the event log alone.
 */
#include "logon/common/auth_run/logon_notices.h"

#include "logon/common/emergency_key/emergency_key.h"
#include "logon/common/screen/error_text.h"

namespace torven::logon {
namespace {

constexpr std::uint32_t kWrongKey = 86;

}  // namespace

std::uint32_t CheckEmergencyKeyAndLog(MHubBase& base, const MHubEventLog& log, std::u16string_view key,
                                      std::u16string& error_text) {
  const std::uint32_t result = VerifyEmergencyKey(key);
  error_text = result == kWrongKey ? std::u16string() : GetErrorText(result);
  if (result == 0) {
    log.Report(5);
    (void)base.WriteSecurityLog(104);
  } else if (result == kWrongKey) {
    log.Report(6);
    (void)base.WriteSecurityLog(105);
  } else {
    log.Report(6, &error_text);
  }
  return result;
}

com::HRESULT NotifyPasswordChange(const MHubEventLog& log, const ModalityProviderCreator& create,
                                  std::u16string_view domain, std::u16string_view user,
                                  std::u16string_view old_password, std::u16string_view new_password) {
  com::ComPtr<modalhub::IMHubModalityProvider> provider;
  com::HRESULT hr = create(&provider);
  // A creator can succeed and still leave the pointer null. Mapping that to E_POINTER sends it
  // down the logged failure path instead of into a null call.
  if (com::SUCCEEDED(hr) && !provider) hr = com::E_POINTER;
  if (com::FAILED(hr)) {
    const std::u16string detail = GetErrorText(static_cast<std::uint32_t>(hr));
    log.Report(8, &detail);
    return hr;
  }
  const com::Bstr domain_text(domain), user_text(user), old_text(old_password), new_text(new_password);
  com::LONG result = 0;
  hr = provider->OnChangePasswordNotify(domain_text.get(), user_text.get(), old_text.get(), new_text.get(), &result);
  if (com::FAILED(hr)) {
    const std::u16string detail = GetErrorText(static_cast<std::uint32_t>(hr));
    log.Report(8, &detail);
    return hr;
  }
  // The HRESULT tells whether the call ran, `result` whether the store accepted the change. With
  // S_OK and a `result` of 5, entry 8 carries no text and the caller gets E_FAIL.
  if (result != 0) {
    log.Report(8);
    return com::E_FAIL;
  }
  const std::u16string detail = GetErrorText(static_cast<std::uint32_t>(hr));
  log.Report(7, &detail);
  return com::S_OK;
}

}  // namespace torven::logon
