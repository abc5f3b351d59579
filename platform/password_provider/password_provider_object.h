// Inside the password provider: the provider object LogonUI creates. Its
// tiles: one per local account that is not disabled (the bare name), one
// per such domain account ("DOMAIN\user"), and the "other user" tile; in
// the change-password scenario one tile, for the session's own user.
#pragma once

#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/credential_provider.h"

namespace torven::platform::password_provider {

class PasswordProviderObject : public com::ICredentialProvider {
 public:
  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<com::ICredentialProvider>(this, iid); }

  com::HRESULT SetUsageScenario(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags) override;
  com::HRESULT SetSerialization(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) override;
  com::HRESULT Advise(com::ICredentialProviderEvents* events, com::UINT_PTR advise_context) override;
  com::HRESULT UnAdvise() override;
  com::HRESULT GetFieldDescriptorCount(com::DWORD* count) override;
  com::HRESULT GetFieldDescriptorAt(com::DWORD index, com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** descriptor) override;
  com::HRESULT GetCredentialCount(com::DWORD* count, com::DWORD* default_index,
                                  com::BOOL* auto_logon_with_default) override;
  com::HRESULT GetCredentialAt(com::DWORD index, com::ICredentialProviderCredential** credential) override;

 private:
  com::HRESULT AddTile(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::u16string name);

  std::vector<com::ComPtr<com::ICredentialProviderCredential>> tiles_;
};

}  // namespace torven::platform::password_provider
