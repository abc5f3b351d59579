// Events: a flag threads wait for. A manual-reset event stays signalled until
// Reset and releases every waiter; an auto-reset event releases exactly one
// waiter per Set and clears itself as it does. A named event is shared by
// every process that uses the same machine root, and lives while any handle
// to it is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/wait.h"

namespace torven::platform {

namespace kernel {
struct EventState;
enum class Sharing;
}  // namespace kernel

enum class EventReset { kManual, kAuto };

class TORVEN_PLATFORM_API Event final : public Waitable {
 public:
  // Creates an event, or opens the one named `name` if any process has it
  // open (see OpenedExisting); an opened event keeps its own reset kind and
  // state, and `reset` and `initially_set` are ignored. An empty name makes
  // a private, unnamed event. Fails with 87 for a name too long to store.
  // The caller owns the handle.
  static Result<std::unique_ptr<Event>> Create(EventReset reset, bool initially_set,
                                               std::string_view name = {});

  ~Event() override;

  // True when Create found the named event already open somewhere.
  bool OpenedExisting() const { return opened_existing_; }

  void Set();
  void Reset();

  // kSignalled once the event is set (consuming the Set of an auto-reset
  // event), kTimeout otherwise.
  WaitResult Wait(std::uint32_t timeout_ms) override;

 private:
  Event(std::shared_ptr<kernel::EventState> state, kernel::Sharing sharing, bool opened_existing);

  std::shared_ptr<kernel::EventState> state_;
  kernel::Sharing sharing_;
  bool opened_existing_;
};

}  // namespace torven::platform
