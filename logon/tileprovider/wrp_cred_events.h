// WrpCredEvents: the events sink a wrapped Windows password tile is given.
// It passes each event on to LogonUI's sink with the wrapping tile in place
// of the wrapped one, so LogonUI sees changes on the tile it knows. Unbound
// (before its tile lets the wrapped credential go) every event fails.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/credential_provider.h"

namespace torven {

class WrpCredEvents : public com::ICredentialProviderCredentialEvents {
 public:
  static constexpr com::HRESULT kNullOutResult = com::E_INVALIDARG;
  void* FindInterface(const com::IID& iid);

  // Neither pointer is counted here: the tile outlives its binding and
  // holds the sink itself.
  void Bind(com::ICredentialProviderCredential* outer, com::ICredentialProviderCredentialEvents* events);
  void Unbind();

  com::HRESULT SetFieldState(com::ICredentialProviderCredential*, com::DWORD field,
                             com::CREDENTIAL_PROVIDER_FIELD_STATE state) override;
  com::HRESULT SetFieldInteractiveState(com::ICredentialProviderCredential*, com::DWORD field,
                                        com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE state) override;
  com::HRESULT SetFieldString(com::ICredentialProviderCredential*, com::DWORD field, com::LPCWSTR text) override;
  com::HRESULT SetFieldCheckbox(com::ICredentialProviderCredential*, com::DWORD field, com::BOOL checked,
                                com::LPCWSTR label) override;
  com::HRESULT SetFieldBitmap(com::ICredentialProviderCredential*, com::DWORD field, com::HBITMAP bitmap) override;
  com::HRESULT SetFieldComboBoxSelectedItem(com::ICredentialProviderCredential*, com::DWORD field,
                                            com::DWORD item) override;
  com::HRESULT DeleteFieldComboBoxItem(com::ICredentialProviderCredential*, com::DWORD field,
                                       com::DWORD item) override;
  com::HRESULT AppendFieldComboBoxItem(com::ICredentialProviderCredential*, com::DWORD field,
                                       com::LPCWSTR item) override;
  com::HRESULT SetFieldSubmitButton(com::ICredentialProviderCredential*, com::DWORD field,
                                    com::DWORD adjacent_to) override;
  com::HRESULT OnCreatingWindow(com::HWND* window) override;

 private:
  bool bound() const { return outer_ != nullptr && events_ != nullptr; }

  com::ICredentialProviderCredential* outer_ = nullptr;
  com::ICredentialProviderCredentialEvents* events_ = nullptr;
};

}  // namespace torven
