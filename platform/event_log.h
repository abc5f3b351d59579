// The event log: our stand-in for the Windows event log.
//
// Each report is one row in a SQLite database under the machine root
// (eventlog/events.db, WAL mode), written in one transaction, so every process
// of the machine sees it at once and a crash never leaves half an event. Rows
// keep the Windows event model (source, type, category, id, FILETIME, user,
// inserted strings, raw data); inserted strings are stored as UTF-8 and
// converted at this API. Everything read back is checked against the same
// bounds as what is written, so a damaged file gives an error, not a crash.
//
// The log keeps to a maximum size the way the system's logs do by default:
// once a report would take it past the maximum, the oldest events are
// overwritten (deleted, oldest first, in the report's own transaction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/security.h"

namespace torven::platform {

// Event types with the numbers Windows gives them: callers store and compare them.
enum class EventType : std::uint16_t {
  kError = 1,
  kWarning = 2,
  kInformation = 4,
  kAuditSuccess = 8,
  kAuditFailure = 16,
};

// ERROR_EVENTLOG_FILE_CORRUPT: the database is not one of ours, or holds rows
// outside the bounds below.
inline constexpr Win32Error kErrorEventLogFileCorrupt = 1500;

// The log's maximum size in bytes of the database in use: the system's own
// default for its Application log, 20 MiB, which holds tens of thousands of
// logon events and still takes the largest event the bounds below allow
// (about 16.1 MiB). The system keeps the size as a setting of each log; nothing
// here reads event-log settings, so the default is the size.
inline constexpr std::uint64_t kDefaultEventLogMaxBytes = 20ULL << 20;

// Bounds on one event, in UTF-8 bytes where text is measured.
inline constexpr std::size_t kMaxEventNameBytes = 256;  // source and user
inline constexpr std::size_t kMaxEventStrings = 256;
inline constexpr std::size_t kMaxEventStringBytes = 64 * 1024;  // each inserted string
inline constexpr std::size_t kMaxEventDataBytes = 64 * 1024;

// What an event says about itself, apart from its inserted strings and data.
struct EventHeader {
  std::string source;  // UTF-8, not empty
  EventType type = EventType::kInformation;
  std::uint16_t category = 0;
  std::uint32_t event_id = 0;
  std::string user;  // UTF-8, may be empty
};

// One stored event, as read back.
struct EventRecord : EventHeader {
  std::uint64_t record_number = 0;   // machine-wide, grows with every report
  std::uint64_t time = 0;            // FILETIME when it was reported
  std::vector<std::string> strings;  // inserted strings, UTF-8
  std::vector<std::uint8_t> data;    // raw data, may be empty
};

// Writes one event stamped with clock::FileTimeNow(). The inserted strings are
// UTF-16, as most callers hold them. Nothing is kept of the arguments.
// Errors: 87 for an empty or too long source or user, an unknown type, an
// unpaired surrogate, or more strings or data than the bounds allow; 1500 when
// the database is damaged; 1460 when another process holds it too long.
[[nodiscard]] TORVEN_PLATFORM_API Status ReportEvent(const EventHeader& header,
                                                     std::span<const std::u16string> strings = {},
                                                     std::span<const std::uint8_t> data = {});

// As above, for callers holding 8-bit inserted strings, which must be UTF-8.
[[nodiscard]] TORVEN_PLATFORM_API Status ReportEvent(const EventHeader& header, std::span<const std::string> strings,
                                                     std::span<const std::uint8_t> data = {});

// A registered event source (RegisterEventSourceW on the local computer):
// reports go out under its name. Deregistering is the destructor. Sources
// need not be installed beforehand, as with the system's Application log.
class TORVEN_PLATFORM_API EventSource {
 public:
  // 87 for an empty name or one too long (kMaxEventNameBytes as UTF-8) or
  // not UTF-16; the error set by FailEventSourceRegistrationForTesting.
  static Result<EventSource> Register(std::u16string_view source);

  // ReportEventW: one event under this source (no data); the event's user
  // is `user`'s text ("S-1-5-21-..."), none when null.
  Status Report(EventType type, std::uint16_t category, std::uint32_t event_id,
                std::span<const std::u16string> strings, const Sid* user = nullptr) const;

 private:
  explicit EventSource(std::string source) : source_(std::move(source)) {}
  std::string source_;
};

// While set, the log keeps to `bytes` in place of kDefaultEventLogMaxBytes
// (nullopt: the default again).
TORVEN_PLATFORM_API void SetEventLogMaxSizeForTesting(std::optional<std::uint64_t> bytes);

// While set, EventSource::Register fails with this error (nullopt: no more).
TORVEN_PLATFORM_API void FailEventSourceRegistrationForTesting(std::optional<Win32Error> error);

// All events, oldest first (newest last), or only those whose source equals
// `source` (ASCII letters compared without case). The caller owns the records.
// An event log never written to reads as empty. Errors: 1500 when the
// database is damaged, 1460 when another process holds it too long.
[[nodiscard]] TORVEN_PLATFORM_API Result<std::vector<EventRecord>> ReadEvents(
    std::optional<std::string_view> source = std::nullopt);

}  // namespace torven::platform
