/*
 * Carries calls from providers and tiles back into LogonUi. A provider's notice becomes a posted
 * message, so LogonUi::OnCredentialsChanged runs later, when LogonUI's thread dispatches it. Tile
 * updates go straight through owner_ to OnFieldState or OnFieldString. Once Detach has cleared
 * owner_, those updates are dropped but still answer S_OK.
 */
#include "platform/logonui/event_sinks.h"

#include "platform/logonui/logon_ui.h"
#include "platform/ui/picture.h"

namespace torven::platform::logonui {

using namespace com;

HRESULT ProviderEventSink::CredentialsChanged(UINT_PTR advise_context) {
  // OnCredentialsChanged reads the context as an index into providers_. A failed post is reported
  // to the provider as E_FAIL.
  return ui::PostMessage(window_, kMsgCredentialsChanged, advise_context, 0) ? S_OK : E_FAIL;
}

HRESULT CredentialEventSink::SetFieldState(ICredentialProviderCredential* credential, DWORD field,
                                           CREDENTIAL_PROVIDER_FIELD_STATE state) {
  // The nullopt leaves the field's interactive state as it was.
  if (owner_ != nullptr) owner_->OnFieldState(credential, field, state, std::nullopt);
  return S_OK;
}

HRESULT CredentialEventSink::SetFieldInteractiveState(ICredentialProviderCredential* credential, DWORD field,
                                                      CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE state) {
  if (owner_ != nullptr) owner_->OnFieldState(credential, field, std::nullopt, state);
  return S_OK;
}

HRESULT CredentialEventSink::SetFieldString(ICredentialProviderCredential* credential, DWORD field, LPCWSTR text) {
  // Null becomes empty text, since a string view cannot be built from a null pointer.
  if (owner_ != nullptr) owner_->OnFieldString(credential, field, text != nullptr ? text : u"");
  return S_OK;
}

// Check boxes, combo boxes and pictures are not on LogonUI's screen.
HRESULT CredentialEventSink::SetFieldCheckbox(ICredentialProviderCredential*, DWORD, BOOL, LPCWSTR) { return S_OK; }
HRESULT CredentialEventSink::SetFieldBitmap(ICredentialProviderCredential*, DWORD, HBITMAP) { return S_OK; }
HRESULT CredentialEventSink::SetFieldComboBoxSelectedItem(ICredentialProviderCredential*, DWORD, DWORD) {
  return S_OK;
}
HRESULT CredentialEventSink::DeleteFieldComboBoxItem(ICredentialProviderCredential*, DWORD, DWORD) { return S_OK; }
HRESULT CredentialEventSink::AppendFieldComboBoxItem(ICredentialProviderCredential*, DWORD, LPCWSTR) {
  return S_OK;
}
HRESULT CredentialEventSink::SetFieldSubmitButton(ICredentialProviderCredential*, DWORD, DWORD) { return S_OK; }

HRESULT CredentialEventSink::OnCreatingWindow(HWND* window) {
  // After Detach the caller gets both a 0 window and E_FAIL.
  if (window == nullptr) return E_INVALIDARG;
  *window = owner_ != nullptr ? owner_->window() : 0;
  return owner_ != nullptr ? S_OK : E_FAIL;
}

}  // namespace torven::platform::logonui
