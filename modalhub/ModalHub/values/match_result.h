// MHub::MatchResult (ModalHub.MatchResult): a matched person and the account
// they log on with. Both are made by CLSID when the match result is made
// (which fails with the HRESULT of either) and live as long as it does;
// whoever builds a match result fills them through their own interfaces.
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class MatchResult : public com::Dual<modalhub::IMHubMatchResult> {
 public:
  com::HRESULT Construct();

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubMatchResult, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Account(modalhub::IMHubAccount** pVal) override;
  com::HRESULT get_Person(modalhub::IMHubPerson** pVal) override;

  virtual ~MatchResult() = default;

 private:
  com::ComPtr<modalhub::IMHubAccount> account_;
  com::ComPtr<modalhub::IMHubPerson> person_;
};

}  // namespace torven::MHub
