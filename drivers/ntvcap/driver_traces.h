// Trace output of NtvCap: lines go to the platform's driver trace when their
// level is within the "DebugInfo" level of the service key (0 traces
// nothing); the PnP state's transitions and the pilot-LED operations are
// traced by name.
#pragma once

#include <cstdint>

#include "drivers/ntvcap/device_extension.h"

namespace torven::drivers::ntvcap {

inline constexpr std::uint32_t kTraceError = 1;
inline constexpr std::uint32_t kTraceWarning = 2;
inline constexpr std::uint32_t kTraceState = 3;
inline constexpr std::uint32_t kTraceCalls = 4;

// The level in force (read when a device is added).
void SetTraceLevel(std::uint32_t level);

void DbgTrace(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Traces "-->name\n" now and "<--name\n" when it goes.
class TraceScope {
 public:
  explicit TraceScope(const char* name);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  const char* name_;
};

const char* PnpStateName(PnpState state);
const char* LedOperationName(LedOperation operation);
const char* DevicePowerStateName(wdm::DevicePowerState state);

// Moves the device to `next` and traces "PnP state: <from> -> <to>\n".
// Call with the state lock held.
void SetPnpState(DEVICE_EXTENSION& ext, PnpState next);

}  // namespace torven::drivers::ntvcap
