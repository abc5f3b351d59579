// Trace helpers of NtvCap64: the entry and exit lines of each callback and
// handler, and the names of device power states.
#pragma once

#include "platform/driver_framework.h"

namespace torven::drivers::ntvcap64 {

// Traces "-->name\n" (a power callback: "-->name - coming from <state>\n" or
// "-->name - moving to <state>\n") now, and "<--name\n" when it goes.
class TraceScope {
 public:
  explicit TraceScope(const char* name);
  TraceScope(const char* name, const char* direction, platform::wdf::DevicePowerState state);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  const char* name_;
};

const char* PowerStateName(platform::wdf::DevicePowerState state);

// "TRUE" or "FALSE", as the driver's trace lines show flags.
inline const char* TraceFlag(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace torven::drivers::ntvcap64
