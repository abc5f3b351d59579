// Each thread's open connections, one per database file.
//
// Opening a database costs a file open, the WAL switch and the schema check,
// so a thread keeps its connections (the last few used) and reuses them.
// Nothing read is kept between calls: every transaction sees what other
// processes committed. A cached connection is dropped when the file it was
// opened on is no longer the file at its path (a test's machine root went
// away), and abandoned, never closed, in a forked child: SQLite forbids using
// a connection across fork, and closing it there could disturb the parent's
// locks.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::sqlite {

// This thread's connection to the database at `path`, opened with `profile`
// on first use. The connection stays with the calling thread: never hand it
// to another. Every call for one path gives the same profile.
Result<std::shared_ptr<Database>> Connect(const std::string& path, const Profile& profile);

}  // namespace torven::platform::sqlite
