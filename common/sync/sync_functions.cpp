/*
 * Each function turns a platform object's result or exception into a plain return value. Events
 * and mutexes travel as a base-class handle that is cast back to its real type on use, while
 * critical sections live inside the caller's record and are reached through one shared helper. A
 * section must be initialised before it is entered, and a handle must not be used after it is
 * closed.
 */
#include "common/sync/sync_functions.h"

#include <memory>
#include <string_view>

#include "platform/event.h"
#include "platform/mutex.h"

namespace torven::sync {
namespace {

// A string_view can't be built from a null pointer, so null becomes an empty view.
std::string_view NameOrNone(const char* name) { return name == nullptr ? std::string_view{} : name; }

template <class Object>
Object* As(SyncHandle handle) {
  // The cast gives null for a null handle and for one of another type, so setting a mutex as an
  // event answers false.
  return dynamic_cast<Object*>(handle);
}

// Runs `step` on an initialised section; a failure inside gives false.
template <class Step>
bool WithSection(SyncCriticalSection* section, Step step) {
  // An empty optional marks a section not yet initialised or already deleted; both end here.
  if (section == nullptr || !section->section) return false;
  try {
    return step(*section->section);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool SyncCreateEvent(SyncHandle* handle, const char* name, bool initially_set) {
  if (handle == nullptr) return false;
  auto event = platform::Event::Create(platform::EventReset::kManual, initially_set, NameOrNone(name));
  if (!event) return false;
  *handle = event.value().release();
  return true;
}

bool SyncSetEvent(SyncHandle handle) {
  auto* event = As<platform::Event>(handle);
  if (event == nullptr) return false;
  event->Set();
  return true;
}

bool SyncResetEvent(SyncHandle handle) {
  auto* event = As<platform::Event>(handle);
  if (event == nullptr) return false;
  event->Reset();
  return true;
}

std::uint32_t SyncWait(SyncHandle handle, std::uint32_t timeout_ms) {
  if (handle == nullptr) return static_cast<std::uint32_t>(platform::WaitResult::kFailed);
  return static_cast<std::uint32_t>(handle->Wait(timeout_ms));
}

bool SyncCreateMutex(SyncHandle* handle, const char* name) {
  if (handle == nullptr) return false;
  auto mutex = platform::Mutex::Create(NameOrNone(name));
  if (!mutex) return false;
  *handle = mutex.value().release();
  return true;
}

bool SyncLockMutex(SyncHandle handle, std::uint32_t timeout_ms) {
  auto* mutex = As<platform::Mutex>(handle);
  if (mutex == nullptr) return false;
  const platform::WaitResult result = mutex->Wait(timeout_ms);
  // An abandoned mutex now belongs to this caller, so it counts as locked and has to be unlocked
  // too.
  return result == platform::WaitResult::kSignalled || result == platform::WaitResult::kAbandoned;
}

bool SyncUnlockMutex(SyncHandle handle) {
  auto* mutex = As<platform::Mutex>(handle);
  return mutex != nullptr && mutex->Release().ok();
}

bool SyncCloseHandle(SyncHandle handle) {
  if (handle == nullptr) return false;
  // Only the object goes; the caller's pointer keeps its old value and must be cleared there, as
  // RWLockDestroy does.
  delete handle;
  return true;
}

bool SyncInitCriticalSection(SyncCriticalSection* section) {
  if (section == nullptr) return false;
  try {
    // Calling this on a live section destroys that one and builds a new one in its place.
    section->section.emplace();
    return true;
  } catch (...) {
    return false;
  }
}

bool SyncDeleteCriticalSection(SyncCriticalSection* section) {
  return WithSection(section, [section](platform::CriticalSection&) {
    // This destroys the object the lambda's parameter refers to, so the step works through the
    // captured record and leaves the parameter alone.
    section->section.reset();
    return true;
  });
}

bool SyncEnterCriticalSection(SyncCriticalSection* section) {
  return WithSection(section, [](platform::CriticalSection& entered) {
    entered.Enter();
    return true;
  });
}

bool SyncLeaveCriticalSection(SyncCriticalSection* section) {
  return WithSection(section, [](platform::CriticalSection& entered) {
    entered.Leave();
    return true;
  });
}

}  // namespace torven::sync
