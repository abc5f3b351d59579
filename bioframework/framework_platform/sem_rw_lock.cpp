#include "bioframework/framework_platform/sem_rw_lock.h"

namespace torven::bioframework {

bool CSemRWLock::OthersRead(std::thread::id self) const {
  const std::size_t own = read_holds_.count(self);
  return read_holds_.size() > own;
}

BioAPI_RETURN CSemRWLock::ReadLock() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(state_mutex_);
  if (auto held = read_holds_.find(self); held != read_holds_.end()) {
    ++held->second;  // re-entry never waits, or a waiting writer would deadlock us
    return BioAPI_OK;
  }
  changed_.wait(guard, [&] { return writer_ == std::thread::id{} || writer_ == self; });
  read_holds_[self] = 1;
  return BioAPI_OK;
}

BioAPI_RETURN CSemRWLock::ReadUnlock() {
  const auto self = std::this_thread::get_id();
  std::lock_guard guard(state_mutex_);
  const auto held = read_holds_.find(self);
  if (held == read_holds_.end()) return BioAPIERR_INTERNAL_ERROR;
  if (--held->second == 0) {
    read_holds_.erase(held);
    changed_.notify_all();
  }
  return BioAPI_OK;
}

BioAPI_RETURN CSemRWLock::WriteLock() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(state_mutex_);
  if (writer_ == self) return BioAPI_OK;
  const bool upgrading = read_holds_.count(self) != 0;
  if (upgrading) {
    if (pending_upgrade_ != std::thread::id{}) return BioAPIERR_INTERNAL_ERROR;
    pending_upgrade_ = self;
  }
  changed_.wait(guard, [&] { return writer_ == std::thread::id{} && !OthersRead(self); });
  if (upgrading) pending_upgrade_ = std::thread::id{};
  writer_ = self;
  return BioAPI_OK;
}

BioAPI_RETURN CSemRWLock::WriteUnlock() {
  std::lock_guard guard(state_mutex_);
  if (writer_ != std::this_thread::get_id()) return BioAPIERR_INTERNAL_ERROR;
  writer_ = std::thread::id{};
  changed_.notify_all();
  return BioAPI_OK;
}

BioAPI_RETURN ReadLock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->ReadLock(); }
BioAPI_RETURN ReadUnlock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->ReadUnlock(); }
BioAPI_RETURN WriteLock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->WriteLock(); }
BioAPI_RETURN WriteUnlock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->WriteUnlock(); }

}  // namespace torven::bioframework
