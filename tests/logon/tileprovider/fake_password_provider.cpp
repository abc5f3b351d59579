/*
 * Plays the wrapped Windows password provider from memory. Make creates the provider and fills its
 * tile list, and GetCredentialCount and GetCredentialAt then hand out those same tiles, so what a
 * wrapper does to a tile shows up in the object the test holds. A tile keeps its state in public
 * members: the texts typed, the event sink, a count of submissions and the results reported. No
 * logon is packed here, so a test sees that a call arrived and not what a real provider would have
 * built.
 */
#include "tests/logon/tileprovider/fake_password_provider.h"

#include "platform/com/task_memory.h"

namespace torven::testing {

using com::HRESULT;

HRESULT FakePasswordTile::Advise(com::ICredentialProviderCredentialEvents* sink) {
  events = com::ComPtr<com::ICredentialProviderCredentialEvents>(sink);
  return com::S_OK;
}

HRESULT FakePasswordTile::UnAdvise() {
  events.Reset();
  return com::S_OK;
}

HRESULT FakePasswordTile::SetSelected(com::BOOL* auto_logon) {
  *auto_logon = 0;
  return com::S_OK;
}

HRESULT FakePasswordTile::GetStringValue(com::DWORD field, com::LPWSTR* value) {
  // An id such as 101 goes out as the pointer value 101 itself, so nothing is allocated and the
  // caller must not read or free it as text.
  if (field == 2 && name_resource_id != 0) {
    *value = reinterpret_cast<com::LPWSTR>(name_resource_id);
    return com::S_OK;
  }
  // The caller frees this task-memory copy. A field never set reads as an empty text, because the
  // map lookup inserts it; no field number is refused.
  return com::SHStrDupW(fields[field].c_str(), value);
}

HRESULT FakePasswordTile::SetStringValue(com::DWORD field, com::LPCWSTR value) {
  fields[field] = value;
  return com::S_OK;
}

HRESULT FakePasswordTile::GetSerialization(com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                           com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*, com::LPWSTR*,
                                           com::CREDENTIAL_PROVIDER_STATUS_ICON*) {
  // Only the count and the response change. The serialization stays as the caller passed it, even
  // though the answer says a credential is finished.
  ++serializations;
  *response = com::CPGSR_RETURN_CREDENTIAL_FINISHED;
  return com::S_OK;
}

HRESULT FakePasswordTile::ReportResult(com::LONG status, com::LONG, com::LPWSTR*,
                                       com::CREDENTIAL_PROVIDER_STATUS_ICON*) {
  results.push_back(status);
  return com::S_OK;
}

com::ComPtr<com::ICredentialProvider> FakePasswordProvider::Make(std::vector<std::u16string> names,
                                                                 FakePasswordProvider** self) {
  com::ComPtr<com::ICredentialProvider> made;
  if (com::FAILED(com::ComObject<FakePasswordProvider>::Create(&made))) return {};
  auto* provider = static_cast<FakePasswordProvider*>(made.get());
  for (const std::u16string& name : names) {
    com::ComPtr<com::ICredentialProviderCredential> tile;
    if (com::FAILED(com::ComObject<FakePasswordTile>::Create(&tile))) return {};
    // Detach and Attach pass the tile's one reference from the interface pointer to the typed
    // pointer without changing the count.
    auto* fake = static_cast<FakePasswordTile*>(tile.Detach());
    fake->fields[2] = name;
    provider->tiles.push_back(com::ComPtr<FakePasswordTile>::Attach(fake));
  }
  // The pointer is borrowed: it stays valid only while someone holds the returned provider, and it
  // is left unwritten when creation fails.
  if (self != nullptr) *self = provider;
  return made;
}

HRESULT FakePasswordProvider::SetUsageScenario(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO given, com::DWORD) {
  scenario = given;
  return com::S_OK;
}

HRESULT FakePasswordProvider::GetFieldDescriptorCount(com::DWORD* count) {
  *count = 5;
  return com::S_OK;
}

HRESULT FakePasswordProvider::GetFieldDescriptorAt(com::DWORD, com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR**) {
  return com::E_NOTIMPL;
}

HRESULT FakePasswordProvider::GetCredentialCount(com::DWORD* count, com::DWORD* default_index,
                                                 com::BOOL* auto_logon) {
  *count = static_cast<com::DWORD>(tiles.size());
  *default_index = com::CREDENTIAL_PROVIDER_NO_DEFAULT;
  *auto_logon = 0;
  return com::S_OK;
}

HRESULT FakePasswordProvider::GetCredentialAt(com::DWORD index, com::ICredentialProviderCredential** out) {
  if (index >= tiles.size()) return com::E_INVALIDARG;
  // QueryInterface gives the caller a reference of its own, to be released apart from the one in
  // the list.
  return tiles[index]->QueryInterface(com::ICredentialProviderCredential::kIid, reinterpret_cast<void**>(out));
}

}  // namespace torven::testing
