// The event log's SQLite file, <machine root>/eventlog/events.db, with its
// tables, reached through the shared SQLite layer. Internal to the event log.
#pragma once

#include <memory>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::eventlog {

// This thread's connection to the event database, created with its tables
// when missing (see sqlite::Connect). Errors in the event log's numbers:
// 1500 for a file that is not ours, 1460 when another process holds it too long.
Result<std::shared_ptr<sqlite::Database>> ConnectEventDatabase();

}  // namespace torven::platform::eventlog
