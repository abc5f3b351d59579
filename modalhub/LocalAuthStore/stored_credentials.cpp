/*
 * Turns database records into credentials that captured fingers can be matched against. The
 * collection builder takes records already read, creates a credential for each from one shared
 * class factory, fills it through the single-record loader and adds it only if its ID agrees with
 * the record. The match level is worked out from the record alone and needs no credential.
 */
#include "modalhub/LocalAuthStore/stored_credentials.h"

#include <iterator>

#include "common/stream/memory_stream.h"
#include "common/userdb/trv_db_file.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/guid_text.h"

namespace torven::localauth {

using com::FAILED;
using com::HRESULT;
using com::SUCCEEDED;

platform::Win32Error LoadAllRecords(std::vector<TrvDbRecord>& records) {
  const platform::Win32Error error = TrvDbFile().ReadRecords(records);
  if (error != platform::kSuccess) return error;
  return records.empty() ? kErrorNoSuchUser : platform::kSuccess;
}

HRESULT LoadCredentialFromRecord(modalhub::IMHubCredential* credential, const TrvDbRecord& record) {
  com::ComPtr<com::IStream> stream;
  HRESULT hr = MHub::MemoryStream::Create(stream.Receive());
  if (FAILED(hr)) return hr;
  hr = stream->Write(record.templateBlob.data(), static_cast<com::ULONG>(record.templateBlob.size()), nullptr);
  if (FAILED(hr)) return hr;
  // Writing left the position at the end; without the rewind Deserialize would start behind the
  // template.
  hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  return credential->Deserialize(stream.get());
}

// The credentials' class is looked up once for the whole population.
HRESULT BuildCredentialCollection(const std::vector<TrvDbRecord>& records,
                                  modalhub::IMHubDispatchCollection* population) {
  com::CLSID clsid{};
  HRESULT hr = com::CLSIDFromProgID(u"ModalHub.Credential", &clsid);
  com::ComPtr<com::IClassFactory> factory;
  if (SUCCEEDED(hr)) {
    hr = com::CoGetClassObject(clsid, com::CLSCTX_ALL, nullptr, com::IClassFactory::kIid, factory.ReceiveVoid());
  }
  if (FAILED(hr)) return hr;
  for (const TrvDbRecord& record : records) {
    com::ComPtr<modalhub::IMHubCredential> credential;
    hr = factory->CreateInstance(nullptr, modalhub::IMHubCredential::kIid, credential.ReceiveVoid());
    if (SUCCEEDED(hr)) hr = LoadCredentialFromRecord(credential.get(), record);
    com::LONGLONG id = -1;
    if (SUCCEEDED(hr)) hr = credential->get_ID(&id);
    // A failure ends the build at once; credentials added before it stay in the collection.
    if (FAILED(hr)) return hr;
    // A mismatch drops just this record: a template with ID 7 in record 9 is skipped and the build
    // goes on.
    if (id != record.recordId) continue;
    hr = population->AddItem(credential.get());
    if (FAILED(hr)) return hr;
  }
  return com::S_OK;
}

com::LONG MatchLevelOf(const TrvDbRecord& record) {
  constexpr com::LONG kLevels[] = {2072, 208597, 20864, 2072, 457, 447};
  // With the flag clear, or a level of 6 and up, the first entry serves, which equals that of
  // level 3; level 2 with the flag set gives 20864.
  if (record.verifyEnabled == 0 || record.securityLevel >= std::size(kLevels)) return kLevels[0];
  return kLevels[record.securityLevel];
}

}  // namespace torven::localauth
