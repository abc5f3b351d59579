// Mutexes: owned by one thread at a time and recursive (the owner may wait
// again and must release as often). A mutex with a name is shared by every
// process that uses the same machine root; one without is private to the
// process. When the owning thread ends, or its process dies, without
// releasing, the next waiter acquires the mutex and learns so from
// WaitResult::kAbandoned.
//
// Like the objects it stands in for, a named mutex lives while any handle to
// it is open, in any process: the first Create after the last handle closed
// makes a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/wait.h"

namespace torven::platform {

namespace kernel {
class RobustLock;
}

class TORVEN_PLATFORM_API Mutex final : public Waitable {
 public:
  // Creates a mutex, or opens the one named `name` if any process has it
  // open (see OpenedExisting). An empty name makes a private, unnamed mutex.
  // Fails with 87 for a name too long to store. The caller owns the handle;
  // closing it does not release the mutex.
  static Result<std::unique_ptr<Mutex>> Create(std::string_view name = {});

  ~Mutex() override;

  // True when Create found the named mutex already open somewhere.
  bool OpenedExisting() const { return opened_existing_; }

  // Acquires the mutex for the calling thread (recursively if it owns it
  // already). kSignalled or kAbandoned mean it is now owned.
  WaitResult Wait(std::uint32_t timeout_ms) override;

  // Gives up one level of ownership; kErrorNotOwner (288) when the calling
  // thread does not own the mutex.
  [[nodiscard]] Status Release();

 private:
  Mutex(std::shared_ptr<kernel::RobustLock> lock, bool opened_existing);

  std::shared_ptr<kernel::RobustLock> lock_;
  bool opened_existing_;
};

}  // namespace torven::platform
