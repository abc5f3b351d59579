/*
 * Checks a user name and password by really logging the account on, and turns the outcome into COM
 * results. Verify clears the stored error numbers, tries the logon, and either answers true or
 * false or fails with the logon error as an HRESULT. On true it also builds a match result that
 * carries the account. get_Errors turns the numbers left by the latest Verify into error objects,
 * so it has to be called before the next Verify.
 */
#include "sim/password_provider/quorvex_password_provider.h"

#include "common/version_error/mhub_error.h"
#include "platform/accounts.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"

namespace torven::sim {

using com::HRESULT;

namespace {

// The one logon error that counts as an answer, a wrong password, and not as a failure of the
// check.
constexpr platform::Win32Error kLogonFailure = 1326;

// Fills the account that the new match result hands out. An early return drops the half-made
// object through its ComPtr and leaves *matched alone; only Detach at the end passes the reference
// to the caller.
HRESULT MakeMatch(com::BSTR domain, com::BSTR user, com::BSTR password, modalhub::IMHubMatchResult** matched) {
  com::ComPtr<modalhub::IMHubMatchResult> made;
  HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.MatchResult", com::CLSCTX_ALL,
                                           modalhub::IMHubMatchResult::kIid, made.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  com::ComPtr<modalhub::IMHubAccount> account;
  if (com::FAILED(hr = made->get_Account(account.Receive()))) return hr;
  if (com::FAILED(hr = account->put_DomainName(domain))) return hr;
  if (com::FAILED(hr = account->put_AccountName(user))) return hr;
  if (com::FAILED(hr = account->put_Password(password))) return hr;
  *matched = made.Detach();
  return com::S_OK;
}

}  // namespace

HRESULT QuorvexPasswordProvider::Verify(com::BSTR domain, com::BSTR user, com::BSTR password,
                                        com::LONG operation_type, com::VARIANT* result,
                                        modalhub::IMHubMatchResult** matched) {
  if (result == nullptr || matched == nullptr) return com::E_POINTER;
  *matched = nullptr;
  // Both outputs get a defined empty value before anything can fail.
  com::VariantInit(result);
  errors_.clear();
  const std::u16string name(com::BstrView(user));
  const std::u16string where(com::BstrView(domain));
  const std::u16string secret(com::BstrView(password));
  platform::LogonToken token;
  // Operation type 3 asks for an unlock logon; other values get an interactive one.
  const std::uint32_t type = operation_type == 3 ? platform::LOGON32_LOGON_UNLOCK : platform::LOGON32_LOGON_INTERACTIVE;
  const platform::Win32Error logon =
      platform::LogonUserW(name.c_str(), where.c_str(), secret.c_str(), type, platform::LOGON32_PROVIDER_DEFAULT, &token);
  // Other errors say nothing about the password. For example, 1327 is stored and returned as
  // 0x8007052F, with result still empty.
  if (logon != platform::kSuccess && logon != kLogonFailure) {
    errors_.push_back(static_cast<com::LONG>(com::HRESULT_FROM_WIN32(logon)));
    return com::HRESULT_FROM_WIN32(logon);
  }
  result->vt = com::VT_BOOL;
  result->boolVal = logon == platform::kSuccess ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  // A wrong password is still S_OK, with result false and *matched null.
  return logon == platform::kSuccess ? MakeMatch(domain, user, password, matched) : com::S_OK;
}

HRESULT QuorvexPasswordProvider::get_Errors(modalhub::IMHubDispatchCollection** errors) {
  if (errors == nullptr) return com::E_POINTER;
  com::ComPtr<modalhub::IMHubDispatchCollection> made;
  HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.DispatchCollection", com::CLSCTX_ALL,
                                           modalhub::IMHubDispatchCollection::kIid, made.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  // With no stored numbers the caller gets an empty collection, not a null pointer. Reading does
  // not clear the numbers.
  for (const com::LONG number : errors_) {
    com::ComPtr<modalhub::IMHubError> error;
    if (com::FAILED(hr = MHub::Error::CreateFromNumber(kQuorvexPasswordProviderClass, number, error.Receive()))) {
      return hr;
    }
    made->AddItem(error.get());
  }
  *errors = made.Detach();
  return com::S_OK;
}

}  // namespace torven::sim
