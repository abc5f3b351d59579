// A scriptable Windows password provider to wrap: one tile per account
// name given (field 2 the name, 3 the password, 4 a new password), each
// recording what the wrapping tile passed on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/credential_provider.h"

namespace torven::testing {

// The public members are both script and record: a test sets fields or name_resource_id beforehand
// and reads events, serializations and results afterwards. Only the string fields work; bitmap,
// checkbox, submit button, combo box and command link calls answer E_NOTIMPL.
class FakePasswordTile : public com::ICredentialProviderCredential {
 public:
  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::ICredentialProviderCredential>(this, iid); }

  com::HRESULT Advise(com::ICredentialProviderCredentialEvents* events) override;
  com::HRESULT UnAdvise() override;
  com::HRESULT SetSelected(com::BOOL* auto_logon) override;
  com::HRESULT SetDeselected() override { return com::S_OK; }
  // Field states cannot be learned from this tile, so a wrapper that asks gets a failure and
  // leaves with nothing written to its out parameters.
  com::HRESULT GetFieldState(com::DWORD, com::CREDENTIAL_PROVIDER_FIELD_STATE*,
                             com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE*) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT GetStringValue(com::DWORD field, com::LPWSTR* value) override;
  com::HRESULT GetBitmapValue(com::DWORD, com::HBITMAP*) override { return com::E_NOTIMPL; }
  com::HRESULT GetCheckboxValue(com::DWORD, com::BOOL*, com::LPWSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT GetSubmitButtonValue(com::DWORD, com::DWORD*) override { return com::E_NOTIMPL; }
  com::HRESULT GetComboBoxValueCount(com::DWORD, com::DWORD*, com::DWORD*) override { return com::E_NOTIMPL; }
  com::HRESULT GetComboBoxValueAt(com::DWORD, com::DWORD, com::LPWSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT SetStringValue(com::DWORD field, com::LPCWSTR value) override;
  com::HRESULT SetCheckboxValue(com::DWORD, com::BOOL) override { return com::E_NOTIMPL; }
  com::HRESULT SetComboBoxSelectedValue(com::DWORD, com::DWORD) override { return com::E_NOTIMPL; }
  com::HRESULT CommandLinkClicked(com::DWORD) override { return com::E_NOTIMPL; }
  com::HRESULT GetSerialization(com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                                com::LPWSTR* status_text, com::CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            com::CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) override;

  // Keyed by field id and shared by GetStringValue and SetStringValue, so a text a wrapper sets is
  // what the next read returns, unless name_resource_id overrides field 2.
  std::map<com::DWORD, std::u16string> fields;
  // When set, field 2 is handed out as this resource id instead of a text.
  std::uintptr_t name_resource_id = 0;
  // Held from Advise to UnAdvise, so a test can see whether the wrapper connected its sink and can
  // raise events through it.
  com::ComPtr<com::ICredentialProviderCredentialEvents> events;
  // One for each GetSerialization call, which shows whether a submission reached this tile or
  // stopped in the wrapper.
  int serializations = 0;
  // The status of each ReportResult call in order of arrival; the substatus is not kept.
  std::vector<com::LONG> results;
};

// Accepts the provider calls with fixed answers and keeps only the scenario and the tiles. It
// suggests no default tile and no automatic logon, so either one seen by a test came from the
// wrapper.
class FakePasswordProvider : public com::ICredentialProvider {
 public:
  // A provider whose tiles show `names` in field 2.
  static com::ComPtr<com::ICredentialProvider> Make(std::vector<std::u16string> names,
                                                    FakePasswordProvider** self = nullptr);

  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::ICredentialProvider>(this, iid); }

  com::HRESULT SetUsageScenario(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags) override;
  // The serialization is accepted but dropped, so it changes no tile.
  com::HRESULT SetSerialization(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*) override { return com::S_OK; }
  // Unlike the tile's Advise, this one does not keep the sink, so the provider itself never
  // announces a change of credentials.
  com::HRESULT Advise(com::ICredentialProviderEvents*, com::UINT_PTR) override { return com::S_OK; }
  com::HRESULT UnAdvise() override { return com::S_OK; }
  // Answers 5, the field ids 0 to 4, although GetFieldDescriptorAt describes none of them.
  com::HRESULT GetFieldDescriptorCount(com::DWORD* count) override;
  com::HRESULT GetFieldDescriptorAt(com::DWORD index, com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** out) override;
  com::HRESULT GetCredentialCount(com::DWORD* count, com::DWORD* default_index, com::BOOL* auto_logon) override;
  com::HRESULT GetCredentialAt(com::DWORD index, com::ICredentialProviderCredential** out) override;

  // The position here is the index GetCredentialAt takes. The concrete type lets a test reach a
  // tile's record without a cast.
  std::vector<com::ComPtr<FakePasswordTile>> tiles;
  // Stays CPUS_INVALID until SetUsageScenario arrives, so a test can tell a call that was never
  // passed on.
  com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario = com::CPUS_INVALID;
};

}  // namespace torven::testing
