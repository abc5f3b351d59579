/*
 * Turns the outcome of an authentication dialog into an event log entry with the dialog's category
 * and the account's SID. Each method first tests its switch in the settings and returns without
 * building any text when it is off. The program state is held by reference, so it must outlive
 * this object, and a changed setting counts from the next entry.
 */
#include "useradmin/gate/gate_events.h"

#include <string>

#include "logon/common/text/format_pattern.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/event_log.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {

void GateEvents::Succeeded(std::u16string_view inserted, std::optional<std::u16string_view> extra) const {
  if ((state_.log_man_setting & kLogStartupSuccess) == 0) return;
  const logon::PatternArgument text[] = {inserted};
  const std::u16string succeeded = logon::FormatPattern(GetMessageText(kIdsStartupAuthSucceeded), text);
  // The argument refers to the characters of succeeded, which must live until the second
  // formatting is done. String 62993 gives the text followed by "(0000f611)".
  const logon::PatternArgument numbered[] = {std::u16string_view(succeeded), std::int64_t{kIdsStartupAuthSucceeded}};
  std::u16string detail = logon::FormatPattern(u"%s(%08x)", numbered);
  if (extra) detail.append(u"\n\n").append(*extra);
  (void)WriteEventLog(kEventKindInformation, category_, detail, state_.AccountSid());
}

void GateEvents::Refusal(std::uint32_t code, std::optional<std::u16string_view> extra) const {
  if ((state_.log_man_setting & kLogStartupFailure) == 0) return;
  (void)WriteEventLogWithCodeAndDetail(kEventKindWarning, category_, code, extra, state_.AccountSid());
}

void GateEvents::Error(std::uint32_t code, std::optional<std::u16string_view> extra) const {
  if (!ErrorsOn()) return;
  (void)WriteEventLogWithCodeAndDetail(kEventKindWarning, category_, code, extra, state_.AccountSid());
}

void GateEvents::ErrorText(std::u16string_view text) const {
  if (!ErrorsOn()) return;
  (void)WriteEventLog(kEventKindWarning, category_, text, state_.AccountSid());
}

bool GateEvents::ErrorsOn() const {
  // With errors_under_etc_ set, an error needs kLogErrors; otherwise it shares the switch that
  // Refusal uses.
  return errors_under_etc_ ? (state_.log_etc_setting & kLogErrors) != 0
                           : (state_.log_man_setting & kLogStartupFailure) != 0;
}

}  // namespace torven::useradmin
