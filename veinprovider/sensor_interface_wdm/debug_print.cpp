// The library's debug print: one formatted line to the debugger output
// (our stand-in: the process's trace logger, which drops it when nothing
// listens).
#include <cstdarg>
#include <cstdio>

#include "platform/driver_trace.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"

namespace torven::veinprovider {

void SensorDebugPrint(const char* format, ...) {
  if (format == nullptr) return;
  char line[513];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  platform::wdf::Trace("%s", line);
}

}  // namespace torven::veinprovider
