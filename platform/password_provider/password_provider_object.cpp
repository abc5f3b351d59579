/*
 * Turns the system's account list into password tiles and serves them to LogonUI by index, along
 * with the field layout the tiles share. SetUsageScenario has to run first: it rebuilds tiles_
 * through AddTile, and GetCredentialCount and GetCredentialAt only read what it left there. The
 * field descriptors come from a constant table and do not depend on the scenario.
 */
#include "platform/password_provider/password_provider_object.h"

#include "platform/accounts.h"
#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "platform/password_provider/password_tile.h"
#include "platform/session.h"

namespace torven::platform::password_provider {
namespace {

using namespace com;

struct FieldDescription {
  CREDENTIAL_PROVIDER_FIELD_TYPE type;
  const char16_t* label;
};

// The position of an entry is its field id, so the order must match the Field enum: index 3 is the
// password. GetFieldDescriptorAt looks entries up by id alone.
constexpr FieldDescription kFields[kFieldCount] = {
    {CPFT_TILE_IMAGE, u"Image"},
    {CPFT_LARGE_TEXT, u"Title"},
    {CPFT_EDIT_TEXT, u"User name"},
    {CPFT_PASSWORD_TEXT, u"Password"},
    {CPFT_PASSWORD_TEXT, u"New password"},
    {CPFT_PASSWORD_TEXT, u"Confirm password"},
    {CPFT_SUBMIT_BUTTON, u"Submit"},
};

// The name a tile shows for an account: bare for the computer's own.
std::u16string TileName(std::u16string_view domain, std::u16string_view user) {
  // The result has to survive SplitTypedName at submission: "CORP\ann" splits back into its two
  // parts, while a bare "ann" is placed on this computer.
  if (domain == kLocalAccountDomain) return std::u16string(user);
  return std::u16string(domain) + u'\\' + std::u16string(user);
}

}  // namespace

HRESULT PasswordProviderObject::AddTile(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::u16string name) {
  ComPtr<ICredentialProviderCredential> tile;
  const HRESULT hr = ComObject<PasswordTile>::Create(&tile, scenario, std::move(name));
  if (SUCCEEDED(hr)) tiles_.push_back(std::move(tile));
  return hr;
}

HRESULT PasswordProviderObject::SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD) {
  // A second call replaces the tiles of the first, and an unsupported scenario leaves none.
  tiles_.clear();
  switch (scenario) {
    case CPUS_LOGON:
    case CPUS_UNLOCK_WORKSTATION: {
      // A failed account list is not an error: the tile added after it still lets a person type a
      // name.
      if (auto accounts = ListAccounts()) {
        for (const Account& account : *accounts) {
          if ((account.flags & kAccountDisabled) != 0) continue;
          if (HRESULT hr = AddTile(scenario, TileName(account.domain, account.name)); FAILED(hr)) return hr;
        }
      }
      return AddTile(scenario, u"");
    }
    case CPUS_CHANGE_PASSWORD: {
      // Without a session the name is empty, so the tile falls back to a typed name.
      const std::optional<lsa::LogonSession> session = lsa::QueryLogonSession(CurrentSessionId());
      return AddTile(scenario, session ? TileName(session->domain, session->user) : u"");
    }
    default: return E_NOTIMPL;
  }
}

HRESULT PasswordProviderObject::SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*) {
  return E_NOTIMPL;
}

// The tiles never change of themselves: nothing to tell LogonUI.
HRESULT PasswordProviderObject::Advise(ICredentialProviderEvents*, UINT_PTR) { return S_OK; }
HRESULT PasswordProviderObject::UnAdvise() { return S_OK; }

HRESULT PasswordProviderObject::GetFieldDescriptorCount(DWORD* count) {
  if (count == nullptr) return E_INVALIDARG;
  *count = kFieldCount;
  return S_OK;
}

HRESULT PasswordProviderObject::GetFieldDescriptorAt(DWORD index, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** descriptor) {
  if (index >= kFieldCount || descriptor == nullptr) return E_INVALIDARG;
  *descriptor = nullptr;
  auto* copy = static_cast<CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR*>(CoTaskMemAlloc(sizeof(CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  *copy = CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR{index, kFields[index].type, nullptr, GUID_NULL};
  // The label is an allocation of its own; when it fails the structure is released and *descriptor
  // stays null. On success the caller frees both.
  if (HRESULT hr = SHStrDupW(kFields[index].label, &copy->pszLabel); FAILED(hr)) {
    CoTaskMemFree(copy);
    return hr;
  }
  *descriptor = copy;
  return S_OK;
}

HRESULT PasswordProviderObject::GetCredentialCount(DWORD* count, DWORD* default_index, BOOL* auto_logon) {
  if (count == nullptr || default_index == nullptr || auto_logon == nullptr) return E_INVALIDARG;
  *count = static_cast<DWORD>(tiles_.size());
  *default_index = CREDENTIAL_PROVIDER_NO_DEFAULT;
  *auto_logon = 0;
  return S_OK;
}

HRESULT PasswordProviderObject::GetCredentialAt(DWORD index, ICredentialProviderCredential** credential) {
  if (credential == nullptr || index >= tiles_.size()) return E_INVALIDARG;
  // The caller receives a reference of its own to release.
  return tiles_[index]->QueryInterface(ICredentialProviderCredential::kIid, reinterpret_cast<void**>(credential));
}

}  // namespace torven::platform::password_provider
