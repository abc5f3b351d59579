// Stored records as the framework's credentials: the user database's
// records read whole, a record's template loaded into a credential, and a
// population of credentials for an identification. The local
// authentication store and the administration's manager both match
// captured fingers against stored ones through these.
#pragma once

#include <cstdint>
#include <vector>

#include "common/userdb/trv_db_record.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/hresult.h"
#include "platform/result.h"

namespace torven::localauth {

inline constexpr platform::Win32Error kErrorNoSuchUser = 1317;

// Win32 numbers converted, HRESULTs the store passed on kept.
inline com::HRESULT HresultOf(std::uint32_t code) {
  return (code & 0x80000000u) != 0 ? static_cast<com::HRESULT>(code) : com::HRESULT_FROM_WIN32(code);
}

// Every record from one read of the database; none (no file included)
// gives kErrorNoSuchUser.
platform::Win32Error LoadAllRecords(std::vector<TrvDbRecord>& records);

// The record's template bytes through a memory stream into `credential`
// (Deserialize).
com::HRESULT LoadCredentialFromRecord(modalhub::IMHubCredential* credential, const TrvDbRecord& record);

// One ModalHub.Credential per record into `population`. Identification maps
// a matched template back to its record by the ID inside it; a template
// naming another record could pass as another account, so only templates
// whose ID is their record's number take part.
com::HRESULT BuildCredentialCollection(const std::vector<TrvDbRecord>& records,
                                       modalhub::IMHubDispatchCollection* population);

// The match level (BioAPI FMR) asked of the adapter for a record: by its
// security level 1..5 when its 1:1 flag is set, else that of level 3.
com::LONG MatchLevelOf(const TrvDbRecord& record);

}  // namespace torven::localauth
