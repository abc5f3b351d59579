// Inside the password provider: one password tile. A tile names an account
// (its name fixed) or is the "other user" tile (name typed). After a logon
// refused because the password expired or must change, the tile turns to
// change mode: field 3 then holds the old password and fields 4 and 5 the
// new one twice; its next submission changes the password and logs on with
// the new one. In the change-password scenario it starts in change mode
// and hands LogonUI a password-change request instead.
#pragma once

#include <array>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/credential_provider.h"
#include "platform/password_provider.h"
#include "platform/secure_bytes.h"

namespace torven::platform::password_provider {

class PasswordTile : public com::ICredentialProviderCredential {
 public:
  // `name` empty: the "other user" tile, whose name is typed.
  PasswordTile(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::u16string name);
  ~PasswordTile();

  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<com::ICredentialProviderCredential>(this, iid); }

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
  com::HRESULT GetSerialization(com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                                com::LPWSTR* status_text, com::CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            com::CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) override;

 private:
  bool NameTyped() const { return fixed_name_.empty(); }
  // Whether the person may type into `field` now.
  bool Editable(com::DWORD field) const;
  void SetChangeMode(bool on);
  void ClearField(com::DWORD field);
  // Packs the change-password submission; NOT_FINISHED with a status text
  // when the two new passwords differ or (outside the change scenario) the
  // change itself fails.
  com::HRESULT SerializeChange(com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                               com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                               com::LPWSTR* status_text, com::CREDENTIAL_PROVIDER_STATUS_ICON* status_icon);

  const com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_;
  const std::u16string fixed_name_;
  std::array<SecureU16String, kFieldCount> texts_;  // by field id; passwords wiped as they go
  bool change_mode_ = false;
  com::ComPtr<com::ICredentialProviderCredentialEvents> events_;
};

}  // namespace torven::platform::password_provider
