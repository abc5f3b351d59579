// The script of the person at the session desktop, in the script form the
// programs share (platform/ui/script_reader.h): wait for a program's window,
// then type, press, pick, press keys, select rows, click a header and close,
// each on the window the last wait found. Every line is checked before the
// first step runs, so a wrong line never leaves a window half driven.
// trvdesktop runs it as it is; a program that can do more from the desktop
// (trvsim lays fingers on the simulated sensor) adds its own verbs, and the
// one runner reads, checks, runs and pictures them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result.h"
#include "platform/ui/script_reader.h"
#include "platform/ui/window.h"

namespace torven::platform::tools {

// A step whose words were checked, run in its turn. `window` is the window
// the last wait found (0 before any wait); a wait sets it.
using ScriptAction = std::function<Status(ui::WindowHandle& window)>;

// What the check of a line gives: its step, or what is wrong, in words.
using CheckedScriptLine = std::variant<ScriptAction, std::string>;

// A verb of the script: the number of words it takes after itself (a verb
// whose last word is the rest of its line takes at most SIZE_MAX), whether
// it needs the window a wait found, and the check of its words.
struct ScriptVerb {
  std::string_view name;
  std::size_t least_words = 0;
  std::size_t most_words = 0;
  bool needs_window = false;
  std::function<CheckedScriptLine(const ui::ScriptLine& line)> check;
};

// Runs the script in the file at `path` for `program` (whose name opens its
// messages on `err`) with the desktop's verbs and `extra` ones: at most
// 1 MiB is read, every line is checked, then the steps run in order, each
// told on `out`. With `screens`, the window is saved after each step it
// outlives as screens/NN-VERB.png. kExitUsage for a script that cannot be
// read or has a wrong line (named by its number), kExitFailed when a step
// fails (the rest do not run) or a picture cannot be saved, else kExitOk.
int RunDesktopScript(std::string_view program, const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& screens, std::span<const ScriptVerb> extra,
                     std::ostream& out, std::ostream& err);

// A number word, decimal or 0x-hex, from 0 to `most`; nothing otherwise.
std::optional<std::uint64_t> ParseNumberWord(std::string_view word, std::uint64_t most);

// "WHAT 'WORD' is not a number from 0 to MOST": why ParseNumberWord refused.
std::string NotANumber(std::string_view what, std::string_view word, std::uint64_t most);

// A window handle as list, wait and the steps print it: "0x0001002a".
std::string HandleText(ui::WindowHandle handle);

}  // namespace torven::platform::tools
