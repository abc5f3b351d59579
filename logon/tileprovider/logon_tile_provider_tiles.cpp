// The provider's own tiles: the screen they show, one tile per enabled
// mode, the emergency and lock-out tiles.
#include "logon/common/module_resources.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/cred_auth_lock.h"
#include "logon/tileprovider/cred_em_pwd.h"
#include "logon/tileprovider/cred_modal_hub.h"
#include "logon/tileprovider/cred_wrap_pwd.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/lsa.h"

namespace torven {

using com::HRESULT;

namespace {

// String ids of the module's resources, read through LoadModuleString when the emergency and
// lock-out tiles are made; the mode tiles take their title and guidance from the screen instead.
constexpr std::uint32_t kIdsEmergencyCaption = 1106;
constexpr std::uint32_t kIdsLockCaption = 1108;
constexpr std::uint32_t kIdsLockMessage = 1209;

// A new tile object as its implementation class.
template <class Tile>
HRESULT MakeTile(com::ComPtr<Tile>* tile) {
  // Create hands the object out as the credential interface, but the provider needs the class
  // itself for Initialize and DetachProvider. Detach gives up the one reference and Attach takes
  // it over without adding another, so the count stays balanced. On failure the caller's pointer
  // is left untouched.
  com::ComPtr<com::ICredentialProviderCredential> made;
  const HRESULT hr = com::ComObject<Tile>::Create(&made);
  if (com::SUCCEEDED(hr)) *tile = com::ComPtr<Tile>::Attach(static_cast<Tile*>(made.Detach()));
  return hr;
}

}  // namespace

// Creates the screen once and keeps it: ReleaseTiles drops the tiles but not the screen, so a
// later build reuses the loaded texts. The scenario is therefore checked only while there is no
// screen yet. A failing mode tile ends the build at once and its error goes to the caller.
HRESULT LogonTileProvider::BuildTiles(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  if (!screen_) {
    if (scenario == com::CPUS_LOGON) {
      screen_ = std::make_unique<ScrnModalHubAuthCred>(u"LOGON");
    } else if (scenario == com::CPUS_UNLOCK_WORKSTATION) {
      screen_ = std::make_unique<ScrnModalHubAuthCred>(u"UNLOCK");
    } else {
      return com::E_INVALIDARG;
    }
    // The result of loading is dropped on purpose: the build goes on with whatever titles and
    // texts the screen then holds.
    static_cast<void>(screen_->Load());
    screen_->emergency().LoadText();
  }
  // Must run before DefaultUserName, which reads primary_domain_ to choose the form of the name.
  QueryPrimaryDomain();
  const std::u16string user = DefaultUserName();
  for (std::int32_t kind = 0; kind <= 2; ++kind) {
    const std::u16string& title = screen_->mode_title(static_cast<std::uint32_t>(kind));
    // A mode without a title gets no tile. The kind is noted at the next free position, and
    // CreateModeTile raises the count once the tile is ready. With titles for kinds 0 and 2 only,
    // tile_kinds_ starts 0, 2 and the count ends at 2, while the tiles themselves sit in
    // mode_tiles_[0] and mode_tiles_[2]. So tile_kinds_ goes by position and mode_tiles_ by kind.
    if (title.empty()) continue;
    tile_kinds_[own_tile_count_] = kind;
    const HRESULT hr = CreateModeTile(kind, screen_->GetTileImagePath(kind), title,
                                      screen_->GetModeGuidance(static_cast<std::uint32_t>(kind)),
                                      kind == tiles::kKindFinger ? std::u16string() : user,
                                      kind == tiles::kKindFinger ? screen_->inputs().group : std::u16string());
    if (com::FAILED(hr)) return hr;
  }
  return CreateEmergencyAndLockTiles();
}

// The primary domain as the LSA's policy names it; left as it was when the
// policy cannot be read.
void LogonTileProvider::QueryPrimaryDomain() {
  using namespace platform::lsa;
  LSA_HANDLE policy = 0;
  const LSA_OBJECT_ATTRIBUTES attributes{};
  if (LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy) != STATUS_SUCCESS) return;
  void* buffer = nullptr;
  if (LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &buffer) == STATUS_SUCCESS) {
    const auto* info = static_cast<const POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
    // A null Sid means the computer belongs to no domain; Name may then still hold a workgroup, so
    // it is not used. Length counts bytes and the buffer need not end in a null: 8 bytes give 4
    // characters. The text has to be copied before LsaFreeMemory releases it.
    primary_domain_ = info->Sid != nullptr ? std::u16string(info->Name.Buffer, info->Name.Length / sizeof(char16_t))
                                           : std::u16string();
    LsaFreeMemory(buffer);
  }
  LsaClose(policy);
}

