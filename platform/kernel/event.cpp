/*
 * Builds events from a signal word and a reset mode, kept on the heap for an unnamed event and in
 * a mapped object file for a named one. Create chooses the storage together with the matching
 * Sharing value, which Set and Wait then pass to the same futex functions. The reset mode is read
 * from the shared state at each wait, so every handle to one event behaves alike.
 */
#include "platform/event.h"

#include <new>

#include "platform/kernel/named_object_file.h"
#include "platform/kernel/sharing.h"
#include "platform/kernel/signal_word.h"

namespace torven::platform {
namespace kernel {

// An event's state; for a named event it lives in the mapped file.
struct EventState {
  std::uint32_t signal;      // signal word
  std::uint32_t auto_reset;  // fixed at creation; nonzero for auto-reset
};

}  // namespace kernel

namespace {

using kernel::EventState;
using kernel::Sharing;

EventState InitialState(EventReset reset, bool initially_set) {
  return EventState{initially_set ? 1u : 0u, reset == EventReset::kAuto ? 1u : 0u};
}

}  // namespace

// The initial state is written only for a new object. Opening a named event that exists ignores
// `reset` and `initially_set`: asking for kAuto on a manual-reset event yields a handle that waits
// as manual-reset.
Result<std::unique_ptr<Event>> Event::Create(EventReset reset, bool initially_set, std::string_view name) {
  try {
    if (name.empty()) {
      auto state = std::make_shared<EventState>(InitialState(reset, initially_set));
      return std::unique_ptr<Event>(new Event(std::move(state), Sharing::kThisProcess, false));
    }
    Result<kernel::OpenedObjectFile> opened =
        kernel::NamedObjectFile::Open("event", name, sizeof(EventState), [&](std::span<std::byte> bytes) {
          // Placement new builds the state directly in the mapped bytes, which Open sized to
          // sizeof(EventState).
          new (bytes.data()) EventState(InitialState(reset, initially_set));
          return Status();
        });
    if (!opened) return Result<std::unique_ptr<Event>>::Error(opened.error());
    auto* state = reinterpret_cast<EventState*>(opened->file->Bytes().data());
    // The handle shares ownership of the mapped file and points at the state in it.
    return std::unique_ptr<Event>(
        new Event(std::shared_ptr<EventState>(opened->file, state), Sharing::kAllProcesses, opened->existed));
  } catch (const std::bad_alloc&) {
    return Result<std::unique_ptr<Event>>::Error(kErrorNotEnoughMemory);
  }
}

Event::Event(std::shared_ptr<EventState> state, Sharing sharing, bool opened_existing)
    : state_(std::move(state)), sharing_(sharing), opened_existing_(opened_existing) {}

Event::~Event() = default;

void Event::Set() { kernel::RaiseSignal(state_->signal, sharing_); }

// Needs no wake and so no sharing_: clearing the word can never let a waiter through.
void Event::Reset() { kernel::ClearSignal(state_->signal); }

WaitResult Event::Wait(std::uint32_t timeout_ms) {
  const kernel::Take take = state_->auto_reset != 0 ? kernel::Take::kClear : kernel::Take::kLeaveSet;
  return kernel::WaitForSignal(state_->signal, take, sharing_, timeout_ms);
}

}  // namespace torven::platform
