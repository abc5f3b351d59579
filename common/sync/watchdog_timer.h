// WatchdogTimer: a time-out watch that callers poll. Start runs a watcher
// thread that waits on the stop event for the time-out and then ends; the
// watch has expired once that thread has ended (the time-out passed, or the
// watch was stopped). Time runs on the injectable clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/event.h"
#include "platform/thread.h"

namespace torven::sync {

class WatchdogTimer {
 public:
  // Makes the stop event (not set); null when it cannot be made.
  static std::unique_ptr<WatchdogTimer> Create();
  // Stops a running watch first; the stop event is closed with the timer.
  ~WatchdogTimer();
  WatchdogTimer(const WatchdogTimer&) = delete;
  WatchdogTimer& operator=(const WatchdogTimer&) = delete;

  // Starts watching for `timeout_ms` (-1: no limit). A watch still running
  // is stopped first. True when the watcher thread started.
  bool Start(std::int32_t timeout_ms);
  // True once the watcher thread has ended (time-out passed, or stopped);
  // false while it runs and before the first start.
  bool Expired() const;
  // Sets the stop event and waits for the watcher to end.
  void Stop();

 private:
  explicit WatchdogTimer(std::unique_ptr<platform::Event> stop) : stop_(std::move(stop)) {}

  std::unique_ptr<platform::Event> stop_;
  std::unique_ptr<platform::Thread> watcher_;
  bool stopped_ = false;
  bool no_limit_ = false;
  std::uint64_t end_ms_ = 0;  // on the injectable clock
};

}  // namespace torven::sync
