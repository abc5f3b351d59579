// The event log's maximum size, kept as the system keeps its logs by default
// ("overwrite events as needed"): a report that takes the log past it makes
// the oldest events go, in the report's own transaction, so a reader sees
// either the old log or the new one, never half of a change. Record numbers
// come from AUTOINCREMENT and are never handed out twice, so they keep
// growing however many of the oldest rows are gone. Internal to the event log.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "platform/sqlite/database.h"

namespace torven::platform::eventlog {

// Inside a write transaction that has just stored event `newest`: deletes
// the oldest events with their strings until the log fits its maximum. The
// newest event always stays, even one larger than the maximum on its own.
// True when events were deleted.
Result<bool> KeepWithinMaximum(sqlite::Database& db, std::int64_t newest);

// After the commit of a report that made room: gives the file back its free
// pages when they outgrow the maximum (an event log from before there was
// one, or one that a huge event had filled), so the file keeps within about
// twice the maximum. A failure leaves the log as it was: nobody is told.
void ShrinkWhenMostlyFree(sqlite::Database& db);

}  // namespace torven::platform::eventlog
