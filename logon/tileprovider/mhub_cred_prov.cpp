#include "logon/tileprovider/mhub_cred_prov.h"

#include "logon/common/emergency_key/emergency_key.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/screen/scrn_cred.h"

namespace torven {
namespace {

constexpr std::uint32_t kIdsEmergencyKeyFailed = 61441;
constexpr std::uint32_t kWrongKey = 86;

}  // namespace

std::uint32_t MHubCredProv::CheckEmergencyKey(std::u16string_view key, std::u16string& message) {
  const std::uint32_t result = VerifyEmergencyKey(key);
  const std::u16string detail = result == kWrongKey ? std::u16string() : logon::GetErrorText(result);
  GINACOMMON::ScrnMessage screen;
  message = screen.SetMessage(kIdsEmergencyKeyFailed, detail);
  const MHubEventLog log(setting_.GetApplication());
  if (result == 0) {
    log.Report(5);
    WriteSecurityLog(104);
  } else if (result == kWrongKey) {
    log.Report(6);
    WriteSecurityLog(105);
  } else {
    log.Report(6, &detail);
  }
  return result;
}

com::HRESULT MHubCredProv::NotifyPasswordChange(std::u16string_view domain, std::u16string_view user,
                                                std::u16string_view old_password, std::u16string_view new_password) {
  const MHubEventLog log(setting_.GetApplication());
  com::ComPtr<modalhub::IMHubModalityProvider> provider;
  com::HRESULT hr = create_provider(&provider);
  if (com::SUCCEEDED(hr) && !provider) hr = com::E_POINTER;
  if (com::FAILED(hr)) {
    const std::u16string detail = logon::GetErrorText(static_cast<std::uint32_t>(hr));
    log.Report(8, &detail);
    return hr;
  }
  const com::Bstr domain_text(domain), user_text(user), old_text(old_password), new_text(new_password);
  com::LONG result = 0;
  hr = provider->OnChangePasswordNotify(domain_text.get(), user_text.get(), old_text.get(), new_text.get(), &result);
  if (com::FAILED(hr)) {
    const std::u16string detail = logon::GetErrorText(static_cast<std::uint32_t>(hr));
    log.Report(8, &detail);
    return hr;
  }
  if (result != 0) {
    log.Report(8);
    return com::E_FAIL;
  }
  const std::u16string detail = logon::GetErrorText(static_cast<std::uint32_t>(hr));
  log.Report(7, &detail);
  return com::S_OK;
}

void MHubCredProv::OnLogonScenario() {
  static_cast<void>(FetchServerSettings());
  static_cast<void>(UploadSecurityLog());
}

}  // namespace torven
