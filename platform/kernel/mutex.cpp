// Mutex ownership is counted per thread, here, rather than by the lock: each
// thread keeps a list of the locks it owns with their recursion counts. The
// list also keeps each owned lock's memory alive while owned (even after
// every handle is closed), and when the thread ends it abandons whatever it
// still owns, so the next waiter gets in and is told.
#include "platform/mutex.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/kernel/named_object_file.h"
#include "platform/kernel/robust_lock.h"

namespace torven::platform {
namespace {

using kernel::RobustLock;
using kernel::Sharing;

// Windows refuses to count a mutex's recursion past this.
constexpr std::uint32_t kMaxRecursion = 0x7FFFFFFF;

class OwnedLocks {
 public:
  ~OwnedLocks() {
    if (!Inherited()) {
      for (Owned& owned : owned_) owned.lock->Abandon();
    }
  }

  // The recursion count of `lock` if the thread owns it, else null.
  std::uint32_t* CountOf(const RobustLock* lock) {
    ForgetInherited();
    const auto found = std::ranges::find(owned_, lock, [](const Owned& owned) { return owned.lock.get(); });
    return found == owned_.end() ? nullptr : &found->count;
  }

  // Makes room for one more, so that Add cannot fail once a lock is taken.
  bool Reserve() {
    try {
      owned_.reserve(owned_.size() + 1);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  void Add(std::shared_ptr<RobustLock> lock) noexcept { owned_.push_back({std::move(lock), 1}); }

  void Remove(const RobustLock* lock) {
    std::erase_if(owned_, [lock](const Owned& owned) { return owned.lock.get() == lock; });
  }

 private:
  struct Owned {
    std::shared_ptr<RobustLock> lock;
    std::uint32_t count;
  };

  // A forked child starts with a copy of its parent thread's list; those
  // locks belong to the parent's thread, not to the child.
  bool Inherited() const { return process_ != getpid(); }
  void ForgetInherited() {
    if (!Inherited()) return;
    owned_.clear();
    process_ = getpid();
  }

  std::vector<Owned> owned_;
  pid_t process_ = getpid();
};

thread_local OwnedLocks this_thread_owns;

Result<std::shared_ptr<RobustLock>> MakePrivateLock() {
  auto lock = std::make_unique<RobustLock>();
  if (Status ready = lock->Init(Sharing::kThisProcess); !ready) {
    return Result<std::shared_ptr<RobustLock>>::Error(ready.error());
  }
  return std::shared_ptr<RobustLock>(lock.release(), [](RobustLock* unowned) {
    unowned->Destroy();
    delete unowned;
  });
}

Result<kernel::OpenedObjectFile> OpenNamedLock(std::string_view name) {
  return kernel::NamedObjectFile::Open("mutex", name, sizeof(RobustLock), [](std::span<std::byte> bytes) {
    return (new (bytes.data()) RobustLock)->Init(Sharing::kAllProcesses);
  });
}

}  // namespace

Result<std::unique_ptr<Mutex>> Mutex::Create(std::string_view name) {
  try {
    if (name.empty()) {
      Result<std::shared_ptr<RobustLock>> lock = MakePrivateLock();
      if (!lock) return Result<std::unique_ptr<Mutex>>::Error(lock.error());
      return std::unique_ptr<Mutex>(new Mutex(std::move(*lock), false));
    }
    Result<kernel::OpenedObjectFile> opened = OpenNamedLock(name);
    if (!opened) return Result<std::unique_ptr<Mutex>>::Error(opened.error());
    auto* lock = reinterpret_cast<RobustLock*>(opened->file->Bytes().data());
    // The handle shares ownership of the mapped file and points at the lock in it.
    return std::unique_ptr<Mutex>(
        new Mutex(std::shared_ptr<RobustLock>(opened->file, lock), opened->existed));
  } catch (const std::bad_alloc&) {
    return Result<std::unique_ptr<Mutex>>::Error(kErrorNotEnoughMemory);
  }
}

Mutex::Mutex(std::shared_ptr<RobustLock> lock, bool opened_existing)
    : lock_(std::move(lock)), opened_existing_(opened_existing) {}

Mutex::~Mutex() = default;

WaitResult Mutex::Wait(std::uint32_t timeout_ms) {
  OwnedLocks& owned = this_thread_owns;
  if (std::uint32_t* count = owned.CountOf(lock_.get())) {
    if (*count == kMaxRecursion) return WaitResult::kFailed;
    ++*count;
    return WaitResult::kSignalled;
  }
  if (!owned.Reserve()) return WaitResult::kFailed;
  const WaitResult result = lock_->Lock(timeout_ms);
  if (result == WaitResult::kSignalled || result == WaitResult::kAbandoned) owned.Add(lock_);
  return result;
}

Status Mutex::Release() {
  OwnedLocks& owned = this_thread_owns;
  std::uint32_t* count = owned.CountOf(lock_.get());
  if (count == nullptr) return kErrorNotOwner;
  if (--*count == 0) {
    lock_->Unlock();
    owned.Remove(lock_.get());
  }
  return kSuccess;
}

}  // namespace torven::platform
