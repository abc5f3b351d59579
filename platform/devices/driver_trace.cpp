// The process's trace logger: one sink, lines handed over one at a time.
#include "platform/driver_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace torven::platform::wdf {
namespace {

// Printf-style lines and provider events meet in Deliver, which calls the installed sink with the
// logger's mutex held. Lines therefore reach the sink one at a time, and once SetTraceSink
// returns, the sink it hands back is no longer running. The mutex is not recursive, so a sink must
// not trace or swap sinks itself.
struct Logger {
  std::mutex mutex;
  TraceSink sink;
};

Logger& TheLogger() {
  static Logger logger;
  return logger;
}

void Deliver(std::string_view line) {
  Logger& logger = TheLogger();
  std::lock_guard lock(logger.mutex);
  if (logger.sink) logger.sink(line);
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
  Logger& logger = TheLogger();
  std::lock_guard lock(logger.mutex);
  return std::exchange(logger.sink, std::move(sink));
}

void Trace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TraceV(format, arguments);
  va_end(arguments);
}

void TraceV(const char* format, va_list arguments) {
  char line[512];
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  if (length < 0) return;
  // vsnprintf returns the length the whole text needs, so a 600-character line is delivered as its
  // first 511.
  Deliver(std::string_view(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1)));
}

bool TraceProvider::Enabled() const {
  Logger& logger = TheLogger();
  std::lock_guard lock(logger.mutex);
  return static_cast<bool>(logger.sink);
}

void TraceProvider::WriteEvent(std::string_view text) const {
  std::string line = GuidText(id_);
  line += ' ';
  line += text;
  line += '\n';
  Deliver(line);
}

}  // namespace torven::platform::wdf
