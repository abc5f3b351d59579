// Waiting on kernel objects: one result type and one base class, so that a
// single "wait on a handle" serves mutexes, events and threads alike.
//
// Time-outs run on the injectable clock (platform/clock.h). Under a real
// clock they are real deadlines; while a FakeClock is installed, a finite
// wait ends only once fake time has passed its deadline, however long that
// takes in real time. An infinite wait never times out.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace torven::platform {

// How a wait ended. The values are the WAIT_* numbers callers pass on.
enum class WaitResult : std::uint32_t {
  kSignalled = 0,        // the object was signalled (a mutex: now owned)
  kAbandoned = 0x80,     // a mutex whose owner ended without releasing it: now owned
  kTimeout = 0x102,      // the time-out passed first
  kFailed = 0xFFFFFFFF,  // the wait could not be made
};

// A time-out that never passes.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// Anything a thread can wait for. Plain-C wrappers hold a Waitable* as their
// handle; the object is owned by whoever created it (a unique_ptr).
class TORVEN_PLATFORM_API Waitable {
 public:
  virtual ~Waitable();
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // Waits up to `timeout_ms` (0: look only; kInfinite: no limit) for the
  // object to be signalled; see WaitResult.
  virtual WaitResult Wait(std::uint32_t timeout_ms) = 0;

 protected:
  Waitable() = default;
};

}  // namespace torven::platform
