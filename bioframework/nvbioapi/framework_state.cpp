/*
 * Counts Init calls under one mutex and lets exactly one Terminate start the shutdown. That caller
 * works without the mutex and must call EndShutdown, or later Inits wait forever.
 */
#include "bioframework/nvbioapi/framework_state.h"

namespace torven::bioframework {

BioAPI_RETURN FrameworkLife::Init(BioAPI_VERSION version, ModuleTable& modules) {
  if (version != BioAPI_VERSION_2_0) return BioAPIERR_INCOMPATIBLE_VERSION;
  std::unique_lock guard(mutex_);
  shutdown_over_.wait(guard, [&] { return !shutting_down_; });
  // Only the first use opens the module table; nested Inits just raise the count.
  if (count_ == 0) modules.Open();
  ++count_;
  return BioAPI_OK;
}

BioAPI_RETURN FrameworkLife::CheckInitialized() {
  std::lock_guard guard(mutex_);
  return count_ > 0 ? BioAPI_OK : BioAPIERR_FRAMEWORK_NOT_INITIALIZED;
}

BioAPI_RETURN FrameworkLife::BeginTerminate(bool& shut_down) {
  std::lock_guard guard(mutex_);
  shut_down = false;
  if (count_ == 0) return BioAPIERR_FRAMEWORK_NOT_INITIALIZED;
  // Going from 1 to 0 sets the flag under the same lock, so no Init can slip in between.
  if (--count_ == 0) {
    shutting_down_ = true;
    shut_down = true;
  }
  return BioAPI_OK;
}

void FrameworkLife::EndShutdown() {
  {
    std::lock_guard guard(mutex_);
    shutting_down_ = false;
  }
  shutdown_over_.notify_all();
}

FrameworkState& Framework() {
  static FrameworkState state;
  return state;
}

}  // namespace torven::bioframework
