/*
 * Decides which tiles LogonUI sees: the provider's own, the emergency tile, the lock-out tile or
 * those of the wrapped Windows password provider. SetUsageScenario starts the watchers, the
 * wrapped provider and the tiles. From then on a mode switch stores the new mode, marks it pending
 * and raises CredentialsChanged, and LogonUI answers by asking for the count and the tiles again.
 * Watcher threads can cause such switches too, so the mode and its flags are atomic and the event
 * sink is guarded by a mutex. The authentication calls fill the shared screen's inputs and run it.
 */
#include "logon/tileprovider/logon_tile_provider.h"

#include "logon/common/module_resources.h"
#include "logon/common/settings/gina_setting.h"
#include "logon/tileprovider/cfw_for_cred_prov.h"
#include "logon/tileprovider/cred_auth_lock.h"
#include "logon/tileprovider/cred_em_pwd.h"
#include "logon/tileprovider/cred_modal_hub.h"
#include "logon/tileprovider/cred_wrap_pwd.h"
#include "logon/tileprovider/hot_key_watcher.h"
#include "logon/tileprovider/logon_serialization.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "logon/tileprovider/provider_ids.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/com/creation.h"
#include "platform/session.h"

namespace torven {

using com::DWORD;
using com::HRESULT;

namespace {

constexpr std::uint32_t kIdsUserNameLabel = 1101;
constexpr std::uint32_t kIdsPasswordLabel = 1102;
constexpr std::uint32_t kIdsGroupLabel = 1112;
constexpr std::uint32_t kAutoAuthConsoleBit = 0x1;
constexpr std::uint32_t kAutoAuthRemoteBit = 0x2;

// Set after the first successful set-up in this process; never reset there.
std::atomic<bool> g_set_up_done{false};

// The finger watcher's own numbers for the scenario. StartFingerWatcher is reached only for logon
// and unlock, so it passes 2 or 3.
int WatcherScenario(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  switch (scenario) {
    case com::CPUS_LOGON: return 2;
    case com::CPUS_UNLOCK_WORKSTATION: return 3;
    default: return 0;
  }
}

}  // namespace

// CreateWrappedPasswordProvider calls this factory during set-up, so a replacement has to be in
// place before SetUsageScenario.
LogonTileProvider::LogonTileProvider() : create_wrapped_provider(CreateSystemPasswordProvider) {}

LogonTileProvider::~LogonTileProvider() {
  // The watchers go first because the hot-key thread calls into this object and must have ended
  // before the tiles are released.
  StopWatchers();
  ReleaseTiles();
  ReleaseWrappedTiles();
  wrapped_provider_.Reset();
  screen_.reset();
  handed_password_.Wipe();
}

void LogonTileProvider::ForgetProcessSetUp() { g_set_up_done.store(false); }

void* LogonTileProvider::FindInterface(const com::IID& iid) {
  return com::InterfaceFor<com::ICredentialProvider, com::ICredentialProviderFilter>(this, iid);
}

HRESULT LogonTileProvider::CreateSystemPasswordProvider(com::ComPtr<com::ICredentialProvider>* provider) {
  com::ComPtr<com::IUnknown> object;
  HRESULT hr = com::CoCreateInstance(com::CLSID_PasswordCredentialProvider, nullptr, com::CLSCTX_ALL, com::IUnknown::kIid,
                                     object.ReceiveVoid());
  if (com::SUCCEEDED(hr)) hr = object.As(provider);
  return hr;
}

// Change-password is served by the wrapped provider whatever the tile mode says, so the mode reset
// in GetCredentialCount does not affect it.
bool LogonTileProvider::InWrappedMode() const {
  return scenario_ == com::CPUS_CHANGE_PASSWORD || tile_mode_.load() == TileMode::WrappedPassword;
}

// ---------------------------------------------------------------------------
// Set-up

HRESULT LogonTileProvider::SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD flags) {
  if (g_set_up_done.load()) return com::S_OK;
  switch (scenario) {
    case com::CPUS_LOGON:
    case com::CPUS_UNLOCK_WORKSTATION: {
      if (scenario == com::CPUS_LOGON) MHubCredProv().OnLogonScenario();
      scenario_ = scenario;
      const HRESULT hr = InitializeScenario(scenario, flags);
      if (com::FAILED(hr)) {
        // Undoes a partial set-up, watchers first so that none of them reaches tiles being
        // released. The process flag stays false, so a later call can try again.
        StopWatchers();
        ReleaseTiles();
        ReleaseWrappedTiles();
        return hr;
      }
      g_set_up_done.store(true);
      return com::S_OK;
    }
    case com::CPUS_CHANGE_PASSWORD: {
      const HRESULT hr = CreateWrappedPasswordProvider(scenario, flags);
      // Set even when creation failed. Later calls then take the wrapped branch and answer
      // E_UNEXPECTED as long as there is no wrapped provider.
      scenario_ = scenario;
      return hr;
    }
    default: return com::E_INVALIDARG;
  }
}

