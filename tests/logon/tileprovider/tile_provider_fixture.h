// A tile provider made as LogonUI makes it, wrapping a scriptable password
// provider, with its finger-vein runs going to a scripted modality
// provider and its events to recording sinks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "logon/tileprovider/logon_tile_provider.h"
#include "platform/com/com_ptr.h"
#include "platform/credential_provider.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/logon/tileprovider/fake_password_provider.h"
#include "tests/modalhub/modality_provider_double.h"

namespace torven::testing {

inline constexpr std::u16string_view kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr std::u16string_view kWinlogonKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// Status codes of the Local Security Authority that tiles are told.
inline constexpr com::LONG kLogonFailure = static_cast<com::LONG>(0xC000006D);
inline constexpr com::LONG kWrongPassword = static_cast<com::LONG>(0xC000006A);
inline constexpr com::LONG kAccountRestriction = static_cast<com::LONG>(0xC000006E);
inline constexpr com::LONG kPasswordExpired = static_cast<com::LONG>(0xC0000071);
inline constexpr com::LONG kPasswordMustChange = static_cast<com::LONG>(0xC0000224);

// LogonUI's side of the provider: counts CredentialsChanged from any thread.
class ProviderEvents : public com::ICredentialProviderEvents {
 public:
  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::ICredentialProviderEvents>(this, iid); }
  com::HRESULT CredentialsChanged(com::UINT_PTR context) override;
  // Blocks until `count` notices came.
  void AwaitChanges(int count);
  int changes() const { return changes_.load(); }

 private:
  std::atomic<int> changes_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// LogonUI's side of a tile: the last text each field was given.
class TileEvents : public com::ICredentialProviderCredentialEvents {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<com::ICredentialProviderCredentialEvents>(this, iid);
  }
  com::HRESULT SetFieldState(com::ICredentialProviderCredential*, com::DWORD,
                             com::CREDENTIAL_PROVIDER_FIELD_STATE) override { return com::S_OK; }
  com::HRESULT SetFieldInteractiveState(com::ICredentialProviderCredential*, com::DWORD,
                                        com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE) override {
    return com::S_OK;
  }
  com::HRESULT SetFieldString(com::ICredentialProviderCredential* tile, com::DWORD field, com::LPCWSTR text) override;
  com::HRESULT SetFieldCheckbox(com::ICredentialProviderCredential*, com::DWORD, com::BOOL, com::LPCWSTR) override {
    return com::S_OK;
  }
  com::HRESULT SetFieldBitmap(com::ICredentialProviderCredential*, com::DWORD, com::HBITMAP) override { return com::S_OK; }
  com::HRESULT SetFieldComboBoxSelectedItem(com::ICredentialProviderCredential*, com::DWORD, com::DWORD) override {
    return com::S_OK;
  }
  com::HRESULT DeleteFieldComboBoxItem(com::ICredentialProviderCredential*, com::DWORD, com::DWORD) override {
    return com::S_OK;
  }
  com::HRESULT AppendFieldComboBoxItem(com::ICredentialProviderCredential*, com::DWORD, com::LPCWSTR) override {
    return com::S_OK;
  }
  com::HRESULT SetFieldSubmitButton(com::ICredentialProviderCredential*, com::DWORD, com::DWORD) override {
    return com::S_OK;
  }
  com::HRESULT OnCreatingWindow(com::HWND* window) override {
    *window = 0;
    return com::S_OK;
  }

  std::map<com::DWORD, std::u16string> strings;
  com::ICredentialProviderCredential* last_tile = nullptr;
};

struct CredentialCount {
  com::DWORD count = 0;
  com::DWORD default_index = 0;
  com::BOOL auto_logon = 0;
};

// A serialization the test owns (its block freed when it goes).
struct OwnedSerialization {
  OwnedSerialization() = default;
  OwnedSerialization(const OwnedSerialization&) = delete;
  OwnedSerialization& operator=(const OwnedSerialization&) = delete;
  ~OwnedSerialization();
  com::HRESULT hr = com::E_FAIL;
  com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response = com::CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
};

// Installs LogonTileProvider.dll and the Windows password provider in the
// modules folder and imports their .reg files, as the setup programs do.
void InstallLogonProviders();

class TileProviderTest : public LogonServersTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Modes enabled by LOGON_MODE of the root and LOGON_MODE_MASK.
  static void EnableModes(std::uint32_t modes);
  // The provider LogonUI would create, wrapping a provider of `names`.
  void MakeProvider(std::vector<std::u16string> names = {u"", u"bob", u"CORP\\alice"});
  // MakeProvider if needed, SetUsageScenario, the screen's runs scripted, Advise.
  com::HRESULT SetUp(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario);
  CredentialCount Count();
  com::ComPtr<com::ICredentialProviderCredential> Tile(com::DWORD index);
  void Serialize(com::ICredentialProviderCredential& tile, OwnedSerialization& out,
                 com::LPWSTR* status_text = nullptr);
  static std::u16string StringOf(com::ICredentialProviderCredential& tile, com::DWORD field);
  static std::u16string Str(std::uint32_t id);

  com::ComPtr<com::ICredentialProvider> provider_;
  LogonTileProvider* impl_ = nullptr;
  com::ComPtr<com::ICredentialProvider> wrapped_;
  FakePasswordProvider* password_provider_ = nullptr;
  com::ComPtr<modalhub::IMHubModalityProvider> modality_;
  ModalityProviderDouble* modality_double_ = nullptr;
  com::ComPtr<com::ICredentialProviderEvents> events_;
  ProviderEvents* provider_events_ = nullptr;
};

}  // namespace torven::testing
