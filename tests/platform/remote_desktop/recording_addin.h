// The recording add-in (RecordingAddIn.dll): a virtual-channel add-in that
// writes down every event its client host raises, on which thread, and
// echoes each message it receives on its channel "TVREC" with two writes:
// the first one's completion event holds the writer thread until the test
// lets it go, so the second is still pending when the session ends.
//
// The record lives in the add-in's one instance; a test that loads the
// same file reaches it through the export RecordingAddIn_Control.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace torven::testing {

class RecordingAddInControl {
 public:
  void Reset() {
    std::lock_guard guard(mutex_);
    events_.clear();
    held_ = false;
    released_ = false;
  }
  std::vector<std::string> Events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  // Waits (real time, bounded) until the first echo's completion holds the
  // writer thread.
  bool WaitUntilHeld() {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return held_; });
  }
  void Release() {
    std::lock_guard guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // ---- Used by the add-in ----
  void Note(std::string event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
  }
  void HoldWriter() {
    std::unique_lock guard(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return released_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace torven::testing

extern "C" typedef torven::testing::RecordingAddInControl* (*RecordingAddIn_Control_t)();
