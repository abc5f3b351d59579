/*
 * Turns one window message into one line of text for a log. RecordLine looks up the target window,
 * then joins its handle and class with the message's number, name, delivery and parameters. For
 * the text messages it adds the text that TextOfMessage finds, quoted by QuotedText. Whether the
 * window is a password edit is settled once, before the line is built, and decides if the typed
 * character and the text are written or withheld.
 */
#include "sim/target/message_record.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/window.h"

namespace torven::sim::target {
namespace {

namespace ui = platform::ui;

// Searched from the front by number. The array's size is written out, so a new entry needs the
// count raised too.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 26> kNames{{
    {ui::kWmNull, "WM_NULL"},
    {ui::kWmCreate, "WM_CREATE"},
    {ui::kWmDestroy, "WM_DESTROY"},
    {ui::kWmActivate, "WM_ACTIVATE"},
    {ui::kWmSetText, "WM_SETTEXT"},
    {ui::kWmGetText, "WM_GETTEXT"},
    {ui::kWmGetTextLength, "WM_GETTEXTLENGTH"},
    {ui::kWmClose, "WM_CLOSE"},
    {ui::kWmQueryEndSession, "WM_QUERYENDSESSION"},
    {ui::kWmQuit, "WM_QUIT"},
    {ui::kWmEndSession, "WM_ENDSESSION"},
    {ui::kWmShowWindow, "WM_SHOWWINDOW"},
    {ui::kWmActivateApp, "WM_ACTIVATEAPP"},
    {ui::kWmNotify, "WM_NOTIFY"},
    {ui::kWmChar, "WM_CHAR"},
    {ui::kWmInitDialog, "WM_INITDIALOG"},
    {ui::kWmCommand, "WM_COMMAND"},
    {ui::kWmSysCommand, "WM_SYSCOMMAND"},
    {ui::kWmTimer, "WM_TIMER"},
    {ui::kWmPowerBroadcast, "WM_POWERBROADCAST"},
    {ui::kBmClick, "BM_CLICK"},
    {ui::kEmSetSel, "EM_SETSEL"},
    {ui::kEmLimitText, "EM_LIMITTEXT"},
    {ui::kEmGetLimitText, "EM_GETLIMITTEXT"},
    {ui::kAcmPlay, "ACM_PLAY"},
    {ui::kAcmOpen, "ACM_OPEN"},
}};

// `digits` is a minimum width: 0xc with 4 gives 0x000c, and 0 with 1 gives 0x0. The buffer has
// room for the prefix, 16 digits and the terminator.
std::string Hex(std::uintmax_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*jx", digits, value);
  return text;
}

}  // namespace

std::string QuotedText(std::u16string_view text) {
  std::string quoted = "\"";
  for (const char c : platform::text::Utf16ToUtf8Lossy(text)) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      // The backslash is escaped as well as the quote, so an escape can be told from the same
      // characters in the text.
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // A line feed becomes \x0a. The unsigned cast matters: bytes of multi-byte UTF-8 characters
      // would be negative as a signed char and be escaped by mistake.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

namespace {

// The text a text message carries or asks about; nothing for others. Only
// a sent kWmSetText carries its text: a posted one's lParam points nowhere.
std::optional<std::u16string> TextOfMessage(const ui::Message& message, Delivery delivery,
                                            const ui::WindowInfo& info) {
  if (message.message == ui::kWmSetText) {
    if (delivery != Delivery::kSent) return std::nullopt;
    const auto* text = reinterpret_cast<const char16_t*>(message.lparam);
    // A null lParam counts as an empty text; any other is read up to its terminator.
    return text == nullptr ? std::u16string() : std::u16string(text);
  }
  // This is the text the window holds at the time of recording; the caller's buffer is not read.
  if (message.message == ui::kWmGetText || message.message == ui::kWmGetTextLength) return info.text;
  return std::nullopt;
}

}  // namespace

std::string_view MessageName(std::uint32_t message) {
  const auto named =
      std::find_if(kNames.begin(), kNames.end(), [&](const auto& entry) { return entry.first == message; });
  if (named != kNames.end()) return named->second;
  // Registered messages get their numbers at run time, so they are known by range only.
  if (message >= ui::kFirstRegisteredMessage && message <= ui::kLastRegisteredMessage) return "registered";
  return "-";
}

std::string RecordLine(const ui::Message& message, Delivery delivery) {
  const std::optional<ui::WindowInfo> info = ui::GetWindowInfo(message.window);
  const bool password = info && ui::IsPasswordEdit(*info);
  // A character typed into a password edit is a piece of the password.
  const bool typed_secret = password && message.message == ui::kWmChar;
  std::string line = Hex(message.window, 8) + ' ' + (info ? QuotedText(info->class_name) : "?") + ' ' +
                     Hex(message.message, 4) + ' ' + std::string(MessageName(message.message)) +
                     (delivery == Delivery::kSent ? " sent" : " posted") +
                     " wParam=" + (typed_secret ? std::string("(not shown)") : Hex(message.wparam, 1)) +
                     " lParam=" + Hex(static_cast<std::uintptr_t>(message.lparam), 1);
  // Without the window there is no text to look up, and the class already stands as a question
  // mark.
  if (!info) return line;
  if (const auto text = TextOfMessage(message, delivery, *info)) {
    // The size counts UTF-16 units, so a character outside the basic plane counts as two.
    line += password ? " text=(" + std::to_string(text->size()) + " characters, not shown)"
                     : " text=" + QuotedText(*text);
  }
  return line;
}

}  // namespace torven::sim::target