HRESULT LogonTileProvider::InitializeScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD flags) {
  for (std::uint32_t field = 0; field < tiles::kFieldCount; ++field) {
    labels_[field] = tiles::DescriptorTable()[field].pszLabel;
  }
  hot_key_watcher_ = std::make_unique<HotKeyWatcher>();
  // Each following step runs only if the one before it succeeded. A hot key that could not be
  // registered does not count as a failure here; only a thread that cannot start does.
  HRESULT hr = hot_key_watcher_->Start(this);
  if (com::SUCCEEDED(hr)) hr = StartFingerWatcher(scenario);
  if (com::SUCCEEDED(hr)) hr = CreateWrappedPasswordProvider(scenario, flags);
  if (com::SUCCEEDED(hr)) hr = BuildTiles(scenario);
  return hr;
}

// The watcher runs when AUTO_AUTH_ENABLE allows it for this kind of session.
HRESULT LogonTileProvider::StartFingerWatcher(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  const MHubCredProvSetting setting;
  std::uint32_t bits = 0;
  // A setting that cannot be read counts as switched off.
  if (setting.GetAutoAuthEnable(bits) != platform::kSuccess) bits = 0;
  const std::uint32_t bit = platform::IsRemoteSession() ? kAutoAuthRemoteBit : kAutoAuthConsoleBit;
  // With bits 0x2 the watcher runs in a remote session but not at the console. When it is not
  // wanted, finger_watcher_ stays null and starting or stopping the watch does nothing.
  if ((bits & bit) == 0) return com::S_OK;
  finger_watcher_ = std::make_unique<CFWforCredProv>();
  const HRESULT hr = finger_watcher_->Attach(this);
  if (com::FAILED(hr)) return hr;
  finger_watcher_->SetScenario(WatcherScenario(scenario));
  finger_watcher_->SetEventSource(setting.GetApplication());
  return com::S_OK;
}

HRESULT LogonTileProvider::CreateWrappedPasswordProvider(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD flags) {
  com::ComPtr<com::ICredentialProvider> created;
  HRESULT hr = create_wrapped_provider(&created);
  // Covers a factory that reports success without delivering an object.
  if (com::SUCCEEDED(hr) && !created) hr = com::E_POINTER;
  if (com::SUCCEEDED(hr)) hr = created->SetUsageScenario(scenario, flags);
  if (com::FAILED(hr)) return hr;
  // Stored only after the provider has accepted the scenario, so a failure leaves the member as it
  // was.
  wrapped_provider_ = std::move(created);
  return com::S_OK;
}

void LogonTileProvider::StopWatchers() {
  if (hot_key_watcher_) hot_key_watcher_->Stop();
  hot_key_watcher_.reset();
  finger_watcher_.reset();
}

// ---------------------------------------------------------------------------
// ICredentialProvider

HRESULT LogonTileProvider::SetSerialization(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) {
  if (!InWrappedMode()) return com::S_OK;
  return wrapped_provider_ ? wrapped_provider_->SetSerialization(serialization) : com::E_UNEXPECTED;
}

