/*
 * Cuts script text into numbered steps by shrinking string views from the front: each line loses
 * its comment and outer blanks, then its verb, then its words one at a time. The pieces are copied
 * into strings, so the steps do not depend on the input staying alive.
 */
#include "platform/ui/script_reader.h"

namespace torven::platform::ui {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Takes the first word off `text` (trimmed before).
std::string_view NextWord(std::string_view& text) {
  const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
  const std::string_view word = text.substr(0, end);
  text = Trim(text.substr(end));
  return word;
}

}  // namespace

std::string ScriptLine::TextAfter(std::size_t count) const {
  std::string_view text = rest;
  for (std::size_t i = 0; i < count && !text.empty(); ++i) (void)NextWord(text);
  return std::string(text);
}

std::vector<ScriptLine> ReadScriptLines(std::string_view text, ScriptComments comments) {
  std::vector<ScriptLine> lines;
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline: end is then text.size(), and the clamp keeps end + 1 from
    // passing it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (comments == ScriptComments::kLineEnds) line = line.substr(0, line.find('#'));
    line = Trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    // Braced initialisers run left to right, so the verb is off the line before rest copies it:
    // "type 5 a b" gives verb "type" and rest "5 a b".
    ScriptLine step{number, std::string(NextWord(line)), {}, std::string(line)};
    while (!line.empty()) step.words.emplace_back(NextWord(line));
    lines.push_back(std::move(step));
  }
  return lines;
}

std::string ScriptProblem(int line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace torven::platform::ui
