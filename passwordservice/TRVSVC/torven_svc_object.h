// TorvenSvc: checks a Windows user name, domain and password by an
// interactive logon against the machine's accounts. Stateless; the texts
// are never logged or kept.
#pragma once

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/object.h"

namespace torven::trvsvc {

class TorvenSvc : public ITorvenSvc {
 public:
  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<ITorvenSvc, com::IDispatch>(this, iid); }

  HRESULT GetTypeInfoCount(com::UINT* count) override;
  HRESULT GetTypeInfo(com::UINT index, com::LCID locale, com::ITypeInfo** info) override;
  HRESULT GetIDsOfNames(com::REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID locale,
                        com::DISPID* ids) override;
  HRESULT Invoke(com::DISPID member, com::REFIID iid, com::LCID locale, com::WORD flags, com::DISPPARAMS* params,
                 com::VARIANT* result, com::EXCEPINFO* exception, com::UINT* arg_error) override;

  HRESULT VerifyTorvenPassword(BSTR* user_name, BSTR* domain, BSTR* password, VARIANT_BOOL* result) override;
};

}  // namespace torven::trvsvc
