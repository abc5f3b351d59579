// The script form the programs that act as the person at a screen share
// (LogonUI, Winlogon, trvdesktop): one step a line, a verb and then its
// words split at blanks; a verb may take the rest of its line as one text,
// its last word. Blank lines are skipped, and so is a '#' comment: a whole
// line, or also the end of any line when the program's texts never hold '#'.
// Each program adds its own verbs and checks their words; a wrong line is
// named by its number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace torven::platform::ui {

enum class ScriptComments {
  kWholeLines,  // only a line whose first word starts with '#'
  kLineEnds,    // '#' anywhere starts a comment to the end of the line
};

struct TORVEN_PLATFORM_API ScriptLine {
  int number = 0;  // from 1
  std::string verb;
  std::vector<std::string> words;  // after the verb, split at blanks
  std::string rest;                // the line after the verb, trimmed

  // The text after the first `count` words, trimmed: a verb's last
  // argument when it is the rest of the line ("" when there is none).
  [[nodiscard]] std::string TextAfter(std::size_t count) const;
};

// The steps of `text` in order, without blank lines and comments.
[[nodiscard]] TORVEN_PLATFORM_API std::vector<ScriptLine> ReadScriptLines(std::string_view text,
                                                                          ScriptComments comments);

// "line N: what", the way every script names a wrong line or a failed step.
[[nodiscard]] TORVEN_PLATFORM_API std::string ScriptProblem(int line, std::string_view what);

}  // namespace torven::platform::ui
