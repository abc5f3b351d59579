// Inside LogonUI: the event objects it hands providers and tiles. The
// provider sink may be called from any thread and only posts to LogonUI's
// window; the tile sink is called on LogonUI's thread and updates its view.
#pragma once

#include "platform/com/object.h"
#include "platform/credential_provider.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::logonui {

class LogonUi;

// The message a provider's CredentialsChanged posts to LogonUI's window;
// wParam is the provider's advise context.
inline constexpr std::uint32_t kMsgCredentialsChanged = ui::kWmUser + 0x100;

class ProviderEventSink : public com::ICredentialProviderEvents {
 public:
  explicit ProviderEventSink(ui::WindowHandle window) : window_(window) {}
  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<com::ICredentialProviderEvents>(this, iid); }
  com::HRESULT CredentialsChanged(com::UINT_PTR advise_context) override;

 private:
  const ui::WindowHandle window_;
};

class CredentialEventSink : public com::ICredentialProviderCredentialEvents {
 public:
  explicit CredentialEventSink(LogonUi* owner) : owner_(owner) {}
  void* FindInterface(com::REFIID iid) {
    return com::InterfaceFor<com::ICredentialProviderCredentialEvents>(this, iid);
  }
  // LogonUI is going: later calls from tiles that kept the sink do nothing.
  void Detach() { owner_ = nullptr; }

  com::HRESULT SetFieldState(com::ICredentialProviderCredential* credential, com::DWORD field,
                             com::CREDENTIAL_PROVIDER_FIELD_STATE state) override;
  com::HRESULT SetFieldInteractiveState(com::ICredentialProviderCredential* credential, com::DWORD field,
                                        com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE state) override;
  com::HRESULT SetFieldString(com::ICredentialProviderCredential* credential, com::DWORD field,
                              com::LPCWSTR text) override;
  com::HRESULT SetFieldCheckbox(com::ICredentialProviderCredential* credential, com::DWORD field, com::BOOL checked,
                                com::LPCWSTR label) override;
  com::HRESULT SetFieldBitmap(com::ICredentialProviderCredential* credential, com::DWORD field,
                              com::HBITMAP bitmap) override;
  com::HRESULT SetFieldComboBoxSelectedItem(com::ICredentialProviderCredential* credential, com::DWORD field,
                                            com::DWORD item) override;
  com::HRESULT DeleteFieldComboBoxItem(com::ICredentialProviderCredential* credential, com::DWORD field,
                                       com::DWORD item) override;
  com::HRESULT AppendFieldComboBoxItem(com::ICredentialProviderCredential* credential, com::DWORD field,
                                       com::LPCWSTR item) override;
  com::HRESULT SetFieldSubmitButton(com::ICredentialProviderCredential* credential, com::DWORD field,
                                    com::DWORD adjacent_to) override;
  com::HRESULT OnCreatingWindow(com::HWND* window) override;

 private:
  LogonUi* owner_;
};

}  // namespace torven::platform::logonui
