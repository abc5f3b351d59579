/*
 * Relays a wrapped credential's field events to the outer sink. Bind stores the outer tile and the
 * sink; the field methods then ignore the credential they are passed and send outer_ instead.
 * Before Bind and after Unbind they return E_FAIL without using either pointer.
 */
#include "logon/tileprovider/wrp_cred_events.h"

#include "platform/com/object.h"

namespace torven {

using com::DWORD;
using com::HRESULT;
using com::ICredentialProviderCredential;

// Answers with this relay rather than the outer sink, so the wrapped credential's calls keep
// passing through it.
void* WrpCredEvents::FindInterface(const com::IID& iid) {
  return com::InterfaceFor<com::ICredentialProviderCredentialEvents>(this, iid);
}

// A second call replaces the earlier pair. A null in either place leaves the relay unbound, since
// bound() needs both.
void WrpCredEvents::Bind(ICredentialProviderCredential* outer, com::ICredentialProviderCredentialEvents* events) {
  outer_ = outer;
  events_ = events;
}

// Must run before the tile or the sink goes away: neither pointer is counted, and the wrapped
// credential may still hold this relay and call it.
void WrpCredEvents::Unbind() {
  outer_ = nullptr;
  events_ = nullptr;
}

// The sink's own result goes back to the wrapped credential unchanged, here and in the methods
// below.
HRESULT WrpCredEvents::SetFieldState(ICredentialProviderCredential*, DWORD field,
                                     com::CREDENTIAL_PROVIDER_FIELD_STATE state) {
  return bound() ? events_->SetFieldState(outer_, field, state) : com::E_FAIL;
}

HRESULT WrpCredEvents::SetFieldInteractiveState(ICredentialProviderCredential*, DWORD field,
                                                com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE state) {
  return bound() ? events_->SetFieldInteractiveState(outer_, field, state) : com::E_FAIL;
}

HRESULT WrpCredEvents::SetFieldString(ICredentialProviderCredential*, DWORD field, com::LPCWSTR text) {
  return bound() ? events_->SetFieldString(outer_, field, text) : com::E_FAIL;
}

HRESULT WrpCredEvents::SetFieldCheckbox(ICredentialProviderCredential*, DWORD field, com::BOOL checked,
                                        com::LPCWSTR label) {
  return bound() ? events_->SetFieldCheckbox(outer_, field, checked, label) : com::E_FAIL;
}

// The handle is passed through; it is neither copied nor deleted here.
HRESULT WrpCredEvents::SetFieldBitmap(ICredentialProviderCredential*, DWORD field, com::HBITMAP bitmap) {
  return bound() ? events_->SetFieldBitmap(outer_, field, bitmap) : com::E_FAIL;
}

HRESULT WrpCredEvents::SetFieldComboBoxSelectedItem(ICredentialProviderCredential*, DWORD field, DWORD item) {
  return bound() ? events_->SetFieldComboBoxSelectedItem(outer_, field, item) : com::E_FAIL;
}

HRESULT WrpCredEvents::DeleteFieldComboBoxItem(ICredentialProviderCredential*, DWORD field, DWORD item) {
  return bound() ? events_->DeleteFieldComboBoxItem(outer_, field, item) : com::E_FAIL;
}

HRESULT WrpCredEvents::AppendFieldComboBoxItem(ICredentialProviderCredential*, DWORD field, com::LPCWSTR item) {
  return bound() ? events_->AppendFieldComboBoxItem(outer_, field, item) : com::E_FAIL;
}

// Both numbers stay in the wrapped tile's numbering, so the outer tile must show its fields under
// the same ids.
HRESULT WrpCredEvents::SetFieldSubmitButton(ICredentialProviderCredential*, DWORD field, DWORD adjacent_to) {
  return bound() ? events_->SetFieldSubmitButton(outer_, field, adjacent_to) : com::E_FAIL;
}

// This event names no credential, so there is nothing to swap. When unbound, *window is left
// unwritten.
HRESULT WrpCredEvents::OnCreatingWindow(com::HWND* window) {
  return bound() ? events_->OnCreatingWindow(window) : com::E_FAIL;
}

}  // namespace torven
