// Trace output of drivers: our stand-in for the kernel debugger's print and
// for event-tracing providers. Trace lines go to one logger for the process
// (a sink that a test or a tool installs); without one they are dropped, as
// a release build's trace routine is empty. An event-tracing provider is
// registered while its object lives and is enabled while a sink listens;
// its events reach the same sink, tagged with the provider's GUID.
#pragma once

#include <cstdarg>
#include <functional>
#include <string_view>

#include "platform/export.h"
#include "platform/guid.h"

namespace torven::platform::wdf {

// Receives one trace line (its text as the driver wrote it, newline
// included). Called under the logger's lock: it must not trace itself.
using TraceSink = std::function<void(std::string_view line)>;

// Installs `sink` (empty: none); returns the sink it replaces.
TORVEN_PLATFORM_API TraceSink SetTraceSink(TraceSink sink);

// Formats a trace line printf-style (at most 511 characters are kept) and
// hands it to the sink.
TORVEN_PLATFORM_API void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments of a caller's own printf-style function (a
// driver's or library's trace routine); `arguments` stays the caller's to
// va_end.
TORVEN_PLATFORM_API void TraceV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

class TORVEN_PLATFORM_API TraceProvider final {
 public:
  explicit TraceProvider(const Guid& id) : id_(id) {}
  TraceProvider(const TraceProvider&) = delete;
  TraceProvider& operator=(const TraceProvider&) = delete;

  const Guid& Id() const { return id_; }
  // True while a sink listens.
  bool Enabled() const;
  // Writes one event: the sink gets "{guid} <text>\n".
  void WriteEvent(std::string_view text) const;

 private:
  const Guid id_;
};

}  // namespace torven::platform::wdf
