/*
 * Writes the entry line of a callback when a TraceScope is built and the exit line when it is
 * destroyed, whichever way the callback returns.
 */
#include "drivers/ntvcap64/driver_traces.h"

#include "platform/driver_trace.h"

namespace torven::drivers::ntvcap64 {

using platform::wdf::DevicePowerState;
using platform::wdf::Trace;

TraceScope::TraceScope(const char* name) : name_(name) { Trace("-->%s\n", name); }

TraceScope::TraceScope(const char* name, const char* direction, DevicePowerState state) : name_(name) {
  Trace("-->%s - %s %s\n", name, direction, PowerStateName(state));
}

// Only the pointer was kept, so the name has to outlive the scope; string literals do.
TraceScope::~TraceScope() { Trace("<--%s\n", name_); }

const char* PowerStateName(DevicePowerState state) {
  switch (state) {
    case DevicePowerState::kInvalid: return "WdfPowerDeviceInvalid";
    case DevicePowerState::kD0: return "WdfPowerDeviceD0";
    case DevicePowerState::kD1: return "WdfPowerDeviceD1";
    case DevicePowerState::kD2: return "WdfPowerDeviceD2";
    case DevicePowerState::kD3: return "WdfPowerDeviceD3";
    case DevicePowerState::kD3Final: return "WdfPowerDeviceD3Final";
    case DevicePowerState::kPrepareForHibernation: return "WdfPowerDevicePrepareForHibernation";
    case DevicePowerState::kMaximum: return "PowerDeviceMaximum";
  }
  // Reached by a value outside the enumerators, so the trace line still gets a printable text.
  return "UnKnown Device Power State";
}

}  // namespace torven::drivers::ntvcap64