// The name the name-taking tiles start with, from LogonUI's last user: a
// local account ".\name" becomes "COMPUTER\name" on a domain computer.
std::u16string LogonTileProvider::DefaultUserName() const {
  // With last user ".\anna" on computer PC1, a domain member gets "PC1\anna" and a computer
  // outside a domain gets "anna". Another name, such as "CORP\anna", is kept as it is in a domain
  // and dropped outside one.
  const std::u16string& last = screen_->last_user();
  if (last.find(u".\\") != std::u16string::npos) {
    const std::u16string name = last.substr(last.find(u'\\') + 1);
    if (primary_domain_.empty()) return name;
    const std::u16string computer = logon::ComputerNameOr(u"");
    return computer.empty() ? name : computer + u"\\" + name;
  }
  return primary_domain_.empty() ? std::u16string() : last;
}

HRESULT LogonTileProvider::CreateModeTile(std::int32_t kind, const std::u16string& image_path,
                                          const std::u16string& title, const std::u16string& guidance,
                                          const std::u16string& user, const std::u16string& group) {
  if (kind == tiles::kKindNone) return com::S_OK;
  // The kind indexes mode_tiles_ below, so a value outside the mode range must stop here.
  if (kind < tiles::kKindIdAndFinger || kind > tiles::kKindIdAndPassword) return com::E_FAIL;
  com::ComPtr<CredModalHub> tile;
  HRESULT hr = MakeTile(&tile);
  if (com::FAILED(hr)) return hr;
  const TileTexts texts{image_path, title, guidance, u"", user, group};
  hr = tile->Initialize(this, scenario_, kind, texts);
  if (com::FAILED(hr)) return hr;
  // Stored and counted only after Initialize succeeded, so own_tile_count_ never includes a
  // half-made tile.
  mode_tiles_[kind] = std::move(tile);
  ++own_tile_count_;
  return com::S_OK;
}

HRESULT LogonTileProvider::CreateEmergencyAndLockTiles() {
  com::ComPtr<CredEmPwd> emergency;
  HRESULT hr = MakeTile(&emergency);
  if (com::FAILED(hr)) return hr;
  const auto& screen = screen_->emergency();
  // The emergency tile fills both text slots after the title, from the screen's emergency part;
  // user and group stay empty because neither is preset here.
  hr = emergency->Initialize(this, scenario_,
                             {screen_->GetTileImagePath(tiles::kKindEmergency),
                              logon::LoadModuleString(kIdsEmergencyCaption), screen.GetText(), screen.GetSecondText(),
                              u"", u""});
  if (com::FAILED(hr)) return hr;
  emergency_tile_ = std::move(emergency);

  com::ComPtr<CredAuthLock> lock;
  hr = MakeTile(&lock);
  if (com::FAILED(hr)) return hr;
  hr = lock->Initialize(this, scenario_,
                        {screen_->GetTileImagePath(tiles::kKindLock), logon::LoadModuleString(kIdsLockCaption),
                         logon::LoadModuleString(kIdsLockMessage), u"", u"", u""});
  if (com::FAILED(hr)) return hr;
  lock_tile_ = std::move(lock);
  return com::S_OK;
}

// The tiles LogonUI may still hold no longer reach this provider.
void LogonTileProvider::ReleaseTiles() {
  for (auto& tile : mode_tiles_) {
    if (tile) tile->DetachProvider();
    tile.Reset();
  }
  // The count and the kinds go back together with the tiles, since BuildTiles appends at
  // own_tile_count_ and would otherwise write behind stale entries.
  own_tile_count_ = 0;
  tile_kinds_.fill(-1);
  if (emergency_tile_) emergency_tile_->DetachProvider();
  emergency_tile_.Reset();
  if (lock_tile_) lock_tile_->DetachProvider();
  lock_tile_.Reset();
}

void LogonTileProvider::ReleaseWrappedTiles() {
  for (auto& tile : wrapped_tiles_) {
    if (tile) tile->DetachProvider();
  }
  wrapped_tiles_.clear();
}

}  // namespace torven
