// The script's reader and runner.
#include "platform/winlogon/winlogon_script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <ostream>
#include <thread>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/script_reader.h"
#include "platform/ui/ui_driver.h"

namespace torven::platform::winlogon {
namespace {

// Each verb and how many words it takes (-1: one word, then the rest of the
// line as text).
const std::map<std::string, int, std::less<>> kVerbs = {
    {"ctrl-alt-del", 0}, {"ctrl-alt-q", 0}, {"sas", 1},        {"lock", 0},        {"logoff", 0},  {"disconnect", 0},
    {"reconnect", 0},    {"type", -2},      {"press", 1},       {"pick", 2},    {"finger", 2},
    {"lift", 1},         {"wait", 1},       {"wait-dialog", -1},
};

// The whole word must be digits of the base: "12x" fails because reading stops before the end, and
// "0x1f" fails in base 16 because no prefix is accepted. With an unsigned Number a leading minus
// fails too, and a value too large for the type gives an error instead of wrapping.
template <class Number>
bool ReadNumber(const std::string& word, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

// A sensor is named by its instance id in hex, as the simulator's tools name it.
std::uint32_t SensorOf(const std::string& word) {
  std::uint32_t sensor = 0;
  (void)ReadNumber(word, sensor, 16);
  return sensor;
}

// Compares against StateName, so a wait step accepts exactly the spellings the run log prints. A
// state absent from this list can't be waited for.
std::optional<WinlogonState> StateNamed(std::string_view name) {
  for (const WinlogonState state : {WinlogonState::kLoggedOut, WinlogonState::kLoggedOn, WinlogonState::kLocked,
                                    WinlogonState::kShutDown}) {
    if (name == StateName(state)) return state;
  }
  return std::nullopt;
}

// Checks the words a step's verb takes.
std::optional<std::string> WordProblem(const ScriptStep& step) {
  // Reads into an unsigned 64-bit value, so "pick 5 -1" is refused here, before the step can run.
  const auto number = [&](std::size_t i, int base = 10) {
    std::uint64_t value = 0;
    return ReadNumber(step.words[i], value, base);
  };
  if (step.verb == "sas" || step.verb == "press") {
    if (!number(0)) return "'" + step.words[0] + "' is no number";
  } else if (step.verb == "lift" || step.verb == "finger") {
    if (!number(0, 16)) return "'" + step.words[0] + "' is no sensor instance id in hex";
    if (step.verb == "finger" && !number(1)) return "'" + step.words[1] + "' is no finger number";
  } else if (step.verb == "pick") {
    if (!number(0) || !number(1)) return step.verb + " takes two numbers";
  } else if (step.verb == "type") {
    if (!number(0)) return "'" + step.words[0] + "' is no control id";
  } else if (step.verb == "wait" && !StateNamed(step.words[0])) {
    // Act dereferences StateNamed for a wait step without testing it, and relies on this check.
    return "no state '" + step.words[0] + "'";
  }
  // The remaining verbs, such as lock or wait-dialog, have no words with a form to check;
  // ParseScript has already made sure that the words are there.
  return std::nullopt;
}

// Runs `done` until it holds or `patience_ms` of real time passed.
bool WaitUntil(const std::function<bool()>& done, std::uint32_t patience_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    // The condition is tested before the deadline, so it runs at least once, even with a patience
    // of 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // Winlogon or a finger run is still busy
  }
}

// std::stoul throws on a word that doesn't start with a number, so a step must have passed
// WordProblem before it gets here.
std::uint32_t Id(const std::string& word) { return static_cast<std::uint32_t>(std::stoul(word)); }

Status Act(Winlogon& winlogon, const ScriptStep& step, const ScriptActions& actions, std::uint32_t patience_ms) {
  // Taken once, before the step acts: type, press and pick look for their control in the dialog
  // that was on top at that moment.
  const ui::WindowHandle top = winlogon.TopWindow();
  const std::string& verb = step.verb;
  if (verb == "ctrl-alt-del") winlogon.Sas(gina::kWlxSasTypeCtrlAltDel);
  if (verb == "sas") winlogon.Sas(Id(step.words[0]));
  if (verb == "lock") winlogon.Lock();
  if (verb == "logoff") winlogon.Logoff();
  if (verb == "disconnect") winlogon.Disconnect();
  if (verb == "reconnect") winlogon.Reconnect();
  if (verb == "ctrl-alt-q") {
    return ui::PressHotKey(ui::kModControl | ui::kModAlt, 'Q') ? kSuccess : Status(ui::kErrorHotKeyNotRegistered);
  }
  if (verb == "type") return ui::Type(ui::FindControl(top, Id(step.words[0])), text::Utf8ToUtf16Lossy(step.words[1]));
  if (verb == "press") return ui::PostPress(ui::FindControl(top, Id(step.words[0])));
  if (verb == "pick") return ui::Pick(ui::FindControl(top, Id(step.words[0])), std::stoi(step.words[1]));
  if (verb == "finger") {
    // Calling an empty std::function would throw, so a caller that supplies no finger action gets
    // an error status for the step instead.
    if (!actions.place_finger) return kErrorNotSupported;
    return actions.place_finger(SensorOf(step.words[0]), std::stoull(step.words[1]));
  }
  if (verb == "lift") return actions.lift_finger ? actions.lift_finger(SensorOf(step.words[0])) : Status(kErrorNotSupported);
  if (verb == "wait") {
    const WinlogonState state = *StateNamed(step.words[0]);
    return WaitUntil([&] { return winlogon.State() == state; }, patience_ms) ? kSuccess : kErrorTimeout;
  }
  if (verb == "wait-dialog") {
    const std::u16string caption = text::Utf8ToUtf16Lossy(step.words[0]);
    // Each round settles Winlogon and asks for the top window again, because the awaited dialog
    // may replace the one that was on top when the step began. The caption must match in full.
    return WaitUntil([&] { return winlogon.Settle() && ui::TextOf(winlogon.TopWindow()) == caption; }, patience_ms)
               ? kSuccess
               : kErrorTimeout;
  }
  // Verbs that only tell Winlogon something, such as lock or sas, end here and count as done.
  // Whether they changed the state shows in the log line or through a later wait.
  return kSuccess;
}

// Numbers from one and pads to two digits: index 0 with "lock" gives "01-lock", index 9 gives
// "10-lock" and index 99 gives "100-lock".
std::string SnapshotName(std::size_t index, const std::string& verb) {
  const std::string number = std::to_string(index + 1);
  return (number.size() < 2 ? "0" + number : number) + "-" + verb;
}

}  // namespace

// Stops at the first wrong line and returns no steps at all, so a script with a mistake near its
// end never runs in part.
Result<std::vector<ScriptStep>> ParseScript(std::string_view text, std::string& problem) {
  std::vector<ScriptStep> steps;
  for (const ui::ScriptLine& line : ui::ReadScriptLines(text, ui::ScriptComments::kLineEnds)) {
    const auto verb = kVerbs.find(line.verb);
    if (verb == kVerbs.end()) {
      problem = ui::ScriptProblem(line.number, "no step '" + line.verb + "'");
      return Result<std::vector<ScriptStep>>::Error(kErrorInvalidParameter);
    }
    ScriptStep step{line.number, line.verb, {}};
    // A negative count -n stands for n - 1 plain words followed by text: type has -2, so one word
    // and then text, while wait-dialog has -1, so text alone.
    const int plain_words = verb->second < 0 ? -verb->second - 1 : verb->second;
    for (int i = 0; i < plain_words; ++i) {
      // Missing words become empty strings, which keeps the indexes valid and lets the emptiness
      // test below find them: "pick 5" gives "5" and "".
      step.words.push_back(static_cast<std::size_t>(i) < line.words.size() ? line.words[i] : "");
    }
    if (verb->second < 0) step.words.push_back(line.TextAfter(plain_words));
    const bool words_missing = std::any_of(step.words.begin(), step.words.end(), [](const std::string& w) { return w.empty(); });
    std::optional<std::string> wrong;
    // Surplus words are wrong only for verbs without text, as in "lock now"; elsewhere they belong
    // to the text. WordProblem runs only once the count is right, since it indexes the words
    // without checking.
    if (words_missing || (verb->second >= 0 && line.words.size() > static_cast<std::size_t>(plain_words))) {
      wrong = step.verb + " takes " + std::to_string(step.words.size()) + " argument(s)";
    } else {
      wrong = WordProblem(step);
    }
    if (wrong) {
      problem = ui::ScriptProblem(line.number, *wrong);
      return Result<std::vector<ScriptStep>>::Error(kErrorInvalidParameter);
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Each step goes through Act, then settling, then the log line, then the snapshot. A failing step
// returns before the last three, so the log ends with the step before it and only `problem` tells
// of the failure.
Status RunScript(Winlogon& winlogon, const std::vector<ScriptStep>& steps, const ScriptActions& actions,
                 std::ostream& log, std::string& problem, std::uint32_t patience_ms) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ScriptStep& step = steps[i];
    const Status done = Act(winlogon, step, actions, patience_ms);
    if (!done) {
      problem = ui::ScriptProblem(step.line, step.verb + " failed with " + std::to_string(done.error()));
      return done;
    }
    (void)winlogon.Settle();
    // Asked for again after settling, because the step may have opened, closed or replaced the
    // dialog that Act worked on.
    const ui::WindowHandle top = winlogon.TopWindow();
    log << "line " << step.line << " " << step.verb << ": " << StateName(winlogon.State()) << ", "
        << (top == 0 ? std::string("no dialog") : "'" + text::Utf16ToUtf8Lossy(ui::TextOf(top)) + "'") << "\n";
    if (actions.snapshot) actions.snapshot(top, SnapshotName(i, step.verb));
  }
  return kSuccess;
}

}  // namespace torven::platform::winlogon
