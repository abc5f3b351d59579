// Event delivery: the application handlers registered with each provider,
// the framework event handler providers call, and the threads that deliver
// removal and fault events.
//
// Insert events (and the other synchronous types) are handled at once on the
// provider's thread; removal and fault events each get a delivery thread.
// Handlers are called newest registration first, from a snapshot of the list
// taken under the record's handler lock: no framework lock is held while an
// application's handler runs, so a handler may call back into the framework,
// even unload the provider it is told about.
//
// An unload waits until deliveries to the provider running on other threads
// are over (the application may free a handler's context once its unload
// returns); a delivery thread that unloads from inside its own handler does
// not wait for itself. BioAPI_Terminate and the library's unload wait for
// every delivery thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bioframework/nvbioapi/framework_records.h"
#include "platform/thread.h"

namespace torven::bioframework {

// Registers one more use of (callback, context) with the provider; 0, or 0x102.
BioAPI_RETURN AddAppEventHandler(CLoadedBsp& record, BioAPI_EventHandler callback, void* context);

// Drops one use of the pair; 0x203 when it is not registered. `now_empty`
// tells whether any pair remains.
BioAPI_RETURN RemoveAppEventHandler(CLoadedBsp& record, BioAPI_EventHandler callback, void* context,
                                    bool& now_empty);

bool HasAppEventHandlers(CLoadedBsp& record);

// Waits until no other thread is calling the provider's handlers (returns at
// once on a thread that is itself delivering an event).
void WaitForDeliveries(CLoadedBsp& record);

// Ends event delivery to a provider that is going away: forgets its
// handlers, so no later event reaches them, and waits for the deliveries
// already under way (as WaitForDeliveries). Then forgets its inserted units.
void EndEventDelivery(CLoadedBsp& record);

// Calls the handlers of the provider with that UUID; 0x109 when it is not loaded.
BioAPI_RETURN NotifyAppEventHandlers(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                     const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type);

// The framework event handler given to every provider's BioSPI_BSPLoad.
BioAPI_RETURN FrameworkEventHandler(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                    const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type);

struct EventDeliveryTask;

// The running delivery threads, kept until they end.
class DeliveryThreads {
 public:
  DeliveryThreads() = default;
  DeliveryThreads(const DeliveryThreads&) = delete;
  DeliveryThreads& operator=(const DeliveryThreads&) = delete;
  // Waits for every delivery thread.
  ~DeliveryThreads();

  // Runs the task on a new thread, which owns it. 0x101 when no thread can
  // be started (the task is freed), 0x102 when memory runs out.
  BioAPI_RETURN Start(std::unique_ptr<EventDeliveryTask> task);

  // Waits for every delivery thread but the calling one.
  void WaitAll();

 private:
  struct Entry {
    std::uint64_t id;
    std::unique_ptr<platform::Thread> thread;
  };
  std::mutex mutex_;
  std::vector<Entry> threads_;
  std::uint64_t next_id_ = 1;
};

}  // namespace torven::bioframework
