// CredWrapPwd: one tile of the Windows password provider, wrapped so that
// the tile provider can list it, pre-fill it with a verified person's
// account, notice its result and tell the modality provider about a
// password changed through it. Everything else goes to the wrapped tile.
#pragma once

#include <cstdint>
#include <string>

#include "common/wiping/secure_string.h"
#include "logon/tileprovider/wrp_cred_events.h"
#include "platform/com/com_ptr.h"
#include "platform/credential_provider.h"

namespace torven {

class LogonTileProvider;

// Field `field` of a wrapped tile as text: a resource id (a value at or below
// 0xFFFF, never a text) becomes this module's string; empty when it fails.
SecureString ReadWrappedField(com::ICredentialProviderCredential& credential, com::DWORD field);

class CredWrapPwd : public com::ICredentialProviderCredential {
 public:
  using CPUS = com::CREDENTIAL_PROVIDER_USAGE_SCENARIO;
  using CPGSR = com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE;
  using CPSI = com::CREDENTIAL_PROVIDER_STATUS_ICON;
  using Serialization = com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION;

  void* FindInterface(const com::IID& iid);

  com::HRESULT Initialize(LogonTileProvider* provider, CPUS scenario, com::ICredentialProviderCredential* wrapped,
                          com::DWORD field_count);
  void DetachProvider() { provider_ = nullptr; }
  com::ICredentialProviderCredential* wrapped() const { return wrapped_.get(); }

  com::HRESULT Advise(com::ICredentialProviderCredentialEvents* events) override;
  com::HRESULT UnAdvise() override;
  com::HRESULT SetSelected(com::BOOL* auto_logon) override;
  com::HRESULT SetDeselected() override;
  com::HRESULT GetFieldState(com::DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                             com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) override;
  com::HRESULT GetStringValue(com::DWORD field, com::LPWSTR* value) override;
  com::HRESULT GetBitmapValue(com::DWORD field, com::HBITMAP* bitmap) override;
  com::HRESULT GetCheckboxValue(com::DWORD field, com::BOOL* checked, com::LPWSTR* label) override;
  com::HRESULT GetSubmitButtonValue(com::DWORD field, com::DWORD* adjacent_to) override;
  com::HRESULT GetComboBoxValueCount(com::DWORD field, com::DWORD* items, com::DWORD* selected) override;
  com::HRESULT GetComboBoxValueAt(com::DWORD field, com::DWORD item, com::LPWSTR* value) override;
  com::HRESULT SetStringValue(com::DWORD field, com::LPCWSTR value) override;
  com::HRESULT SetCheckboxValue(com::DWORD field, com::BOOL checked) override;
  com::HRESULT SetComboBoxSelectedValue(com::DWORD field, com::DWORD selected) override;
  com::HRESULT CommandLinkClicked(com::DWORD field) override;
  com::HRESULT GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                CPSI* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            CPSI* status_icon) override;

  // Tells the modality provider the password changed through the tile.
  com::HRESULT NotifyPasswordChange();

 protected:
  CredWrapPwd() = default;
  ~CredWrapPwd();

 private:
  void DropEvents();

  com::ComPtr<WrpCredEvents> wrapper_events_;
  com::ComPtr<com::ICredentialProviderCredentialEvents> events_;
  com::ComPtr<com::ICredentialProviderCredential> wrapped_;
  com::DWORD field_count_ = 0;
  LogonTileProvider* provider_ = nullptr;
  CPUS scenario_ = com::CPUS_INVALID;
  bool password_change_pending_ = false;
  bool return_to_own_tiles_ = false;
};

}  // namespace torven
