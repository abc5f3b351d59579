/*
 * Keeps a finger position beside a credential object that does the real work: credential calls go
 * straight to the inner object, and only the stream calls add the position. Construct has to
 * succeed before any other method, because the forwards use the inner pointer without a check.
 */
#include "modalhub/ModalHub/credential/finger_template.h"

#include "modalhub/ModalHub/credential/stream_fields.h"
#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::HRESULT;
using modalhub::IMHubCredential;
using modalhub::IMHubFingerTemplate;

HRESULT CMHubFingerTemplate::Construct() { return CreateByClsid(modalhub::CLSID_MHubCredential, &inner_); }

// Both base interfaces lead to IDispatch, so a plain cast would be ambiguous; the path through
// IMHubCredential is fixed here before InterfaceFor sees the other IIDs.
void* CMHubFingerTemplate::FindInterface(const com::IID& iid) {
  if (iid == com::IDispatch::kIid) return static_cast<com::IDispatch*>(static_cast<IMHubCredential*>(this));
  return com::InterfaceFor<IMHubCredential, IMHubFingerTemplate>(this, iid);
}

HRESULT CMHubFingerTemplate::get_fingerPosition(com::LONG* pVal) { return GetValue(finger_position_, pVal); }
HRESULT CMHubFingerTemplate::put_fingerPosition(com::LONG newVal) { return PutValue(finger_position_, newVal); }

HRESULT CMHubFingerTemplate::get_ID(com::LONGLONG* pVal) { return inner_->get_ID(pVal); }
HRESULT CMHubFingerTemplate::put_ID(com::LONGLONG newVal) { return inner_->put_ID(newVal); }
HRESULT CMHubFingerTemplate::get_Type(com::BSTR* pVal) { return inner_->get_Type(pVal); }
HRESULT CMHubFingerTemplate::put_Type(com::BSTR newVal) { return inner_->put_Type(newVal); }
HRESULT CMHubFingerTemplate::get_Purpose(com::BYTE* pVal) { return inner_->get_Purpose(pVal); }
HRESULT CMHubFingerTemplate::put_Purpose(com::BYTE newVal) { return inner_->put_Purpose(newVal); }
HRESULT CMHubFingerTemplate::get_Body(com::VARIANT* pVal) { return inner_->get_Body(pVal); }
HRESULT CMHubFingerTemplate::put_Body(com::VARIANT newVal) { return inner_->put_Body(newVal); }
HRESULT CMHubFingerTemplate::GetPackedData(com::VARIANT* pVal) { return inner_->GetPackedData(pVal); }
HRESULT CMHubFingerTemplate::PutPackedData(com::VARIANT varVal) { return inner_->PutPackedData(varVal); }

HRESULT CMHubFingerTemplate::Serialize(com::IStream* pStream) {
  const HRESULT hr = inner_->Serialize(pStream);
  // If the inner write fails, the position is not written and the inner HRESULT is returned.
  return com::FAILED(hr) ? hr : WriteField(pStream, finger_position_);
}

HRESULT CMHubFingerTemplate::Deserialize(com::IStream* pStream) {
  if (pStream == nullptr) return com::E_POINTER;
  com::ComPtr<IMHubCredential> inner;
  HRESULT hr = CreateByClsid(modalhub::CLSID_MHubCredential, &inner);
  // The order mirrors Serialize: the position can be found only after the inner credential has
  // consumed its own bytes.
  if (com::SUCCEEDED(hr)) hr = inner->Deserialize(pStream);
  if (com::FAILED(hr)) return hr;
  com::LONG position = 0;
  hr = ReadField(pStream, &position);
  if (com::FAILED(hr)) return hr;
  // Taken over only now, past the last step that can fail; the assignment replaces the previous
  // inner credential.
  inner_ = inner;
  finger_position_ = position;
  return com::S_OK;
}

}  // namespace torven::MHub
