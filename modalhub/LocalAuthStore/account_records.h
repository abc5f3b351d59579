// Finding an account's records in the user database, and the store's codes
// as HRESULTs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/userdb/trv_db_file.h"
#include "platform/com/hresult.h"

namespace torven::localauth {

inline constexpr platform::Win32Error kErrorNoSuchUser = 1317;

// Win32 numbers converted, HRESULTs the store passed on kept.
inline com::HRESULT HresultOf(std::uint32_t code) {
  return (code & 0x80000000u) != 0 ? static_cast<com::HRESULT>(code) : com::HRESULT_FROM_WIN32(code);
}

// FindRecords into `records`, sized by the count of items. An array of no
// records has no storage to find into: 87 for a database that holds only
// its header, the store's answer (24) when there is none.
platform::Win32Error FindAccountRecords(const TrvDbFile& file, std::u16string_view account,
                                        std::u16string_view domain, std::span<TrvDbRecord> records,
                                        std::uint16_t* found);

}  // namespace torven::localauth
