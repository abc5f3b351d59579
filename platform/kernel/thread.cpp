#include "platform/thread.h"

#include <unistd.h>

#include <new>
#include <system_error>
#include <thread>

#include "platform/kernel/sharing.h"
#include "platform/kernel/signal_word.h"

namespace torven::platform {
namespace kernel {

// Shared by the handle and the running thread; freed by whichever lets go last.
struct ThreadState {
  Thread::Body body;
  std::uint32_t exit_code = 0;  // written before `ended` is raised
  std::uint32_t ended = 0;      // signal word
};

}  // namespace kernel

namespace {

using kernel::Sharing;
using kernel::ThreadState;

// Raises the end of its thread. It is the thread's first thread-local object,
// so it is destroyed last: after the thread-local objects of everything the
// body ran, which abandon the mutexes it still owns.
class EndNotice {
 public:
  EndNotice() = default;
  EndNotice(const EndNotice&) = delete;
  EndNotice& operator=(const EndNotice&) = delete;
  ~EndNotice() {
    if (state_) kernel::RaiseSignal(state_->ended, Sharing::kThisProcess);
  }

  void Attach(std::shared_ptr<ThreadState> state) { state_ = std::move(state); }

 private:
  std::shared_ptr<ThreadState> state_;
};

void RunThread(std::shared_ptr<ThreadState> state) {
  thread_local EndNotice end_notice;
  end_notice.Attach(state);
  state->exit_code = state->body();
  state->body = nullptr;  // the body's captures go now, on this thread
}

}  // namespace

Result<std::unique_ptr<Thread>> Thread::Start(Body body) {
  if (!body) return Result<std::unique_ptr<Thread>>::Error(kErrorInvalidParameter);
  try {
    auto state = std::make_shared<ThreadState>();
    state->body = std::move(body);
    auto handle = std::unique_ptr<Thread>(new Thread(state));
    std::thread(RunThread, std::move(state)).detach();
    return handle;
  } catch (const std::bad_alloc&) {
    return Result<std::unique_ptr<Thread>>::Error(kErrorNotEnoughMemory);
  } catch (const std::system_error&) {
    return Result<std::unique_ptr<Thread>>::Error(kErrorNotEnoughMemory);
  }
}

Thread::Thread(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}

Thread::~Thread() = default;

bool Thread::HasEnded() const { return kernel::IsSignalRaised(state_->ended); }

std::optional<std::uint32_t> Thread::ExitCode() const {
  if (!HasEnded()) return std::nullopt;
  return state_->exit_code;
}

WaitResult Thread::Wait(std::uint32_t timeout_ms) {
  return kernel::WaitForSignal(state_->ended, kernel::Take::kLeaveSet, Sharing::kThisProcess, timeout_ms);
}

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(gettid()); }

}  // namespace torven::platform
