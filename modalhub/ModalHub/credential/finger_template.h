// MHub::CMHubFingerTemplate (ModalHub.MHubFingerTemplate): a credential and
// the position of the enrolled finger. Its stored form, the template blob
// of each user-database record, is the inner credential's serialized form
// followed by the position (4 bytes, little-endian); Body and the packed
// data are the inner credential's and carry no position.
//
// The inner credential is a ModalHub.Credential made by CLSID with the
// template (whose creation fails with that HRESULT). Late binding reaches
// the template's IMHubCredential face: IDispatch is that interface.
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class CMHubFingerTemplate : public com::Dual<modalhub::IMHubCredential>,
                            public com::Dual<modalhub::IMHubFingerTemplate> {
 public:
  com::HRESULT Construct();

  void* FindInterface(const com::IID& iid);

  com::HRESULT get_fingerPosition(com::LONG* pVal) override;
  com::HRESULT put_fingerPosition(com::LONG newVal) override;

  com::HRESULT get_ID(com::LONGLONG* pVal) override;
  com::HRESULT put_ID(com::LONGLONG newVal) override;
  com::HRESULT get_Type(com::BSTR* pVal) override;
  com::HRESULT put_Type(com::BSTR newVal) override;
  com::HRESULT get_Purpose(com::BYTE* pVal) override;
  com::HRESULT put_Purpose(com::BYTE newVal) override;
  com::HRESULT get_Body(com::VARIANT* pVal) override;
  com::HRESULT put_Body(com::VARIANT newVal) override;
  // The inner credential's bytes, then the position.
  com::HRESULT Serialize(com::IStream* pStream) override;
  // Reads into a new inner credential and a position, taken over only when
  // both were read, so a failure leaves the template as it was.
  com::HRESULT Deserialize(com::IStream* pStream) override;
  com::HRESULT GetPackedData(com::VARIANT* pVal) override;
  com::HRESULT PutPackedData(com::VARIANT varVal) override;

  virtual ~CMHubFingerTemplate() = default;

 private:
  com::ComPtr<modalhub::IMHubCredential> inner_;
  com::LONG finger_position_ = 0;  // every writer sets it before storing
};

}  // namespace torven::MHub
