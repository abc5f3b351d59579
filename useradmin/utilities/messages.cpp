/*
 * Builds the texts for message boxes and event-log entries and shows the boxes. A message number
 * leads either to the program's own strings or to a module message, and the text found is then
 * joined with a code or a detail. Failed lookups give empty text instead of stopping, so a box or
 * log entry still appears with its number or code.
 */
#include "useradmin/utilities/messages.h"

#include "common/version_error/mhub_error.h"
#include "logon/common/text/format_pattern.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

using platform::Win32Error;

constexpr Win32Error kErrorResourceNameNotFound = 1814;
constexpr std::uint32_t kStringIdMask = 0xFFFF;

// The arguments are fixed as text, then number, so a pattern must use its %s before its %08x.
std::u16string Fill(std::u16string_view pattern, std::u16string_view text, std::uint32_t number) {
  const logon::PatternArgument arguments[] = {text, static_cast<std::int64_t>(number)};
  return logon::FormatPattern(pattern, arguments);
}

std::u16string WithDetail(std::u16string text, std::optional<std::u16string_view> detail) {
  if (detail) text.append(u"\n").append(*detail);
  return text;
}

// Title "Users" and id 0x1234 give "Users [00001234]". The default title is used only when the
// registry read fails.
std::u16string BoxCaption(std::uint32_t id) {
  std::u16string title;
  if (ReadDialogMessageTitle(title) != platform::kSuccess) title = kDefaultMessageTitle;
  return Fill(u"%s [%08x]", title, id);
}

}  // namespace

platform::ui::LResult ShowMessage(std::uint32_t id, std::optional<std::u16string_view> detail, std::uint32_t type,
                                  platform::ui::WindowHandle owner) {
  return platform::ui::MessageBox(owner, FormatEventText(id, detail), BoxCaption(id), type);
}

platform::ui::LResult ShowErrorMessage(std::uint32_t id, std::uint32_t code, std::uint32_t type,
                                       platform::ui::WindowHandle owner) {
  // The code's text becomes the detail below the message of id, while the caption shows id and not
  // the code.
  return ShowMessage(id, FormatEventTextWithCode(code, std::nullopt), type, owner);
}

std::u16string GetMessageText(std::uint32_t id) {
  std::u16string text;
  // For a string message only the low 16 bits name the string: a number ending in hexadecimal f411
  // loads string 62481.
  const Win32Error error = MHub::IsStringMessageNumber(id) ? LoadStringCopy(id & kStringIdMask, text)
                                                           : FormatModuleMessage(id, text);
  if (error != platform::kSuccess) text.clear();
  return text;
}

std::u16string LoadStringText(std::uint32_t id) {
  std::u16string text;
  (void)LoadStringCopy(id, text);
  return text;
}

Win32Error LoadStringCopy(std::uint32_t id, std::u16string& text) {
  std::optional<std::u16string> loaded = platform::ui::LoadChainString(id);
  if (!loaded) {
    // Clearing keeps a caller that reuses its string from showing the text of an earlier lookup.
    text.clear();
    return kErrorResourceNameNotFound;
  }
  text = std::move(*loaded);
  return platform::kSuccess;
}

Win32Error FormatModuleMessage(std::uint32_t code, std::u16string& text) {
  return MHub::FormatSystemMessage(code, text);
}

std::u16string FormatEventText(std::uint32_t id, std::optional<std::u16string_view> detail) {
  // The line break here and the one WithDetail puts before a detail leave an empty line between
  // the two. Without a detail the text ends in a single line break.
  return WithDetail(GetMessageText(id) + u"\n", detail);
}

std::u16string FormatEventTextWithCode(std::uint32_t code, std::optional<std::u16string_view> detail) {
  return WithDetail(FormatCodeDetail(code) + u"\n", detail);
}

// Code 5 gives its message followed by "(00000005)"; when no message is found, the number alone
// remains.
std::u16string FormatCodeDetail(std::uint32_t code) { return Fill(u"%s(%08x)", GetMessageText(code), code); }

Win32Error ReadDialogMessageTitle(std::u16string& title) {
  // The title is read anew for each box, so a changed registry value shows in the next one.
  const Win32Error error = ReadSubkeyString(u"TORVEN\\DLG\\MESSAGE", u"TITLE", title);
  if (error != platform::kSuccess) title.clear();
  return error;
}

}  // namespace torven::useradmin
