// TRVSVC's COM face, shared by the service and its callers: ITorvenSvc, the
// identifiers of its class, library and AppID, late binding of its one
// method, and the proxy and stub that carry it between processes.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/wire.h"

namespace torven::trvsvc {

using com::BSTR;
using com::HRESULT;
using com::VARIANT_BOOL;

inline constexpr com::CLSID kTorvenSvcClsid{
    0xDE00E5CB, 0xD79D, 0x436A, {0xB4, 0xC7, 0x3D, 0x26, 0xF5, 0x36, 0x64, 0x1E}};
inline constexpr com::GUID kTrvsvcLibId{0x943220EE, 0xC64C, 0x4562, {0x9B, 0xA0, 0x36, 0x8B, 0x15, 0xDC, 0xFB, 0xA9}};
inline constexpr com::GUID kTrvsvcAppId{0x9A3D0EB1, 0x7F88, 0x40fc, {0x9B, 0x9B, 0x06, 0x7C, 0xBB, 0x6B, 0x35, 0x24}};
inline constexpr char16_t kTorvenSvcProgId[] = u"TRVSVC.TorvenSvc";
inline constexpr com::DISPID kDispidVerifyTorvenPassword = 1;

// Dual; its one method after IDispatch's seven.
struct ITorvenSvc : com::IDispatch {
  static constexpr com::IID kIid{0x5AF4105D, 0x7E51, 0x49CD, {0xAF, 0xA8, 0xFA, 0xD3, 0x7E, 0xCA, 0x69, 0x29}};

  // Checks the password by an interactive logon: S_OK and VARIANT_TRUE, or
  // VARIANT_FALSE and HRESULT_FROM_WIN32 of the logon's error. The three
  // texts are [in] pointers to BSTR (a null BSTR counts as empty); a null
  // pointer gives E_POINTER.
  virtual HRESULT VerifyTorvenPassword(BSTR* user_name, BSTR* domain, BSTR* password, VARIANT_BOOL* result) = 0;

 protected:
  ~ITorvenSvc() = default;
};

// ITorvenSvc's IDispatch over its own vtable, for the object and its proxy:
// "VerifyTorvenPassword" is DISPID 1, called with three texts (VT_BSTR, or
// VT_BSTR | VT_BYREF) and giving a VT_BOOL. No type information is served.
class TorvenSvcDual : public ITorvenSvc {
 public:
  HRESULT GetTypeInfoCount(com::UINT* count) override;
  HRESULT GetTypeInfo(com::UINT index, com::LCID locale, com::ITypeInfo** info) override;
  HRESULT GetIDsOfNames(com::REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID locale,
                        com::DISPID* ids) override;
  HRESULT Invoke(com::DISPID member, com::REFIID iid, com::LCID locale, com::WORD flags, com::DISPPARAMS* params,
                 com::VARIANT* result, com::EXCEPINFO* exception, com::UINT* arg_error) override;
};

// Lets ITorvenSvc cross processes from and to this process.
void RegisterTorvenSvcMarshaller();

// The service side of a call: decodes the arguments of `method` and calls
// it on `object` (an ITorvenSvc), writing the reply. False, without a
// call, for arguments that do not decode or an unknown method.
bool TorvenSvcStub(com::IUnknown* object, std::uint32_t method, com::wire::Reader& arguments,
                   com::wire::Writer& reply);

// Method numbers on the wire.
inline constexpr std::uint32_t kMethodVerifyTorvenPassword = 7;

}  // namespace torven::trvsvc
