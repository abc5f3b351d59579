// Event sources: a checked name that reports go out under.
#include <mutex>

#include "platform/event_log.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

// Register converts a name to UTF-8 and checks it, and the EventSource it returns puts that name
// on each event it reports; registering writes nothing to the log. An injected error, shared by
// the whole process under the mutex, makes registrations fail until it is cleared.
std::mutex g_failure_mutex;
std::optional<Win32Error> g_registration_failure;

std::optional<Win32Error> RegistrationFailure() {
  std::lock_guard lock(g_failure_mutex);
  return g_registration_failure;
}

}  // namespace

Result<EventSource> EventSource::Register(std::u16string_view source) {
  if (const std::optional<Win32Error> failure = RegistrationFailure()) return Result<EventSource>::Error(*failure);
  std::optional<std::string> name = text::Utf16ToUtf8(source);
  // The limit counts UTF-8 bytes after conversion, as the check on each report does.
  if (!name || name->empty() || name->size() > kMaxEventNameBytes) {
    return Result<EventSource>::Error(kErrorInvalidParameter);
  }
  return EventSource(std::move(*name));
}

Status EventSource::Report(EventType type, std::uint16_t category, std::uint32_t event_id,
                           std::span<const std::u16string> strings, const Sid* user) const {
  // No user is stored as empty text.
  const std::string user_text = user == nullptr ? std::string() : text::Utf16ToUtf8Lossy(user->Text());
  return ReportEvent(EventHeader{source_, type, category, event_id, user_text}, strings);
}

void FailEventSourceRegistrationForTesting(std::optional<Win32Error> error) {
  std::lock_guard lock(g_failure_mutex);
  g_registration_failure = error;
}

}  // namespace torven::platform
