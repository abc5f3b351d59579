// Critical sections: a lock private to the process, recursive per thread
// (the owner may enter again and must leave as often). Cheaper than a Mutex
// and never abandoned: a thread must leave what it entered.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/export.h"

namespace torven::platform {

class TORVEN_PLATFORM_API CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Blocks until the calling thread owns the section.
  void Enter();

  // Enters if no other thread owns the section; false otherwise.
  bool TryEnter();

  // Leaves one level. Only the owner may leave (checked by assert).
  void Leave();

 private:
  std::mutex mutex_;
  std::atomic<std::uint32_t> owner_{0};  // CurrentThreadId() of the owner, 0 when free
  std::uint32_t depth_ = 0;              // guarded by mutex_
};

}  // namespace torven::platform