HRESULT LogonTileProvider::Advise(com::ICredentialProviderEvents* events, com::UINT_PTR context) {
  {
    // The sink is kept in each mode, since SwitchMode needs it to leave the own tiles. The lock
    // ends before the wrapped provider is called, so no foreign code runs under it.
    const std::lock_guard lock(sink_mutex_);
    events_ = com::ComPtr<com::ICredentialProviderEvents>(events);
    context_ = context;
  }
  if (!InWrappedMode()) return com::S_OK;
  return wrapped_provider_ ? wrapped_provider_->Advise(events, context) : com::E_UNEXPECTED;
}

HRESULT LogonTileProvider::UnAdvise() {
  {
    const std::lock_guard lock(sink_mutex_);
    events_.Reset();
  }
  if (!InWrappedMode()) return com::S_OK;
  return wrapped_provider_ ? wrapped_provider_->UnAdvise() : com::E_UNEXPECTED;
}

HRESULT LogonTileProvider::GetFieldDescriptorCount(DWORD* count) {
  if (count == nullptr) return com::E_INVALIDARG;
  if (!InWrappedMode()) {
    *count = tiles::kFieldCount;
    return com::S_OK;
  }
  if (!wrapped_provider_) return com::E_UNEXPECTED;
  const HRESULT hr = wrapped_provider_->GetFieldDescriptorCount(count);
  // GetFieldDescriptorAt checks indexes against this number, so the count has to be asked for
  // first.
  if (com::SUCCEEDED(hr)) wrapped_field_count_ = *count;
  return hr;
}

HRESULT LogonTileProvider::GetFieldDescriptorAt(DWORD index, com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** out) {
  if (InWrappedMode()) {
    if (!wrapped_provider_) return com::E_UNEXPECTED;
    if (index >= wrapped_field_count_ || out == nullptr) return com::E_INVALIDARG;
    return wrapped_provider_->GetFieldDescriptorAt(index, out);
  }
  if (index >= tiles::kFieldCount || out == nullptr) return com::E_INVALIDARG;
  com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR descriptor = tiles::DescriptorTable()[index];
  std::u16string label = labels_[index];
  if (index == tiles::kUserName || index == tiles::kPassword || index == tiles::kGroupName) {
    // In Normal mode LabelFor reads the screen without a check of its own, so a missing screen
    // must be caught here.
    if (tile_mode_.load() == TileMode::Normal && !screen_) return com::E_FAIL;
    label = LabelFor(index);
  }
  // Points into a local string, which is enough because CopyFieldDescriptor duplicates the label
  // before this function returns.
  descriptor.pszLabel = label.data();
  return logon::CopyFieldDescriptor(descriptor, out);
}

// The label of field 4, 5 or 9: the screen's own in Normal mode, the
// defaults on the emergency and lock-out tiles.
std::u16string LogonTileProvider::LabelFor(std::uint32_t field) const {
  const bool own = tile_mode_.load() == TileMode::Normal;
  switch (field) {
    case tiles::kUserName:
      return own ? screen_->GetAccountLabel() : logon::LoadModuleString(kIdsUserNameLabel);
    case tiles::kPassword:
      return own ? screen_->GetPasswordLabel() : logon::LoadModuleString(kIdsPasswordLabel);
    default: return own ? screen_->GetGroupLabel() : logon::LoadModuleString(kIdsGroupLabel);
  }
}

HRESULT LogonTileProvider::GetCredentialCount(DWORD* count, DWORD* default_index, com::BOOL* auto_logon) {
  if (count == nullptr || default_index == nullptr || auto_logon == nullptr) return com::E_INVALIDARG;
  // An announced switch survives one enumeration. After the hot key the pending flag is true, so
  // Emergency is kept and the flag cleared; an enumeration that no switch announced finds it false
  // and falls back to Normal.
  if (!mode_change_pending_.exchange(false)) tile_mode_.store(TileMode::Normal);
  if (InWrappedMode()) return EnumerateWrappedTiles(count, default_index, auto_logon);
  *auto_logon = 0;
  if (tile_mode_.load() != TileMode::Normal) {
    *count = 1;
    *default_index = 0;
    return com::S_OK;
  }
  *count = own_tile_count_;
  *default_index = com::CREDENTIAL_PROVIDER_NO_DEFAULT;
  const std::int32_t selected = screen_ ? screen_->GetMode() : -1;
  for (std::uint32_t index = 0; index < own_tile_count_; ++index) {
    // The default is the position of the tile whose kind is the screen's mode: with kinds 0, 2 and
    // mode 2 it is index 1. Mode -1 matches nothing and leaves no default.
    if (selected >= 0 && tile_kinds_[index] == selected) *default_index = index;
  }
  return com::S_OK;
}

