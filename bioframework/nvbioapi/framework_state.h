// The framework's process-wide state and its life cycle.
//
// BioAPI_Init counts uses; the last BioAPI_Terminate shuts the framework
// down: it closes the module list to new loads, detaches and unloads every
// provider and waits for the event delivery threads. While it does, other
// calls see "not initialised" (0x11B) at once, and a new BioAPI_Init waits
// until the shutdown is over. (No lock is held across the shutdown itself,
// so providers and event handlers that call back into the framework during
// it get answers instead of waiting forever.)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "bioframework/nvbioapi/event_delivery.h"
#include "bioframework/nvbioapi/handle_generator.h"
#include "bioframework/nvbioapi/module_table.h"

namespace torven::bioframework {

class FrameworkLife {
 public:
  // 0x10A for a version other than 2.0.
  BioAPI_RETURN Init(BioAPI_VERSION version, ModuleTable& modules);
  // 0x11B unless an Init is in force.
  BioAPI_RETURN CheckInitialized();
  // Ends one use; `shut_down` tells the caller to shut down, and to call
  // EndShutdown afterwards. 0x11B when no Init is in force.
  BioAPI_RETURN BeginTerminate(bool& shut_down);
  void EndShutdown();

 private:
  std::mutex mutex_;
  std::condition_variable shutdown_over_;
  std::uint32_t count_ = 0;
  bool shutting_down_ = false;
};

struct FrameworkState {
  FrameworkLife life;
  ModuleTable modules;
  HandleRandom handle_random;
  // Last, so that it is destroyed first: when the library goes, it waits for
  // the delivery threads while everything they use still exists.
  DeliveryThreads delivery_threads;
};

// The one state of the process (of this library).
FrameworkState& Framework();

}  // namespace torven::bioframework
