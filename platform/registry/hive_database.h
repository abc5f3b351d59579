// The registry's databases: one SQLite file per hive under the machine root,
// with the keys and values tables, reached through the shared SQLite layer.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/result.h"
#include "platform/sqlite/connection_cache.h"
#include "platform/sqlite/database.h"
#include "platform/sqlite/statement.h"
#include "platform/sqlite/transaction.h"

namespace torven::platform::registry {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Transaction;

// The database file of a hive under the current machine root (its folder is
// created when missing).
std::string HiveDatabasePath(Hive hive);

// This thread's connection to the hive database at `path` (see
// sqlite::Connect); errors in the registry's numbers (1009 unreadable,
// 1016 cannot be read or written).
Result<std::shared_ptr<Database>> ConnectHive(const std::string& path);

}  // namespace torven::platform::registry