HRESULT LogonTileProvider::GetCredentialAt(DWORD index, com::ICredentialProviderCredential** out) {
  if (out == nullptr) return com::E_INVALIDARG;
  *out = nullptr;
  if (InWrappedMode()) {
    if (index >= wrapped_tiles_.size()) return com::E_INVALIDARG;
    if (!wrapped_tiles_[index]) return com::E_UNEXPECTED;
    // QueryInterface gives the caller a reference of its own.
    return wrapped_tiles_[index]->QueryInterface(com::ICredentialProviderCredential::kIid,
                                                 reinterpret_cast<void**>(out));
  }
  com::ICredentialProviderCredential* tile = nullptr;
  switch (tile_mode_.load()) {
    case TileMode::Normal: {
      if (index >= own_tile_count_) return com::E_INVALIDARG;
      const std::int32_t kind = tile_kinds_[index];
      // Guards the array access below against a kind outside 0 to 2 and against a tile that was
      // not built.
      if (kind < 0 || kind > 2 || !mode_tiles_[kind]) return com::E_FAIL;
      tile = mode_tiles_[kind].get();
      break;
    }
    // The emergency and lock-out modes show a single tile, so any index but 0 ends as
    // E_INVALIDARG.
    case TileMode::Emergency: tile = index == 0 ? emergency_tile_.get() : nullptr; break;
    default: tile = index == 0 ? lock_tile_.get() : nullptr; break;
  }
  if (tile == nullptr) return com::E_INVALIDARG;
  return tile->QueryInterface(com::ICredentialProviderCredential::kIid, reinterpret_cast<void**>(out));
}

