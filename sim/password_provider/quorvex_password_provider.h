// The stand-in of the server product's password provider
// ("Quorvex.PasswordProvider"): it checks a Windows password against this
// machine's accounts by an interactive (or unlock) logon, as the logon
// modules' password mode relies on. It is registered only where a test or
// the demo wants the server product to be there.
#pragma once

#include <vector>

#include "logon/common/auth_run/outside_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace torven::sim {

inline constexpr com::CLSID kQuorvexPasswordProviderClass{
    0x5B0E6C1F, 0x3A27, 0x4D8E, {0x9C, 0x41, 0x7E, 0x22, 0xA5, 0x10, 0x6D, 0x93}};

class QuorvexPasswordProvider : public com::WithoutTypeInfo<logon::IQuorvexPasswordProvider> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<logon::IQuorvexPasswordProvider, com::IDispatch>(this, iid);
  }

  // No type information: callers bind to the vtable.
  com::HRESULT Invoke(com::DISPID, const com::IID&, com::LCID, com::WORD, com::DISPPARAMS*, com::VARIANT*,
                      com::EXCEPINFO*, com::UINT*) override {
    return com::E_NOTIMPL;
  }

  // VT_BOOL true with the account (the domain as given, else the
  // computer's) for the right password, false for a wrong one (1326); any
  // other logon result fails as its HRESULT with its text in Errors.
  com::HRESULT Verify(com::BSTR domain, com::BSTR user, com::BSTR password, com::LONG operation_type,
                      com::VARIANT* result, modalhub::IMHubMatchResult** matched) override;
  com::HRESULT get_Errors(modalhub::IMHubDispatchCollection** errors) override;

  virtual ~QuorvexPasswordProvider() = default;

 private:
  std::vector<com::LONG> errors_;  // the numbers of the last call's failure
};

}  // namespace torven::sim
