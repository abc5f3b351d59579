// Threads: a function started at once on a new thread, with a handle to wait
// for its end and read its exit code. The handle may be dropped while the
// thread runs; the thread runs on and frees its own resources when it ends.
//
// A thread counts as ended once its function has returned and its
// thread-local objects are gone, so mutexes it still owned are already
// abandoned when a wait on its handle returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/wait.h"

namespace torven::platform {

namespace kernel {
struct ThreadState;
}

class TORVEN_PLATFORM_API Thread final : public Waitable {
 public:
  // The thread's work; its return value is the exit code. It must not throw.
  using Body = std::function<std::uint32_t()>;

  // Starts `body` on a new thread. Fails with 87 for an empty body and with
  // kErrorNotEnoughMemory (8) when no thread can be made. The caller owns
  // the handle; dropping it does not stop the thread.
  static Result<std::unique_ptr<Thread>> Start(Body body);

  ~Thread() override;

  bool HasEnded() const;

  // The body's return value once the thread has ended; nullopt before.
  std::optional<std::uint32_t> ExitCode() const;

  // kSignalled once the thread has ended.
  WaitResult Wait(std::uint32_t timeout_ms) override;

 private:
  explicit Thread(std::shared_ptr<kernel::ThreadState> state);

  std::shared_ptr<kernel::ThreadState> state_;
};

// The calling thread's id: nonzero, fixed for the thread's life, and unique
// among the machine's running threads.
TORVEN_PLATFORM_API std::uint32_t CurrentThreadId();

}  // namespace torven::platform
