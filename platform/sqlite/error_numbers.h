// SQLite result codes as the Win32 numbers a service reports.
//
// Busy, out of memory and denied access read the same in every service. The
// others are reported in each service's own numbers, because its callers tell
// them apart by those (the registry's 1009 for an unreadable database, the
// event log's 1500 for a damaged file): each service names them here.
#pragma once

#include "platform/result.h"

namespace torven::platform::sqlite {

struct ErrorNumbers {
  // Not one of the service's databases: our SQL is fixed, so even a plain SQL
  // error means tables that are not ours.
  Win32Error damaged;
  Win32Error cannot_open;
  Win32Error disk_full;
  Win32Error io_failed;  // a read or write of the file failed
  Win32Error too_big;    // a string or blob over SQLite's limit
};

// The number for a SQLite result code (extended codes read as their primary
// code); kSuccess for SQLITE_OK.
Win32Error ErrorFromSqlite(int code, const ErrorNumbers& numbers);

}  // namespace torven::platform::sqlite
