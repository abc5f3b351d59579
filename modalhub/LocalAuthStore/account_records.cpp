/*
 * Looks up an account's records in the user database and adjusts the answer for a caller whose
 * array has no room.
 */
#include "modalhub/LocalAuthStore/account_records.h"

#include <string>

namespace torven::localauth {

platform::Win32Error FindAccountRecords(const TrvDbFile& file, std::u16string_view account,
                                        std::u16string_view domain, std::span<TrvDbRecord> records,
                                        std::uint16_t* found) {
  // Copied because FindRecords takes NUL-terminated pointers, which a string_view does not
  // promise.
  const std::u16string account_text(account);
  const std::u16string domain_text(domain);
  const platform::Win32Error error = file.FindRecords(account_text.c_str(), domain_text.c_str(), records, found);
  if (records.empty() && error == kErrorNoSuchUser) return platform::kErrorInvalidParameter;
  return error;
}

}  // namespace torven::localauth
