#include "common/sync/watchdog_timer.h"

#include "platform/clock.h"
#include "platform/wait.h"

namespace torven::sync {

std::unique_ptr<WatchdogTimer> WatchdogTimer::Create() {
  auto stop = platform::Event::Create(platform::EventReset::kManual, false);
  if (!stop) return nullptr;
  return std::unique_ptr<WatchdogTimer>(new WatchdogTimer(std::move(stop.value())));
}

WatchdogTimer::~WatchdogTimer() { Stop(); }

bool WatchdogTimer::Start(std::int32_t timeout_ms) {
  Stop();
  stopped_ = false;
  stop_->Reset();
  // The time-out counts from now, not from whenever the watcher thread gets to run.
  no_limit_ = timeout_ms < 0;
  const bool no_limit = no_limit_;
  const std::uint64_t end_ms = platform::clock::MonotonicMs() + static_cast<std::uint64_t>(no_limit ? 0 : timeout_ms);
  platform::Event* stop = stop_.get();
  auto watcher = platform::Thread::Start([stop, no_limit, end_ms]() -> std::uint32_t {
    const std::uint64_t now = platform::clock::MonotonicMs();
    (void)stop->Wait(no_limit ? platform::kInfinite : static_cast<std::uint32_t>(end_ms > now ? end_ms - now : 0));
    return 0;
  });
  if (!watcher) return false;
  end_ms_ = end_ms;
  watcher_ = std::move(watcher.value());
  return true;
}

bool WatchdogTimer::Expired() const {
  if (stopped_) return true;
  if (watcher_ == nullptr) return false;
  // The watcher ends at the time-out; reading the clock too makes the answer
  // exact at that moment instead of whenever the watcher thread gets to run.
  return watcher_->HasEnded() || (!no_limit_ && platform::clock::MonotonicMs() >= end_ms_);
}

void WatchdogTimer::Stop() {
  if (watcher_ == nullptr) return;
  stop_->Set();
  (void)watcher_->Wait(platform::kInfinite);
  watcher_.reset();
  stopped_ = true;
}

}  // namespace torven::sync
