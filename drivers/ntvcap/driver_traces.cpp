/*
 * Filters trace lines by one level and turns states and operations into names for them. The level
 * is a single atomic for the whole driver, not one per device, so a change made through
 * SetTraceLevel applies to later DbgTrace calls on other threads too. TraceScope and SetPnpState
 * both write through DbgTrace and so obey the same filter.
 */
#include "drivers/ntvcap/driver_traces.h"

#include <atomic>
#include <cstdarg>

#include "platform/driver_trace.h"

namespace torven::drivers::ntvcap {
namespace {

std::atomic<std::uint32_t> trace_level{kDefaultDebugLevel};

}  // namespace

void SetTraceLevel(std::uint32_t level) { trace_level.store(level); }

void DbgTrace(std::uint32_t level, const char* format, ...) {
  // Lower numbers matter more: with level 2, errors (1) and warnings (2) pass, while state changes
  // (3) and calls (4) are dropped before formatting.
  if (level > trace_level.load()) return;
  va_list arguments;
  va_start(arguments, format);
  platform::wdf::TraceV(format, arguments);
  va_end(arguments);
}

// Only the pointer is kept, so the name must outlive the scope, as a string literal does.
TraceScope::TraceScope(const char* name) : name_(name) { DbgTrace(kTraceCalls, "-->%s\n", name); }
TraceScope::~TraceScope() { DbgTrace(kTraceCalls, "<--%s\n", name_); }

const char* PnpStateName(PnpState state) {
  switch (state) {
    case PnpState::kAdded: return "Added";
    case PnpState::kStarted: return "Started";
    case PnpState::kStopPending: return "StopPending";
    case PnpState::kStopped: return "Stopped";
    case PnpState::kRemovePending: return "RemovePending";
    case PnpState::kSurpriseRemoved: return "SurpriseRemoved";
    case PnpState::kRemoved: return "Removed";
  }
  return "Unknown";
}

const char* LedOperationName(LedOperation operation) {
  switch (operation) {
    case LedOperation::kNone: return "None";
    case LedOperation::kGreenOn: return "GreenOn";
    case LedOperation::kGreenOff: return "GreenOff";
  }
  return "Unknown";
}

const char* DevicePowerStateName(wdm::DevicePowerState state) {
  switch (state) {
    case wdm::DevicePowerState::kUnspecified: return "PowerDeviceUnspecified";
    case wdm::DevicePowerState::kD0: return "PowerDeviceD0";
    case wdm::DevicePowerState::kD1: return "PowerDeviceD1";
    case wdm::DevicePowerState::kD2: return "PowerDeviceD2";
    case wdm::DevicePowerState::kD3: return "PowerDeviceD3";
  }
  return "Unknown";
}

void SetPnpState(DEVICE_EXTENSION& ext, PnpState next) {
  if (ext.pnp_state == next) return;
  // The line is written first, while pnp_state still holds the state being left.
  DbgTrace(kTraceState, "PnP state: %s -> %s\n", PnpStateName(ext.pnp_state), PnpStateName(next));
  ext.pnp_state = next;
}

}  // namespace torven::drivers::ntvcap
