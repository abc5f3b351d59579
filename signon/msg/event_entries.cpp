/*
 * Composes event-log texts and writes them to the platform's event log. AuthLog reads the log
 * switches, lets AuthLogText filter the entry and build its text through SuccessText or
 * FailureText, and passes the result to LogEvent. ErrorLog joins a source position and a message
 * and goes straight to LogEvent, so the switches don't affect it. LogEvent registers the source
 * anew for each entry, so no handle is shared between calls.
 */
#include "signon/msg/event_entries.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "logon/common/text/format_pattern.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "signon/msg/messages.h"
#include "signon/msg/vaultrix_msg_resources.h"
#include "signon/settings/application_settings.h"

namespace torven::signon {
namespace {

using platform::EventType;

constexpr std::uint16_t kTypeSuccess = 0;
constexpr std::uint16_t kTypeError = 1;
constexpr std::uint16_t kTypeWarning = 2;
constexpr std::uint16_t kTypeInformation = 4;

std::u16string_view TextOrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }
bool HasText(const char16_t* text) { return text != nullptr && *text != u'\0'; }

// The texts fill the string's %s places in order, so their count must match: three for
// kIdsRegistrationDetail, one for kIdsRegistrationName.
std::u16string Format(std::uint32_t id, std::initializer_list<const char16_t*> texts) {
  std::vector<logon::PatternArgument> arguments;
  for (const char16_t* text : texts) arguments.emplace_back(TextOrEmpty(text));
  return logon::FormatPattern(LibraryString(id), arguments);
}

std::u16string SuccessText(const AuthLogEntry& entry, bool manage_mode) {
  std::u16string text = entry.head ? MessageText(*entry.head) : LibraryString(kIdsSignOnSucceeded);
  // The sign-on's own entry always names the registration; a caller-given
  // head only when there is a name (and, outside management mode, all three).
  const bool own = !entry.head;
  // In management mode the registrant and remark stay out of the entry, even when the caller gives
  // them.
  if (manage_mode) {
    if (own || HasText(entry.name)) text += Format(kIdsRegistrationName, {entry.name});
  } else if (own || (HasText(entry.name) && entry.registrant != nullptr && entry.remark != nullptr)) {
    text += Format(kIdsRegistrationDetail, {entry.name, entry.registrant, entry.remark});
  }
  // Joined with no space, unlike in FailureText, so any gap must come from the detail itself.
  if (entry.detail != nullptr) text += entry.detail;
  return text;
}

std::u16string FailureText(const AuthLogEntry& entry) {
  std::u16string text = entry.head ? MessageText(*entry.head) : LibraryString(kIdsSignOnFailed);
  if (HasText(entry.name)) text += Format(kIdsRegistrationName, {entry.name});
  // An hr of 0x8004F006 has 0xF006 (61446) in its low half and so yields the kIdsAuthFailed
  // string; a code outside the library's range yields system text.
  text += MessageText(static_cast<std::uint32_t>(entry.hr));
  if (entry.detail != nullptr) text.append(u" ").append(entry.detail);
  return text;
}

bool IsSuccess(std::uint16_t type) { return type == kTypeInformation || type == kTypeSuccess; }

}  // namespace

bool LogEvent(std::u16string_view text, std::uint16_t type, std::uint16_t category, const platform::Sid* user) {
  const std::u16string source = LibraryString(kIdsEventSource);
  if (source.empty()) return false;
  const auto registered = platform::EventSource::Register(source);
  if (!registered) return false;
  // Error is the starting choice, so type 0 ends up here too; AuthLog turns a success of type 0
  // into 4 before calling.
  EventType event_type = EventType::kError;
  std::uint32_t event_id = kVaultrixErrorEventId;
  if (type == kTypeWarning) {
    event_type = EventType::kWarning;
    event_id = kVaultrixWarningEventId;
  } else if (type == kTypeInformation) {
    event_type = EventType::kInformation;
    event_id = kVaultrixInformationEventId;
  }
  // The message table's entries show only %1, so the whole text must travel as a single string.
  const std::array strings{std::u16string(text)};
  return registered->Report(event_type, category, event_id, strings, user).ok();
}

bool ErrorLog(std::string_view source_file, std::string_view function, int line, std::uint32_t id,
              const char16_t* detail) {
  // Either separator ends a folder: "src\msg/a.cpp" gives "a.cpp".
  const std::size_t folder_end = source_file.find_last_of("\\/");
  const std::string_view file_name =
      folder_end == std::string_view::npos ? source_file : source_file.substr(folder_end + 1);
  std::u16string text = platform::text::Utf8ToUtf16Lossy(file_name);
  text.append(u" - ").append(platform::text::Utf8ToUtf16Lossy(std::to_string(line))).append(u", ");
  text.append(platform::text::Utf8ToUtf16Lossy(function)).append(u"\n");
  text.append(MessageBoxText(id, detail)).append(u"\n");
  return LogEvent(text, kTypeError, 0, nullptr);
}

// With log_switches 2, a success of type 4 gives nullopt while a failure of type 1 gets its text.
// Nullopt means filtered out, which is distinct from an empty text.
std::optional<std::u16string> AuthLogText(const AuthLogEntry& entry, std::uint32_t manage_mode,
                                          std::uint32_t log_switches) {
  if (IsSuccess(entry.type)) {
    if ((log_switches & kLogSuccesses) == 0) return std::nullopt;
    return SuccessText(entry, manage_mode != 0);
  }
  if ((log_switches & kLogFailures) == 0) return std::nullopt;
  return FailureText(entry);
}

bool AuthLog(const AuthLogEntry& entry, std::uint32_t manage_mode) {
  const auto text = AuthLogText(entry, manage_mode, CApplicationSettings::Instance().GetLogVXSetting());
  if (!text) return false;
  // A success goes in as information whatever type the caller gave for it.
  const std::uint16_t type = IsSuccess(entry.type) ? kTypeInformation : entry.type;
  return LogEvent(*text, type, entry.category, entry.user);
}

}  // namespace torven::signon
