#include "platform/critical_section.h"

#include <cassert>

#include "platform/thread.h"

namespace torven::platform {

// Only the owner ever stores its own id in owner_, so a thread that reads its
// id there owns the section; any other value means it does not.

void CriticalSection::Enter() {
  const std::uint32_t me = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) != me) {
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
  }
  ++depth_;
}

bool CriticalSection::TryEnter() {
  const std::uint32_t me = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) != me) {
    if (!mutex_.try_lock()) return false;
    owner_.store(me, std::memory_order_relaxed);
  }
  ++depth_;
  return true;
}

void CriticalSection::Leave() {
  assert(owner_.load(std::memory_order_relaxed) == CurrentThreadId() && "Leave by a thread that does not own it");
  if (--depth_ == 0) {
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }
}

}  // namespace torven::platform
