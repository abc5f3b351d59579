// The library's debug print: one formatted line to the debugger output
// (our stand-in: the process's trace logger, which drops it when nothing
// listens).
#include <cstdarg>

#include "platform/driver_trace.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"

namespace torven::veinprovider {

void SensorDebugPrint(const char* format, ...) {
  if (format == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  platform::wdf::TraceV(format, arguments);
  va_end(arguments);
}

}  // namespace torven::veinprovider
