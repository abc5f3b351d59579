// Finding an account's records in the user database.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/userdb/trv_db_file.h"
#include "modalhub/LocalAuthStore/stored_credentials.h"

namespace torven::localauth {

// FindRecords into `records`, sized by the count of items. An array of no
// records has no storage to find into: 87 for a database that holds only
// its header, the store's answer (24) when there is none.
platform::Win32Error FindAccountRecords(const TrvDbFile& file, std::u16string_view account,
                                        std::u16string_view domain, std::span<TrvDbRecord> records,
                                        std::uint16_t* found);

}  // namespace torven::localauth
