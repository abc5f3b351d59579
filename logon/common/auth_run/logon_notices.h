// What both logon modules do, apart from an authentication run, that
// reaches the logs: the emergency-key check with its event-log and
// security-log entries, and the notice that carries a Windows password
// change to the modality provider's store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logon/common/auth_run/auth_run.h"

namespace torven::logon {

// VerifyEmergencyKey with entry 5 and security-log entry 104 for the right
// key, entry 6 and 105 for a wrong one (86), entry 6 with the error's text
// for any other result. `error_text` is the text of any result but 86.
// Returns the check's result.
std::uint32_t CheckEmergencyKeyAndLog(MHubBase& base, const MHubEventLog& log, std::u16string_view key,
                                      std::u16string& error_text);

// Tells the modality provider `create` makes; entry 7 on success, else
// entry 8 (with the failing call's text). 0, E_FAIL for a store that
// refused, or the failing call's code.
com::HRESULT NotifyPasswordChange(const MHubEventLog& log, const ModalityProviderCreator& create,
                                  std::u16string_view domain, std::u16string_view user,
                                  std::u16string_view old_password, std::u16string_view new_password);

}  // namespace torven::logon
