// LogonTileProvider: the credential provider LogonUI loads for a logon, an
// unlock or a password change. It builds the finger-vein tiles of the
// enabled modes, the emergency and lock-out tiles, wraps the Windows
// password provider's tiles (which log a person on once a finger verified
// them), and filters which providers LogonUI may show.
//
// LogonUI calls it on its own thread. The hot-key thread and the finger
// watcher's threads switch the tile mode and raise CredentialsChanged from
// theirs, so the mode and flags are atomics and the events sink is read
// under a lock. The watchers hold a plain pointer: the provider stops them
// and joins their threads before it frees anything they use. Tiles hold a
// plain pointer too, which the provider clears when it goes, so no
// reference cycle keeps it (and its threads) alive after LogonUI released it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/wiping/secure_string.h"
#include "logon/common/auth_run/auth_run.h"
#include "logon/tileprovider/tile_mode.h"
#include "logon/tileprovider/tile_tables.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/credential_provider.h"

namespace torven {

class CFWforCredProv;
class CredAuthLock;
class CredEmPwd;
class CredModalHub;
class CredWrapPwd;
class HotKeyWatcher;
class ScrnModalHubAuthCred;

class LogonTileProvider : public com::ICredentialProvider, public com::ICredentialProviderFilter {
 public:
  using CREDENTIAL_PROVIDER_USAGE_SCENARIO = com::CREDENTIAL_PROVIDER_USAGE_SCENARIO;
  using WrappedProviderCreator = std::function<com::HRESULT(com::ComPtr<com::ICredentialProvider>*)>;

  void* FindInterface(const com::IID& iid);

  // ICredentialProvider
  com::HRESULT SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags) override;
  com::HRESULT SetSerialization(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) override;
  com::HRESULT Advise(com::ICredentialProviderEvents* events, com::UINT_PTR context) override;
  com::HRESULT UnAdvise() override;
  com::HRESULT GetFieldDescriptorCount(com::DWORD* count) override;
  com::HRESULT GetFieldDescriptorAt(com::DWORD index, com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** out) override;
  com::HRESULT GetCredentialCount(com::DWORD* count, com::DWORD* default_index, com::BOOL* auto_logon) override;
  com::HRESULT GetCredentialAt(com::DWORD index, com::ICredentialProviderCredential** out) override;

  // ICredentialProviderFilter
  com::HRESULT Filter(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags, com::GUID* providers,
                      com::BOOL* allow, com::DWORD count) override;
  com::HRESULT UpdateRemoteCredential(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* in,
                                      com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* out) override;

  // Mode switches the tiles, the hot-key thread and the finger watcher ask for.
  void ReturnToNormalTiles();
  void ShowWrappedPasswordTiles();
  void ShowEmergencyTile();
  bool ShowLockTileIfLocked();
  void HandCredentials(std::u16string_view domain, std::u16string_view user, std::u16string_view password);
  void NotifyFingerDetected();
  void RaiseCredentialsChanged();
  void StartFingerWatch();
  void StopFingerWatch();

  // The screen's selected mode and its runs.
  void SelectAuthMode(std::int32_t kind);
  void ClearAuthMode();
  bool IsGroupMode() const;
  com::HRESULT AuthenticateWithName(std::u16string_view domain, std::u16string_view user, logon::AuthOutput& output);
  com::HRESULT AuthenticateByFinger(logon::AuthOutput& output);
  com::HRESULT AuthenticateInGroup(std::u16string_view group, logon::AuthOutput& output);
  com::HRESULT AuthenticateWithPassword(std::u16string_view domain, std::u16string_view user,
                                        std::u16string_view password, logon::AuthOutput& output);

  // The primary domain; true when there is one.
  bool GetPrimaryDomain(std::u16string& domain) const;
  // The finger watcher's notice, taken by the next finger-vein selection.
  bool TakeFingerDetected() { return finger_detected_.exchange(false); }
  // Read and cleared by the wrapped tiles as their results come.
  bool credentials_handed() const { return credentials_handed_.load(); }
  void ClearCredentialsHanded();
  bool TakeNoWrappedMatch() { return no_wrapped_match_.exchange(false); }

  TileMode tile_mode() const { return tile_mode_.load(); }
  ScrnModalHubAuthCred* screen() const { return screen_.get(); }

  // Where the wrapped Windows password provider comes from (tests replace it).
  WrappedProviderCreator create_wrapped_provider;
  static com::HRESULT CreateSystemPasswordProvider(com::ComPtr<com::ICredentialProvider>* provider);

  // A new process: set-up may run again (tests only; a module loaded anew
  // starts with it cleared).
  static void ForgetProcessSetUp();

 protected:
  LogonTileProvider();
  ~LogonTileProvider();

 private:
  bool InWrappedMode() const;
  com::HRESULT InitializeScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags);
  com::HRESULT StartFingerWatcher(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario);
  com::HRESULT CreateWrappedPasswordProvider(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, com::DWORD flags);
  com::HRESULT EnumerateWrappedTiles(com::DWORD* count, com::DWORD* default_index, com::BOOL* auto_logon);
  com::HRESULT MakeWrappedTiles(com::DWORD count);
  bool OfferHandedCredentials(CredWrapPwd& tile);
  com::HRESULT BuildTiles(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario);
  void QueryPrimaryDomain();
  std::u16string DefaultUserName() const;
  com::HRESULT CreateModeTile(std::int32_t kind, const std::u16string& image_path, const std::u16string& title,
                              const std::u16string& guidance, const std::u16string& user,
                              const std::u16string& group);
  com::HRESULT CreateEmergencyAndLockTiles();
  void ReleaseTiles();
  void ReleaseWrappedTiles();
  void StopWatchers();
  // Sets the mode as the provider's own switch and raises CredentialsChanged;
  // false (nothing done) without a sink.
  bool SwitchMode(TileMode mode);
  com::ComPtr<com::ICredentialProviderEvents> Sink(com::UINT_PTR* context = nullptr) const;
  std::u16string LabelFor(std::uint32_t field) const;

  CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_{};
  std::unique_ptr<ScrnModalHubAuthCred> screen_;
  std::unique_ptr<HotKeyWatcher> hot_key_watcher_;
  std::unique_ptr<CFWforCredProv> finger_watcher_;
  std::array<com::ComPtr<CredModalHub>, 3> mode_tiles_;
  std::uint32_t own_tile_count_ = 0;
  std::array<std::int32_t, 6> tile_kinds_{-1, -1, -1, -1, -1, -1};
  com::ComPtr<CredEmPwd> emergency_tile_;
  com::ComPtr<CredAuthLock> lock_tile_;
  std::vector<com::ComPtr<CredWrapPwd>> wrapped_tiles_;
  com::ComPtr<com::ICredentialProvider> wrapped_provider_;
  com::DWORD wrapped_field_count_ = 0;
  std::array<std::u16string, tiles::kFieldCount> labels_;
  bool descriptors_copied_ = false;

  mutable std::mutex sink_mutex_;  // guards the sink and its context
  com::ComPtr<com::ICredentialProviderEvents> events_;
  com::UINT_PTR context_ = 0;

  std::u16string handed_domain_;
  std::u16string handed_user_;
  SecureString handed_password_;
  std::u16string primary_domain_;

  std::atomic<TileMode> tile_mode_{TileMode::Normal};
  std::atomic<bool> mode_change_pending_{false};
  std::atomic<bool> credentials_handed_{false};
  std::atomic<bool> no_wrapped_match_{false};
  std::atomic<bool> finger_detected_{false};
};

}  // namespace torven
