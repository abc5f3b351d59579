// LockHold: one hold of a CSemRWLock, released when it goes out of scope
// (on the thread that took it, as the lock requires).
#pragma once

#include <utility>

#include "bioframework/framework_platform/sem_rw_lock.h"

namespace torven::bioframework {

enum class LockMode { kRead, kWrite };

class LockHold {
 public:
  LockHold() = default;
  LockHold(LockHold&& other) noexcept
      : lock_(std::exchange(other.lock_, nullptr)), mode_(other.mode_) {}
  LockHold& operator=(LockHold&& other) noexcept {
    if (this != &other) {
      Release();
      lock_ = std::exchange(other.lock_, nullptr);
      mode_ = other.mode_;
    }
    return *this;
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  ~LockHold() { Release(); }

  // Takes `lock` in `mode` (waiting without time-out); 0, or the lock's code.
  [[nodiscard]] BioAPI_RETURN Take(CSemRWLock& lock, LockMode mode) {
    Release();
    const BioAPI_RETURN result = mode == LockMode::kRead ? lock.ReadLock() : lock.WriteLock();
    if (result == BioAPI_OK) {
      lock_ = &lock;
      mode_ = mode;
    }
    return result;
  }

  void Release() {
    if (lock_ == nullptr) return;
    // An unlock can only fail for a hold this object does not have.
    (void)(mode_ == LockMode::kRead ? lock_->ReadUnlock() : lock_->WriteUnlock());
    lock_ = nullptr;
  }

 private:
  CSemRWLock* lock_ = nullptr;
  LockMode mode_ = LockMode::kRead;
};

}  // namespace torven::bioframework
