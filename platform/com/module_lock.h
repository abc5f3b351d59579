// The lock count of the module that includes this header: objects, class
// factories held by LockServer, and connection points count towards it, and
// DllCanUnloadNow answers from it.
//
// The count is an inline variable: every module is built with hidden
// visibility, so each module (each server, the platform library, a test
// program) gets its own copy, which is what "the module's count" means.
#pragma once

#include <atomic>

#include "platform/com/hresult.h"

namespace torven::com {

inline std::atomic<long> this_module_lock_count{0};

inline void LockModule() { this_module_lock_count.fetch_add(1, std::memory_order_relaxed); }
inline void UnlockModule() { this_module_lock_count.fetch_sub(1, std::memory_order_acq_rel); }

// What DllCanUnloadNow answers: S_OK once nothing holds the module, else S_FALSE.
inline HRESULT ModuleCanUnloadNow() {
  return this_module_lock_count.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}

}  // namespace torven::com
