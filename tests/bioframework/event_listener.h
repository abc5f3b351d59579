// An application's event handler for the framework tests: each listener is
// the context of one registration and writes what it hears into one log,
// so tests can check who heard what, in which order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "bioapi/bioapi_types.h"

namespace torven::testing {

struct HeardEvent {
  const void* listener;
  BioAPI_UNIT_ID unit;
  BioAPI_EVENT type;
  bool had_schema;
  std::vector<std::uint8_t> property;  // the schema's UnitProperty bytes
};

class EventLog {
 public:
  void Add(HeardEvent event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();  // under the lock: a waiter may end the log as soon as it has it
  }
  std::vector<HeardEvent> Events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  // Waits (real time, bounded) until `count` events were heard.
  bool WaitFor(std::size_t count) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HeardEvent> events_;
};

struct Listener {
  explicit Listener(EventLog* event_log) : log(event_log) {}

  EventLog* log;
  // Runs inside the handler before the event is logged, when set.
  std::function<void(BioAPI_EVENT)> on_event;

  static BioAPI_RETURN Handler(const BioAPI_UUID*, BioAPI_UNIT_ID unit, void* context, const BioAPI_UNIT_SCHEMA* schema,
                               BioAPI_EVENT type) {
    auto* self = static_cast<Listener*>(context);
    HeardEvent event{self, unit, type, schema != nullptr, {}};
    if (schema != nullptr && schema->UnitProperty.Data != nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(schema->UnitProperty.Data);
      event.property.assign(bytes, bytes + schema->UnitProperty.Length);
    }
    EventLog* log = self->log;
    if (self->on_event) self->on_event(type);
    log->Add(std::move(event));  // last: a test may end the listener once it sees the event
    return 0x1234;  // ignored by the framework
  }
};

}  // namespace torven::testing
