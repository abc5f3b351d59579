// Synchronisation wrappers of the service provider and the remote sensor
// relay: plain functions over the platform's kernel objects that answer true
// or false, and accept null handles without failing hard (a null handle or
// record gives false without touching anything).
//
// A handle is a platform object the caller owns through these functions:
// made by SyncCreateEvent / SyncCreateMutex, freed by SyncCloseHandle.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/critical_section.h"
#include "platform/wait.h"

namespace torven::sync {

using SyncHandle = platform::Waitable*;

// A critical section the caller places in its own record; made by
// SyncInitCriticalSection and ended by SyncDeleteCriticalSection.
struct SyncCriticalSection {
  std::optional<platform::CriticalSection> section;
};

// A manual-reset event with an optional name (null: private to the process).
bool SyncCreateEvent(SyncHandle* handle, const char* name, bool initially_set);
bool SyncSetEvent(SyncHandle handle);
bool SyncResetEvent(SyncHandle handle);
// The wait result as its WAIT_* number: 0 signalled, 0x80 abandoned, 0x102
// time-out, 0xFFFFFFFF failed (a null handle included).
std::uint32_t SyncWait(SyncHandle handle, std::uint32_t timeout_ms);

// Creates (or opens, when the name exists) a mutex not owned by the caller.
bool SyncCreateMutex(SyncHandle* handle, const char* name);
// True when the mutex was acquired, or abandoned by its previous owner.
bool SyncLockMutex(SyncHandle handle, std::uint32_t timeout_ms);
bool SyncUnlockMutex(SyncHandle handle);

// Frees a handle made by SyncCreateEvent or SyncCreateMutex.
bool SyncCloseHandle(SyncHandle handle);

// Critical sections are recursive per thread.
bool SyncInitCriticalSection(SyncCriticalSection* section);
bool SyncDeleteCriticalSection(SyncCriticalSection* section);
bool SyncEnterCriticalSection(SyncCriticalSection* section);
bool SyncLeaveCriticalSection(SyncCriticalSection* section);

}  // namespace torven::sync
