// MHub::Account (ModalHub.Account): the Windows account a person logs on
// with. The password lives in a SecureString whose characters are zeroed
// before a new password replaces them and when the account goes.
#pragma once

#include <string>

#include "common/wiping/secure_string.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class Account : public com::Dual<modalhub::IMHubAccount> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubAccount, com::IDispatch>(this, iid);
  }

  com::HRESULT get_DomainName(com::BSTR* pVal) override;
  com::HRESULT put_DomainName(com::BSTR newVal) override;
  com::HRESULT get_AccountName(com::BSTR* pVal) override;
  com::HRESULT put_AccountName(com::BSTR newVal) override;
  com::HRESULT get_Password(com::BSTR* pVal) override;
  com::HRESULT put_Password(com::BSTR newVal) override;
  com::HRESULT get_Authority(com::LONG* pVal) override;
  com::HRESULT put_Authority(com::LONG newVal) override;

  virtual ~Account() = default;

 private:
  com::LONG authority_ = 0;
  std::u16string domain_name_;
  std::u16string account_name_;
  SecureString password_;
};

}  // namespace torven::MHub
