// The gate's dialogs driven as a person would: the utilities' machine root
// and satellite, a program state whose switches log everything, the boxes
// the dialogs show (found by the message id in their caption) and the
// event entries they leave.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logon/common/text/format_pattern.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_driver.h"
#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/program_state.h"

namespace torven::useradmin::fixture {

namespace ui = platform::ui;

// A box's text control.
inline constexpr std::uint32_t kBoxTextControl = 0xFFFF;

struct Box {
  std::u16string text;
  ui::WindowHandle window = 0;
};
struct Entry {
  platform::EventType type;
  std::u16string text;
};

// Waits for the box of message `id` and gives its text.
inline Box WaitForBox(std::uint32_t id) {
  const logon::PatternArgument number[] = {std::int64_t{id}};
  const std::u16string caption = logon::FormatPattern(u"User Management [%08x]", number);
  const ui::WindowHandle box =
      ui::WaitForTopLevelWindow([&](const ui::WindowInfo& info) { return info.text == caption; });
  return {ui::TextOf(ui::FindControl(box, kBoxTextControl)), box};
}

// Waits for the box of message `id`, closes it with OK, and gives its text.
inline std::u16string CloseBox(std::uint32_t id) {
  const Box box = WaitForBox(id);
  EXPECT_NE(box.window, 0u) << "no box " << id;
  if (box.window != 0) EXPECT_TRUE(ui::Press(ui::FindControl(box.window, ui::kIdOk)).ok());
  return box.text;
}

// The program's event entries so far.
inline std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  const auto events = platform::ReadEvents("TrvUserAdmin");
  if (!events) return entries;
  for (const auto& event : *events) {
    entries.push_back({event.type, event.strings.empty() ? u"" : platform::text::Utf8ToUtf16Lossy(event.strings[0])});
  }
  return entries;
}

// A pattern of the test's own expectations with one number.
inline std::u16string Fill(std::u16string_view pattern, std::uint32_t number) {
  const logon::PatternArgument arguments[] = {std::int64_t{number}};
  return logon::FormatPattern(pattern, arguments);
}

// The detail a code gets: its text and its number.
inline std::u16string Coded(std::uint32_t code) {
  const std::u16string text = GetMessageText(code);
  const logon::PatternArgument arguments[] = {std::u16string_view(text), std::int64_t{code}};
  return logon::FormatPattern(u"%s(%08x)", arguments);
}

class GateTest : public UtilitiesTest {
 protected:
  ProgramState state_;
};

}  // namespace torven::useradmin::fixture
