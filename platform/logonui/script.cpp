/*
 * Turns script lines into calls on one LogonUi, in order, and stops at the first that fails.
 * RunScript hands each line to RunStep, which checks the word count, parses the numbers and makes
 * the call; an empty result means success, and a text becomes a ScriptError carrying the line's
 * number. State lives in the LogonUi between steps, so a later step acts on what earlier ones
 * left. Finger steps are the exception: they go out through the caller's hooks.
 */
#include "platform/logonui/script.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/script_reader.h"

namespace torven::platform::logonui {
namespace {

template <class T>
std::optional<T> Number(std::string_view text, int base = 10) {
  // The whole text must be the number: "12x", an empty text or a value too large for T gives
  // nullopt. The 0x prefix is taken off only under the default base, so "0x10" gives 16; with base
  // 16 asked for, digits come bare, as in "1F" for 31.
  T value{};
  if (text.starts_with("0x") && base == 10) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Runs one step; the error text when it cannot.
std::optional<std::string> RunStep(LogonUi& logon_ui, const ui::ScriptLine& line, const ScriptHooks& hooks) {
  // The verb counts as the first word.
  std::vector<std::string_view> words{line.verb};
  words.insert(words.end(), line.words.begin(), line.words.end());
  const std::string_view verb = words[0];
  // Counts include the verb, so count(2) means one argument.
  const auto count = [&](std::size_t n) { return words.size() == n; };
  const auto failed = [](std::string_view what, Status status) -> std::optional<std::string> {
    if (status) return std::nullopt;
    return std::string(what) + " failed with error " + std::to_string(status.error());
  };
  if (verb == "select" && count(2)) {
    const auto index = Number<std::size_t>(words[1]);
    if (!index) return "select needs a tile number";
    return failed("select", logon_ui.Select(*index));
  }
  if (verb == "type" && words.size() >= 2) {
    const auto field = Number<com::DWORD>(words[1]);
    if (!field) return "type needs a field number";
    // The text comes from the line, not from the split words, because it may itself contain
    // spaces.
    return failed("type", logon_ui.Type(*field, text::Utf8ToUtf16Lossy(line.TextAfter(1))));
  }
  if (verb == "submit" && count(1)) return failed("submit", logon_ui.Submit());
  if (verb == "keys" && count(2)) {
    const auto chord = ui::ParseKeyChord(words[1]);
    if (!chord) return "keys needs a chord such as ctrl+alt+q";
    logon_ui.PressKeys(chord->modifiers, chord->key);
    return std::nullopt;
  }
  if (verb == "finger" && words.size() >= 3) {
    const auto sensor = Number<std::uint32_t>(words[2], 16);
    if (!sensor) return "finger needs a sensor id in hex";
    // Stays in place when the caller left the hook empty, so the step fails with this error
    // instead of calling an empty std::function, which would throw.
    Status changed = kErrorNotSupported;
    if (words[1] == "lay" && count(4)) {
      const auto finger = Number<std::uint64_t>(words[3]);
      if (!finger) return "finger lay needs a finger number";
      if (hooks.lay_finger) changed = hooks.lay_finger(*sensor, *finger);
    } else if (words[1] == "lift" && count(3)) {
      if (hooks.lift_finger) changed = hooks.lift_finger(*sensor);
    } else {
      return "finger lay SENSOR FINGER or finger lift SENSOR";
    }
    if (auto error = failed("finger", changed)) return error;
    // The hooks bypass LogonUi, so it settles here before RunScript reads the status text and
    // saves the screen.
    logon_ui.Settle();
    return std::nullopt;
  }
  if (verb == "suspend" && count(1)) return logon_ui.Suspend(), std::nullopt;
  if (verb == "resume" && count(1)) return logon_ui.Resume(), std::nullopt;
  if (verb == "lose-foreground" && count(1)) return logon_ui.LoseForeground(), std::nullopt;
  if ((verb == "wait" || verb == "wait-change") && count(2)) {
    const auto ms = Number<std::uint32_t>(words[1]);
    if (!ms) return std::string(verb) + " needs milliseconds";
    if (verb == "wait-change") {
      return logon_ui.WaitForCredentialsChanged(*ms) ? std::nullopt
                                                     : std::optional<std::string>("no provider changed its tiles");
    }
    clock::Sleep(*ms);
    logon_ui.Settle();
    return std::nullopt;
  }
  return "unknown step '" + line.verb + (line.rest.empty() ? "" : " " + line.rest) + "'";
}

std::string ScreenName(std::size_t step, std::string_view verb) {
  char number[8];
  std::snprintf(number, sizeof(number), "%02zu", step);
  return std::string(number) + "-" + std::string(verb) + ".png";
}

}  // namespace

std::optional<ScriptError> RunScript(LogonUi& logon_ui, std::string_view script, const ScriptHooks& hooks,
                                     const std::filesystem::path& screens, std::ostream& log) {
  std::size_t step = 0;
  for (const ui::ScriptLine& line : ui::ReadScriptLines(script, ui::ScriptComments::kWholeLines)) {
    const auto line_number = static_cast<std::size_t>(line.number);
    // A failed step returns before it is counted, logged or saved.
    if (auto error = RunStep(logon_ui, line, hooks)) return ScriptError{line_number, *error};
    ++step;
    log << ScreenName(step, line.verb).substr(0, 2) << ' ' << line.verb << (line.rest.empty() ? "" : " ") << line.rest
        << ": " << text::Utf16ToUtf8Lossy(logon_ui.status_text()) << '\n';
    // An empty folder path turns saving off. A failed save ends the run too, though the step has
    // by then run and been logged.
    if (!screens.empty()) {
      if (Status saved = logon_ui.SaveScreen(screens / ScreenName(step, line.verb)); !saved) {
        return ScriptError{line_number, "cannot save the screen: error " + std::to_string(saved.error())};
      }
    }
  }
  return std::nullopt;
}

}  // namespace torven::platform::logonui
