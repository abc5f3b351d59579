/*
 * Answers the account's COM property calls from four independent fields, the texts through the
 * BSTR helpers and the authority through the value helpers. Only the password setter does more, as
 * it destroys the old value first.
 */
#include "modalhub/ModalHub/values/account.h"

#include "common/bstr_property/bstr_property.h"
#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::HRESULT;

HRESULT Account::get_DomainName(com::BSTR* pVal) { return GetBstrProperty(domain_name_, pVal); }
HRESULT Account::put_DomainName(com::BSTR newVal) { return PutBstrProperty(newVal, domain_name_); }
HRESULT Account::get_AccountName(com::BSTR* pVal) { return GetBstrProperty(account_name_, pVal); }
HRESULT Account::put_AccountName(com::BSTR newVal) { return PutBstrProperty(newVal, account_name_); }
HRESULT Account::get_Password(com::BSTR* pVal) { return GetBstrProperty(password_.view(), pVal); }

HRESULT Account::put_Password(com::BSTR newVal) {
  // Assignment alone would leave the old characters to whoever shares them.
  password_.Wipe();
  // The wipe has already happened here, so when this store fails the old password is gone too.
  return PutBstrProperty(newVal, password_);
}

HRESULT Account::get_Authority(com::LONG* pVal) { return GetValue(authority_, pVal); }
HRESULT Account::put_Authority(com::LONG newVal) { return PutValue(authority_, newVal); }

}  // namespace torven::MHub
