// TorvenSvc: checks a Windows user name, domain and password by an
// interactive logon against the machine's accounts. Stateless; the texts
// are never logged or kept.
#pragma once

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/object.h"

namespace torven::trvsvc {

class TorvenSvc : public TorvenSvcDual {
 public:
  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<ITorvenSvc, com::IDispatch>(this, iid); }

  HRESULT VerifyTorvenPassword(BSTR* user_name, BSTR* domain, BSTR* password, VARIANT_BOOL* result) override;
};

}  // namespace torven::trvsvc
