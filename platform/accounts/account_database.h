// Inside the accounts service: the accounts database under the machine root.
//
//   accounts(domain, name, upn, salt, hash, iterations, flags)
//   tokens(id, domain, name, pid)      logon tokens not yet closed
//   counters(name, value)              "logon_attempts"
//
// Texts are stored as UTF-8 and compared without regard to ASCII case, as
// Windows compares account and domain names.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::accounts {

// The file of this machine's accounts database, made private (0600 in a
// 0700 folder) when it is created.
std::string AccountDatabasePath();

// This thread's connection to the database at `path`.
Result<std::shared_ptr<sqlite::Database>> ConnectAccountDatabase(const std::string& path);

}  // namespace torven::platform::accounts