HRESULT LogonTileProvider::UpdateRemoteCredential(const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*,
                                                  com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*) {
  return com::E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Mode switches

com::ComPtr<com::ICredentialProviderEvents> LogonTileProvider::Sink(com::UINT_PTR* context) const {
  // The returned pointer holds its own reference, so the caller can raise the event outside the
  // lock even if UnAdvise runs meanwhile.
  const std::lock_guard lock(sink_mutex_);
  if (context != nullptr) *context = context_;
  return events_;
}

bool LogonTileProvider::SwitchMode(TileMode mode) {
  com::UINT_PTR context = 0;
  const com::ComPtr<com::ICredentialProviderEvents> sink = Sink(&context);
  if (!sink) return false;
  // Mode and flag are set before the event, because LogonUI may enumerate as soon as it is raised.
  // Without a sink nothing changes, as nobody would ask for the new tiles.
  tile_mode_.store(mode);
  mode_change_pending_.store(true);
  static_cast<void>(sink->CredentialsChanged(context));
  return true;
}

void LogonTileProvider::ReturnToNormalTiles() { SwitchMode(TileMode::Normal); }

void LogonTileProvider::ShowWrappedPasswordTiles() { SwitchMode(TileMode::WrappedPassword); }

void LogonTileProvider::ShowEmergencyTile() {
  // Runs on the hot-key thread. Any mode but Normal ignores the chord, so it cannot interrupt a
  // wrapped logon or lift the lock-out tile.
  if (tile_mode_.load() != TileMode::Normal || !Sink()) return;
  // Stopped before the switch, since a detected finger would switch back to Normal.
  StopFingerWatch();
  SwitchMode(TileMode::Emergency);
}

bool LogonTileProvider::ShowLockTileIfLocked() {
  if (!screen_ || !screen_->IsLocked()) return false;
  if (Sink()) {
    StopFingerWatch();
    SwitchMode(TileMode::Locked);
  }
  // True says that the screen is locked, even if no sink was there to show the tile.
  return true;
}

void LogonTileProvider::HandCredentials(std::u16string_view domain, std::u16string_view user,
                                        std::u16string_view password) {
  if (!Sink()) return;
  // The account is stored before the switch because the enumeration it causes can need it. Without
  // a sink nothing is stored. The handed flag also tells CredWrapPwd::ReportResult to return to
  // the own tiles after a refusal.
  handed_domain_ = domain;
  handed_user_ = user;
  handed_password_ = SecureString(password);
  credentials_handed_.store(true);
  SwitchMode(TileMode::WrappedPassword);
}

// The wrapped tile's result came: the handed account is not needed any more.
void LogonTileProvider::ClearCredentialsHanded() {
  credentials_handed_.store(false);
  handed_domain_.clear();
  handed_user_.clear();
  handed_password_.Wipe();
  handed_password_.Empty();
}

void LogonTileProvider::NotifyFingerDetected() {
  if (!Sink()) return;
  // Set before the switch, so it is already visible to the enumeration that follows.
  finger_detected_.store(true);
  SwitchMode(TileMode::Normal);
}

void LogonTileProvider::RaiseCredentialsChanged() {
  com::UINT_PTR context = 0;
  // Sets no pending flag, unlike SwitchMode, so unless a switch is still pending the enumeration
  // that follows shows the Normal tiles.
  if (const auto sink = Sink(&context)) static_cast<void>(sink->CredentialsChanged(context));
}

void LogonTileProvider::StartFingerWatch() {
  if (finger_watcher_) static_cast<void>(finger_watcher_->StartWatching(true));
}

void LogonTileProvider::StopFingerWatch() {
  if (finger_watcher_) static_cast<void>(finger_watcher_->StopWatching());
}

// ---------------------------------------------------------------------------
// The screen

void LogonTileProvider::SelectAuthMode(std::int32_t kind) {
  // Any kind outside 0 to 2, such as 3, becomes -1, which leaves GetCredentialCount without a
  // default tile.
  if (screen_) screen_->SetMode(kind >= 0 && kind <= 2 ? kind : -1);
}

void LogonTileProvider::ClearAuthMode() {
  if (screen_) screen_->SetMode(-1);
}

bool LogonTileProvider::IsGroupMode() const { return screen_ && screen_->group_mode(); }

HRESULT LogonTileProvider::AuthenticateWithName(std::u16string_view domain, std::u16string_view user,
                                                logon::AuthOutput& output) {
  if (!screen_) return com::E_FAIL;
  // The screen reads its inputs during Authenticate, so they are written first. They stay there
  // after the run.
  screen_->inputs().domain = domain;
  screen_->inputs().user = user;
  return screen_->Authenticate(output);
}

HRESULT LogonTileProvider::AuthenticateByFinger(logon::AuthOutput& output) {
  if (!screen_) return com::E_FAIL;
  return screen_->Authenticate(output);
}

HRESULT LogonTileProvider::AuthenticateInGroup(std::u16string_view group, logon::AuthOutput& output) {
  if (!screen_) return com::E_FAIL;
  screen_->inputs().group = group;
  return screen_->Authenticate(output);
}

HRESULT LogonTileProvider::AuthenticateWithPassword(std::u16string_view domain, std::u16string_view user,
                                                    std::u16string_view password, logon::AuthOutput& output) {
  if (!screen_) return com::E_FAIL;
  screen_->inputs().domain = domain;
  screen_->inputs().user = user;
  screen_->inputs().password = SecureString(password);
  const HRESULT hr = screen_->Authenticate(output);
  // The password is dropped from the inputs whether the run succeeded or not; domain and user
  // remain.
  screen_->inputs().password = SecureString();
  return hr;
}

bool LogonTileProvider::GetPrimaryDomain(std::u16string& domain) const {
  // The output is overwritten even when the result is false, in which case it is empty.
  domain = primary_domain_;
  return !domain.empty();
}

}  // namespace torven
