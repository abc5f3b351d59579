#include "platform/tools/desktop_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"

namespace torven::platform::tools {
namespace {

constexpr std::uint64_t kMostControlId = 0xFFFF;
constexpr std::uint64_t kMostIndex = 0x7FFFFFFF;  // an item, row or column
constexpr std::size_t kRestOfLine = SIZE_MAX;

// The class and title of a wait or gone line, as a match of top-level windows.
std::function<bool(const ui::WindowInfo&)> WindowMatch(const ui::ScriptLine& line) {
  std::u16string window_class = text::Utf8ToUtf16Lossy(line.words[0]);
  std::optional<std::u16string> title;
  if (line.words.size() > 1) title = text::Utf8ToUtf16Lossy(line.TextAfter(1));
  return [window_class = std::move(window_class), title = std::move(title)](const ui::WindowInfo& info) {
    return text::EqualsIgnoringAsciiCase(info.class_name, window_class) && (!title || info.text == *title);
  };
}

CheckedScriptLine CheckWait(const ui::ScriptLine& line) {
  return ScriptAction([match = WindowMatch(line)](ui::WindowHandle& window) {
    window = ui::WaitForTopLevelWindow(match);
    return window != 0 ? kSuccess : Status(kErrorTimeout);
  });
}

// Waits until the program has ended every such window (a dialog that is
// followed by another of the same caption); the window stays the last
// wait's.
CheckedScriptLine CheckGone(const ui::ScriptLine& line) {
  return ScriptAction([match = WindowMatch(line)](ui::WindowHandle&) {
    return ui::WaitForNoTopLevelWindow(match) ? kSuccess : Status(kErrorTimeout);
  });
}

// The step `act` on the control whose id is the line's first word, of the
// window the last wait found; a missing control fails the step on handle 0,
// as a window gone does.
CheckedScriptLine OnControl(const ui::ScriptLine& line, std::function<Status(ui::WindowHandle control)> act) {
  const auto id = ParseNumberWord(line.words[0], kMostControlId);
  if (!id) return NotANumber("the control id", line.words[0], kMostControlId);
  return ScriptAction([id = static_cast<std::uint32_t>(*id), act = std::move(act)](ui::WindowHandle& window) {
    return act(ui::FindControl(window, id));
  });
}

CheckedScriptLine CheckType(const ui::ScriptLine& line) {
  return OnControl(line, [text = text::Utf8ToUtf16Lossy(line.TextAfter(1))](ui::WindowHandle edit) {
    return ui::Type(edit, text);
  });
}

// A person's press: the step goes on without waiting for the program to
// handle it, as a press may open a modal dialog (a capture, a box) that
// waits for the person in turn; the next wait is the script's meeting point.
CheckedScriptLine CheckPress(const ui::ScriptLine& line) { return OnControl(line, ui::PostPress); }

// Words 1 and after as indexes (items, rows or columns) named `what`.
std::variant<std::vector<int>, std::string> Indexes(const ui::ScriptLine& line, std::string_view what) {
  std::vector<int> indexes;
  for (std::size_t at = 1; at < line.words.size(); ++at) {
    const auto index = ParseNumberWord(line.words[at], kMostIndex);
    if (!index) return NotANumber(what, line.words[at], kMostIndex);
    indexes.push_back(static_cast<int>(*index));
  }
  return indexes;
}

// A step on the control of the first word with the indexes after it.
CheckedScriptLine OnControlWithIndexes(const ui::ScriptLine& line, std::string_view what,
                                       Status (*act)(ui::WindowHandle control, const std::vector<int>& indexes)) {
  auto indexes = Indexes(line, what);
  if (const auto* problem = std::get_if<std::string>(&indexes)) return *problem;
  return OnControl(line, [act, indexes = std::get<std::vector<int>>(std::move(indexes))](ui::WindowHandle control) {
    return act(control, indexes);
  });
}

CheckedScriptLine CheckPick(const ui::ScriptLine& line) {
  return OnControlWithIndexes(line, "the item", [](ui::WindowHandle list, const std::vector<int>& items) {
    return ui::Pick(list, items[0]);
  });
}

CheckedScriptLine CheckSelect(const ui::ScriptLine& line) {
  return OnControlWithIndexes(line, "the row", ui::SelectRows);
}

CheckedScriptLine CheckHeader(const ui::ScriptLine& line) {
  return OnControlWithIndexes(line, "the column", [](ui::WindowHandle list, const std::vector<int>& columns) {
    return ui::ClickHeader(list, columns[0]);
  });
}

CheckedScriptLine CheckKeys(const ui::ScriptLine& line) {
  const std::optional<ui::KeyChord> chord = ui::ParseKeyChord(line.words[0]);
  if (!chord) return "'" + line.words[0] + "' is no key or chord such as ctrl+alt+q";
  return ScriptAction([chord = *chord](ui::WindowHandle& window) {
    return ui::PressKeysIn(window, chord.modifiers, chord.key);
  });
}

CheckedScriptLine CheckClose(const ui::ScriptLine&) {
  return ScriptAction([](ui::WindowHandle& window) { return ui::PostMessage(window, ui::kWmClose, 0, 0); });
}

const ScriptVerb kDesktopVerbs[] = {
    {"wait", 1, kRestOfLine, false, CheckWait},    {"gone", 1, kRestOfLine, false, CheckGone},
    {"type", 2, kRestOfLine, true, CheckType},
    {"press", 1, 1, true, CheckPress},             {"pick", 2, 2, true, CheckPick},
    {"select", 2, kRestOfLine, true, CheckSelect}, {"header", 2, 2, true, CheckHeader},
    {"keys", 1, 1, true, CheckKeys},               {"close", 0, 0, true, CheckClose},
};

struct ScriptStep {
  int line = 0;
  std::string verb;
  ScriptAction action;
};

// The script's text; nothing, told, when it cannot be read or is too large.
std::optional<std::string> ReadScriptText(const std::filesystem::path& path, std::string& problem) {
  constexpr std::uintmax_t kMostScriptBytes = 1 << 20;  // a script is a few lines, never a whole disk
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error || !file) {
    problem = "cannot read the script " + path.string();
    return std::nullopt;
  }
  if (size > kMostScriptBytes) {
    problem = "the script " + path.string() + " is larger than 1 MiB";
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// The desktop's verb or the extra one named `name`; nothing for none.
const ScriptVerb* FindVerb(std::string_view name, std::span<const ScriptVerb> extra) {
  for (const std::span<const ScriptVerb> verbs : {std::span<const ScriptVerb>(kDesktopVerbs), extra}) {
    for (const ScriptVerb& verb : verbs) {
      if (verb.name == name) return &verb;
    }
  }
  return nullptr;
}

// One line checked against the verbs; `waited` when a wait came before it.
CheckedScriptLine CheckLine(const ui::ScriptLine& line, std::span<const ScriptVerb> extra, bool waited) {
  const ScriptVerb* verb = FindVerb(line.verb, extra);
  if (verb == nullptr) return "no step '" + line.verb + "'";
  if (verb->needs_window && !waited) return std::string("no window yet: wait for one first");
  if (line.words.size() < verb->least_words || line.words.size() > verb->most_words) {
    return "wrong number of arguments for '" + line.verb + "'";
  }
  return verb->check(line);
}

// The steps of `text`, every line checked; nothing when a line is wrong,
// its number and problem in `problem`.
std::optional<std::vector<ScriptStep>> CheckScript(std::string_view text, std::span<const ScriptVerb> extra,
                                                   std::string& problem) {
  std::vector<ScriptStep> steps;
  bool waited = false;
  for (const ui::ScriptLine& line : ui::ReadScriptLines(text, ui::ScriptComments::kWholeLines)) {
    CheckedScriptLine checked = CheckLine(line, extra, waited);
    if (const auto* wrong = std::get_if<std::string>(&checked)) {
      problem = ui::ScriptProblem(line.number, *wrong);
      return std::nullopt;
    }
    waited = waited || line.verb == "wait";
    steps.push_back({line.number, line.verb, std::get<ScriptAction>(std::move(checked))});
  }
  return steps;
}

// Saves `window` after step `number`; false, told, when it could not be
// saved and is still there (a window the step ended, such as a dialog whose
// OK was pressed, may go while it is drawn).
bool SaveScreen(std::string_view program, ui::WindowHandle window, const std::filesystem::path& screens,
                std::size_t number, std::string_view verb, std::ostream& err) {
  char name[16];
  std::snprintf(name, sizeof name, "%02zu-", number);
  const std::filesystem::path picture = screens / (name + std::string(verb) + ".png");
  const Status saved = ui::SaveWindowPng(window, picture);
  if (saved || !ui::IsWindow(window)) return true;
  err << program << ": cannot save " << picture.string() << ": " << DescribeError(saved.error()) << '\n';
  return false;
}

}  // namespace

int RunDesktopScript(std::string_view program, const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& screens, std::span<const ScriptVerb> extra,
                     std::ostream& out, std::ostream& err) {
  std::string problem;
  const std::optional<std::string> text = ReadScriptText(path, problem);
  const std::optional<std::vector<ScriptStep>> steps = text ? CheckScript(*text, extra, problem) : std::nullopt;
  if (!steps) {
    err << program << ": " << (text ? path.string() + ", " : "") << problem << '\n';
    return kExitUsage;
  }
  ui::WindowHandle window = 0;
  for (std::size_t at = 0; at < steps->size(); ++at) {
    const ScriptStep& step = (*steps)[at];
    if (const Status done = step.action(window); !done) {
      err << program << ": "
          << ui::ScriptProblem(step.line, "cannot " + step.verb + ": " + DescribeError(done.error())) << '\n';
      return kExitFailed;
    }
    out << ui::ScriptProblem(step.line, step.verb + " done" + (window != 0 ? " on " + HandleText(window) : ""))
        << '\n';
    if (!screens || !ui::IsWindow(window) || step.verb == "close") continue;
    if (!SaveScreen(program, window, *screens, at + 1, step.verb, err)) return kExitFailed;
  }
  return kExitOk;
}

std::optional<std::uint64_t> ParseNumberWord(std::string_view word, std::uint64_t most) {
  const bool hex = word.starts_with("0x") || word.starts_with("0X");
  const std::string_view digits = hex ? word.substr(2) : word;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > most) {
    return std::nullopt;
  }
  return value;
}

std::string NotANumber(std::string_view what, std::string_view word, std::uint64_t most) {
  return std::string(what) + " '" + std::string(word) + "' is not a number from 0 to " + std::to_string(most);
}

std::string HandleText(ui::WindowHandle handle) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08jx", static_cast<std::uintmax_t>(handle));
  return text;
}

}  // namespace torven::platform::tools
