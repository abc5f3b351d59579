#include "platform/logonui/script.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui/keyboard.h"

namespace torven::platform::logonui {
namespace {

template <class T>
std::optional<T> Number(std::string_view text, int base = 10) {
  T value{};
  if (text.starts_with("0x") && base == 10) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

// Runs one step; the error text when it cannot.
std::optional<std::string> RunStep(LogonUi& logon_ui, std::string_view line, const ScriptHooks& hooks) {
  const std::vector<std::string_view> words = Words(line);
  const std::string_view verb = words[0];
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
    const std::size_t at = line.find(words[1]) + words[1].size();
    const std::string_view typed = at < line.size() ? line.substr(at + 1) : std::string_view();
    return failed("type", logon_ui.Type(*field, text::Utf8ToUtf16Lossy(typed)));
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
  return "unknown step '" + std::string(line) + "'";
}

std::string ScreenName(std::size_t step, std::string_view verb) {
  char number[8];
  std::snprintf(number, sizeof(number), "%02zu", step);
  return std::string(number) + "-" + std::string(verb) + ".png";
}

}  // namespace

std::optional<ScriptError> RunScript(LogonUi& logon_ui, std::string_view script, const ScriptHooks& hooks,
                                     const std::filesystem::path& screens, std::ostream& log) {
  std::size_t line_number = 0;
  std::size_t step = 0;
  while (!script.empty()) {
    const std::size_t end = std::min(script.find('\n'), script.size());
    std::string_view line = script.substr(0, end);
    script.remove_prefix(std::min(end + 1, script.size()));
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0].starts_with('#')) continue;
    if (auto error = RunStep(logon_ui, line, hooks)) return ScriptError{line_number, *error};
    ++step;
    log << ScreenName(step, words[0]).substr(0, 2) << ' ' << line << ": "
        << text::Utf16ToUtf8Lossy(logon_ui.status_text()) << '\n';
    if (!screens.empty()) {
      if (Status saved = logon_ui.SaveScreen(screens / ScreenName(step, words[0])); !saved) {
        return ScriptError{line_number, "cannot save the screen: error " + std::to_string(saved.error())};
      }
    }
  }
  return std::nullopt;
}

}  // namespace torven::platform::logonui
