// The logon modules' entries in the Application event log: nine entries,
// each switched by its bit of LogGinaSetting, written under the module's
// event source with the module's own texts (strings 501..509). Failures of
// the event log are not passed on: the caller's work goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_log.h"

namespace torven {

class MHubEventLog {
 public:
  explicit MHubEventLog(std::u16string source) : source_(std::move(source)) {}
  virtual ~MHubEventLog() = default;

  // Entry 1..9 with the detail appended to its text; true when written.
  bool Report(int entry, const std::u16string* detail = nullptr) const;

  // Error for entry 8 and any number outside 1..9, warning for 2, 4, 6, 9,
  // information for 1, 3, 5, 7.
  static platform::EventType GetEventType(int entry);

 private:
  std::u16string source_;
};

}  // namespace torven
