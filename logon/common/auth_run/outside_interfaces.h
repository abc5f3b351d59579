// Interfaces of the server product that the authentication run calls or is
// called through. Neither is part of this system: only the members the run
// uses are declared, in their places.
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/dispatch.h"

namespace torven::logon {

// The network authentication provider's event interface, a dispatch
// interface: OnNetworkAuthentication is DISPID 1 with five arguments, of
// which the first is the result and the fifth the success flag.
struct INetworkAuthenticationProviderEvent : com::IDispatch {
  static constexpr com::IID kIid{0x41E8F232, 0x19CD, 0x483A, {0xB2, 0x66, 0x5D, 0xA4, 0x30, 0x23, 0xB6, 0xDE}};
  static constexpr com::DISPID kDispidOnNetworkAuthentication = 1;

 protected:
  ~INetworkAuthenticationProviderEvent() = default;
};

// "Quorvex.PasswordProvider": checks a Windows password. Verify answers a
// VARIANT convertible to VT_BOOL and, on true, an object shaped as
// IMHubMatchResult; Errors holds the texts of its last failure.
struct IQuorvexPasswordProvider : com::IDispatch {
  static constexpr com::IID kIid{0xDC2C1168, 0x9ACF, 0x47C6, {0x9B, 0x22, 0x46, 0x43, 0x29, 0x6B, 0x42, 0x5D}};

  virtual com::HRESULT Verify(com::BSTR domain, com::BSTR user, com::BSTR password, com::LONG operation_type,
                              com::VARIANT* result, modalhub::IMHubMatchResult** matched) = 0;
  virtual com::HRESULT get_Errors(modalhub::IMHubDispatchCollection** errors) = 0;

 protected:
  ~IQuorvexPasswordProvider() = default;
};

inline constexpr char16_t kPasswordProviderProgId[] = u"Quorvex.PasswordProvider";

}  // namespace torven::logon
