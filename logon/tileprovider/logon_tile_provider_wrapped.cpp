// The wrapped Windows password tiles, and the one among them that takes a
// finger-verified person's account.
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/cred_wrap_pwd.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/qualified_user_name.h"
#include "platform/password_provider.h"

namespace torven {

using com::DWORD;
using com::HRESULT;

namespace {

// True for both qualified forms, "anna@corp" and "CORP\anna"; a bare "anna" is false and is
// treated as a local account.
bool HasDomainPart(std::u16string_view name) { return name.find_first_of(u"@\\") != std::u16string_view::npos; }

// Folds only the letters A to Z, independent of locale: "Corp" equals "CORP", while other
// characters must match exactly.
bool EqualsIgnoringCase(std::u16string_view left, std::u16string_view right) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (lower(left[i]) != lower(right[i])) return false;
  }
  return true;
}

}  // namespace

// Wraps a freshly created Windows provider on each enumeration, then looks for the tile that takes
// the handed account. Without handed credentials the count, default and auto-logon values stay as
// the Windows provider gave them.
HRESULT LogonTileProvider::EnumerateWrappedTiles(DWORD* count, DWORD* default_index, com::BOOL* auto_logon) {
  if (!wrapped_provider_) return com::E_UNEXPECTED;
  // The old tiles are detached and dropped before the provider whose credentials they wrap.
  ReleaseWrappedTiles();
  wrapped_provider_.Reset();
  HRESULT hr = CreateWrappedPasswordProvider(scenario_, 0);
  if (com::SUCCEEDED(hr)) hr = wrapped_provider_->GetCredentialCount(count, default_index, auto_logon);
  if (com::SUCCEEDED(hr)) hr = MakeWrappedTiles(*count);
  if (com::FAILED(hr)) return hr;
  if (!credentials_handed_.load()) return com::S_OK;

  // The size stands for "none chosen" and also ends the loop at the first match, so at most one
  // tile is given the password. With three tiles, a match at index 1 leaves chosen at 1 and tile 2
  // is not asked; without a match it stays 3.
  std::size_t chosen = wrapped_tiles_.size();
  for (std::size_t index = 0; index < wrapped_tiles_.size() && chosen == wrapped_tiles_.size(); ++index) {
    if (OfferHandedCredentials(*wrapped_tiles_[index].get())) chosen = index;
  }
  no_wrapped_match_.store(chosen == wrapped_tiles_.size());
  *default_index = chosen == wrapped_tiles_.size() ? 0 : static_cast<DWORD>(chosen);
  *auto_logon = 1;
  return com::S_OK;
}

// Builds the whole set aside and puts it in place only when complete. Tile n wraps the Windows
// provider's credential n, which is why EnumerateWrappedTiles can return a position in
// wrapped_tiles_ as LogonUI's default index.
HRESULT LogonTileProvider::MakeWrappedTiles(DWORD count) {
  std::vector<com::ComPtr<CredWrapPwd>> made;
  made.reserve(count);
  for (DWORD index = 0; index < count; ++index) {
    com::ComPtr<com::ICredentialProviderCredential> object;
    HRESULT hr = com::ComObject<CredWrapPwd>::Create(&object);
    if (com::FAILED(hr)) return hr;
    auto tile = com::ComPtr<CredWrapPwd>::Attach(static_cast<CredWrapPwd*>(object.Detach()));
    com::ComPtr<com::ICredentialProviderCredential> wrapped;
    hr = wrapped_provider_->GetCredentialAt(index, wrapped.Receive());
    if (com::SUCCEEDED(hr)) hr = tile->Initialize(this, scenario_, wrapped.get(), wrapped_field_count_);
    if (com::FAILED(hr)) {
      for (auto& done : made) done->DetachProvider();
      return hr;
    }
    made.push_back(std::move(tile));
  }
  wrapped_tiles_ = std::move(made);
  return com::S_OK;
}

// Whether `tile` is the handed person's and, if so, fills it in. The tile
// for another user takes any account; a bare name is a local account, so
// it matches only when the handed domain is this computer.
bool LogonTileProvider::OfferHandedCredentials(CredWrapPwd& tile) {
  com::ICredentialProviderCredential& wrapped = *tile.wrapped();
  const SecureString name = ReadWrappedField(wrapped, platform::password_provider::kFieldUserName);
  if (name.IsEmpty()) {
    const std::u16string qualified = FormatQualifiedUserName(handed_domain_, handed_user_);
    static_cast<void>(wrapped.SetStringValue(platform::password_provider::kFieldUserName, qualified.c_str()));
  } else if (HasDomainPart(name.view())) {
    // Both parts have to match: for handed domain CORP and user anna, "corp\Anna" is accepted and
    // "PC1\anna" refused, as that is another account of the same name.
    const logon::LogonName parts = logon::SplitLogonName(name.view());
    if (!EqualsIgnoringCase(parts.domain, handed_domain_) || !EqualsIgnoringCase(parts.user, handed_user_)) {
      return false;
    }
  } else if (!EqualsIgnoringCase(name.view(), handed_user_) ||
             !EqualsIgnoringCase(handed_domain_, logon::ComputerNameOr(u""))) {
    return false;
  }
  // Reached only once the account fits, so the password is never written into another person's
  // tile.
  static_cast<void>(wrapped.SetStringValue(platform::password_provider::kFieldPassword, handed_password_.GetString()));
  return true;
}

}  // namespace torven
