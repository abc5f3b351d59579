/*
 * Keeps one entry per reading thread and the id of the writing thread, all guarded by a mutex that
 * is held only while this state is examined or changed. Threads that must wait sleep on one
 * condition variable and test their own condition again after each wake-up. Unlocking has to
 * happen on the thread that locked.
 */
#include "bioframework/framework_platform/sem_rw_lock.h"

namespace torven::bioframework {

CSemRWLock::ReadHold* CSemRWLock::FindHold(std::thread::id thread) {
  for (auto& hold : read_holds_) {
    if (hold.thread == thread) return &hold;
  }
  return nullptr;
}

bool CSemRWLock::OthersRead(std::thread::id self) {
  // Entries are threads, not nested locks: with two entries, one of them ours, 2 > 1 reports
  // another reader.
  return read_holds_.size() > (FindHold(self) != nullptr ? 1u : 0u);
}

BioAPI_RETURN CSemRWLock::ReadLock() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(state_mutex_);
  if (ReadHold* held = FindHold(self)) {
    ++held->count;  // re-entry never waits, or a waiting writer would deadlock us
    return BioAPI_OK;
  }
  // The second test lets the writer read under its own lock instead of waiting for itself.
  changed_.wait(guard, [&] { return writer_ == std::thread::id{} || writer_ == self; });
  read_holds_.push_back({self, 1});
  return BioAPI_OK;
}

BioAPI_RETURN CSemRWLock::ReadUnlock() {
  const auto self = std::this_thread::get_id();
  std::lock_guard guard(state_mutex_);
  ReadHold* held = FindHold(self);
  if (held == nullptr) return BioAPIERR_INTERNAL_ERROR;
  // Only the end of a thread's last nested read removes its entry and can free a waiting writer.
  // The last entry fills the gap, as order does not matter, and pointers from FindHold are stale
  // after this.
  if (--held->count == 0) {
    *held = read_holds_.back();
    read_holds_.pop_back();
    changed_.notify_all();
  }
  return BioAPI_OK;
}

BioAPI_RETURN CSemRWLock::WriteLock() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(state_mutex_);
  if (writer_ == self) return BioAPI_OK;
  const bool upgrading = FindHold(self) != nullptr;
  if (upgrading) {
    // The refused thread still has its read hold and must give it up before the first upgrader can
    // go on.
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
  // Read holds are untouched, so a thread that upgraded is a plain reader again and still owes its
  // ReadUnlock.
  writer_ = std::thread::id{};
  // Readers and writers wait on the same variable with different conditions, so all are woken.
  changed_.notify_all();
  return BioAPI_OK;
}

BioAPI_RETURN ReadLock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->ReadLock(); }
BioAPI_RETURN ReadUnlock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->ReadUnlock(); }
BioAPI_RETURN WriteLock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->WriteLock(); }
BioAPI_RETURN WriteUnlock(CSemRWLock* lock) { return lock == nullptr ? BioAPIERR_INVALID_POINTER : lock->WriteUnlock(); }

}  // namespace torven::bioframework
