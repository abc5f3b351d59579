/*
 * Turns a SQLite result code into a Win32 number, fixed for some outcomes and taken from the
 * caller's ErrorNumbers for others.
 */
#include "platform/sqlite/error_numbers.h"

#include <sqlite3.h>

namespace torven::platform::sqlite {

Win32Error ErrorFromSqlite(int code, const ErrorNumbers& numbers) {
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5,
  // SQLITE_BUSY, hence kErrorTimeout.
  switch (code & 0xFF) {
    case SQLITE_OK:
      return kSuccess;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorTimeout;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_CANTOPEN:
      return numbers.cannot_open;
    case SQLITE_FULL:
      return numbers.disk_full;
    case SQLITE_IOERR:
    case SQLITE_PROTOCOL:
      return numbers.io_failed;
    case SQLITE_TOOBIG:
      return numbers.too_big;
    case SQLITE_ERROR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_FORMAT:
      return numbers.damaged;
    // SQLITE_ROW and SQLITE_DONE would land here too; Statement::Step handles both before it asks
    // for an error.
    default:
      return kErrorInternal;
  }
}

}  // namespace torven::platform::sqlite
