// MHub::Credential (ModalHub.Credential): one biometric record with the
// UUID of the service provider that made it (its type) and the id of the
// user-database record that owns it. Its byte forms:
//
//   serialized credential  id (8)  type (16, in-memory order)  serialized record
//   packed data            type (16, big-endian UUID order)    serialized record
//
// Whatever parses bytes into a credential (Body put, PutPackedData,
// Deserialize) reads into temporaries and takes them over only when every
// field was read, so bad bytes leave the credential as it was.
#pragma once

#include <memory>

#include "include/modalhub/modalhub_interfaces.h"
#include "modalhub/ModalHub/credential/bir_holder.h"
#include "platform/com/object.h"

namespace torven::MHub {

class Credential : public com::Dual<modalhub::IMHubCredential> {
 public:
  com::HRESULT Construct();

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubCredential, com::IDispatch>(this, iid);
  }

  com::HRESULT get_ID(com::LONGLONG* pVal) override;
  com::HRESULT put_ID(com::LONGLONG newVal) override;
  com::HRESULT get_Type(com::BSTR* pVal) override;
  com::HRESULT put_Type(com::BSTR newVal) override;
  com::HRESULT get_Purpose(com::BYTE* pVal) override;
  com::HRESULT put_Purpose(com::BYTE newVal) override;
  com::HRESULT get_Body(com::VARIANT* pVal) override;
  com::HRESULT put_Body(com::VARIANT newVal) override;
  com::HRESULT Serialize(com::IStream* pStream) override;
  com::HRESULT Deserialize(com::IStream* pStream) override;
  com::HRESULT GetPackedData(com::VARIANT* pVal) override;
  com::HRESULT PutPackedData(com::VARIANT varVal) override;

  virtual ~Credential() = default;

 private:
  com::LONGLONG id_ = -1;
  com::GUID type_{};
  std::unique_ptr<BirHolder> record_;  // never null once constructed
};

}  // namespace torven::MHub
