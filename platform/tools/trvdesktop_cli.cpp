/*
 * Lets a command line act on the session's windows: it lists and finds them, types, clicks and
 * presses keys, reads text, posts messages and saves pictures. RunTrvdesktop() checks the command
 * and the options, then the machine root, and Run() passes the parsed words to one function per
 * command. Those that work on a control first let Control() take it from the words, then count
 * what is left, and mostly report through Done(). A wrong command line is thrown as Usage and ends
 * in kExitUsage; a window or step that fails gives kExitFailed.
 */
#include "platform/tools/trvdesktop_cli.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/secure_bytes.h"
#include "platform/text.h"
#include "platform/tools/desktop_script.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/list_view.h"
#include "platform/ui/processes.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"

namespace torven::platform::tools {
namespace {

// A raw string, so its line breaks and indents are printed as they stand. The 30 s is plain text
// here, while Wait() takes the figure in its message from ui::kDriverPatienceMs.
constexpr std::string_view kUsage =
    R"(Usage: trvdesktop list
       trvdesktop wait --class CLASS [--title TITLE]
       trvdesktop type CONTROL TEXT|-
       trvdesktop press CONTROL
       trvdesktop pick CONTROL INDEX
       trvdesktop select CONTROL ROW...
       trvdesktop header CONTROL COLUMN
       trvdesktop keys CHORD [WINDOW]
       trvdesktop text CONTROL
       trvdesktop close WINDOW
       trvdesktop broadcast NAME [WPARAM [LPARAM]]
       trvdesktop save WINDOW FILE.png
       trvdesktop script FILE [--screens DIR]
The person at the session desktop of the machine root named by TORVEN_ROOT:
  list       the session's top-level windows, top first: handle, process id,
             bitness, class and title, one line each
  wait       waits (up to 30 s) for a visible top-level window of that class
             (and title), and prints its handle
  type       types TEXT into an edit as a person would; "-" reads the text
             from the first line of standard input, so a password need not
             stand on the command line
  press      presses a button; pick picks item INDEX of a list; text prints
             a window's text (never a password edit's)
  select     selects ROWs of a list view as a click on the first and
             Ctrl-clicks on the others would (a row given twice ends
             unselected), and prints the rows then selected
  header     clicks the header of column COLUMN of a list view
  keys       presses a key or chord such as ctrl+alt+q, escape or shift+a
             on the window in front (WINDOW, brought to the front first,
             when given); hot keys, which each program keeps for itself,
             do not see it
  close      posts WM_CLOSE to a window
  broadcast  registers the message NAME and posts it with WPARAM and LPARAM
             (0 unless given) to every top-level window of the session
  save       draws a window with its controls to a PNG file
  script     runs the steps of FILE, one a line ('#' starts a comment line),
             on the window the last wait found, each line checked before
             the first runs; with --screens the window is saved after each
             step it outlives as DIR/NN-VERB.png:
               wait CLASS [TITLE]   waits for that window, as wait does
               gone CLASS [TITLE]   waits until no such window is left (a
                                    dialog followed by one of its caption)
               type ID TEXT         types TEXT (the rest of the line) into
                                    its control ID
               press ID             presses the button and goes on, not
                                    waiting for what the press opens
               pick ID INDEX | select ID ROW... |
               header ID COLUMN | keys CHORD | close
WINDOW is a handle (0x... or decimal) as list and wait print; CONTROL is a
handle, or --in WINDOW --id N for the control N of that window.
Exit status: 0 done, 1 the window or control is not there or the step
failed, 2 a wrong command line.
)";

// Thrown by the parsing helpers and the command functions alike; RunTrvdesktop() prints "what" and
// returns kExitUsage.
struct Usage {
  std::string what;
};

// The words after the command: positional ones, then the options.
struct Words {
  // Control() removes the handle from the front, so what an index means depends on whether it has
  // run yet.
  std::vector<std::string> positional;
  std::optional<std::string> window_class, title, in, id, screens;
};

// Sorts the words without knowing the command: options may stand anywhere, and the last of several
// of one name wins. An option takes the next word whatever it looks like, so "--title --id" asks
// for a window titled "--id". How many plain words are right is left to ExpectCount().
Words ParseWords(std::span<const std::string> args) {
  Words words;
  for (std::size_t at = 1; at < args.size(); ++at) {
    const std::string& word = args[at];
    // Points at the field that the next word is to fill; null marks a plain word.
    std::optional<std::string>* option = word == "--class" ? &words.window_class
                                         : word == "--title" ? &words.title
                                         : word == "--in"    ? &words.in
                                         : word == "--id"    ? &words.id
                                         : word == "--screens" ? &words.screens
                                                             : nullptr;
    if (option == nullptr) {
      words.positional.push_back(word);
    } else if (at + 1 < args.size()) {
      *option = args[++at];
    } else {
      throw Usage{word + " takes a value"};
    }
  }
  return words;
}

// Callers cast the result to narrower types, so "most" has to be a value that the target type can
// hold, such as 0x7FFFFFFF for an int.
std::uint64_t ParseNumber(std::string_view text, std::uint64_t most, std::string_view what) {
  const std::optional<std::uint64_t> value = ParseNumberWord(text, most);
  if (!value) throw Usage{NotANumber(what, text, most)};
  return *value;
}

// 0 is refused because the window functions used here answer 0 for "not found". Whether a window
// has this handle is not asked; the call that uses it finds out.
ui::WindowHandle ParseHandle(std::string_view text) {
  const std::uint64_t handle = ParseNumber(text, 0xFFFFFFFF, "the window");
  if (handle == 0) throw Usage{"the window 0 is no window"};
  return static_cast<ui::WindowHandle>(handle);
}

std::string Quoted(std::u16string_view text) { return "\"" + text::Utf16ToUtf8Lossy(text) + "\""; }

// Both bounds are included. Commands with a control call this after Control(), so the handle is
// not counted: "pick 0x10 3" and "pick --in 0x20 --id 5 3" both arrive with the one word "3".
void ExpectCount(const Words& words, std::size_t least, std::size_t most, std::string_view command) {
  if (words.positional.size() < least || words.positional.size() > most) {
    throw Usage{"wrong number of arguments for '" + std::string(command) + "'"};
  }
}

// The control the words name, by handle (the first positional word, taken
// from them) or by --in WINDOW --id N; nothing, told, when the window has
// no such control.
std::optional<ui::WindowHandle> Control(Words& words, std::ostream& err) {
  // With neither option the first plain word must be the handle, and it is erased so that the
  // caller's own words start at index 0. One option without the other is a usage error, since a
  // control id means something only within its window.
  if (!words.in && !words.id) {
    if (words.positional.empty()) throw Usage{"no control: give its handle or --in WINDOW --id N"};
    const ui::WindowHandle handle = ParseHandle(words.positional.front());
    words.positional.erase(words.positional.begin());
    return handle;
  }
  if (!words.in || !words.id) throw Usage{"--in and --id go together"};
  const ui::WindowHandle window = ParseHandle(*words.in);
  const auto id = static_cast<std::uint32_t>(ParseNumber(*words.id, 0xFFFF, "the control id"));
  const ui::WindowHandle control = ui::FindControl(window, id);
  if (control == 0) {
    err << "trvdesktop: the window " << HandleText(window) << " has no control " << id << '\n';
    return std::nullopt;
  }
  return control;
}

// Callers pass the action itself as "status", so it has been tried by the time this runs. Both
// texts are built beforehand, whichever is printed, and so cannot depend on the result; Select(),
// whose text does, runs its action first.
int Done(Status status, const std::string& done, const std::string& what, std::ostream& out, std::ostream& err) {
  if (!status) {
    err << "trvdesktop: cannot " << what << ": " << DescribeError(status.error()) << '\n';
    return kExitFailed;
  }
  out << done << '\n';
  return kExitOk;
}

// "32" or "64" as the process declared itself; "?" for a process this one
// may not open (another user's) or that ended.
std::string Bitness(std::uint32_t process_id) {
  const auto process = ui::OpenProcess(ui::kProcessQueryLimitedInformation, process_id);
  bool wow64 = false;
  // The answer comes through the pointer, where true means a 32-bit process on a 64-bit system;
  // the return value tells only whether there is an answer.
  if (!process || !ui::IsWow64Process(*process, &wow64)) return "?";
  return wow64 ? "32" : "64";
}

int List(std::ostream& out) {
  (void)ui::EnumWindows([&](ui::WindowHandle window) {
    const auto info = ui::GetWindowInfo(window);
    if (!info) return true;  // gone meanwhile
    // Set to 0 because the result of the next call is dropped, and the window may go away between
    // the two calls.
    std::uint32_t process_id = 0;
    (void)ui::GetWindowThreadProcessId(window, &process_id);
    out << HandleText(window) << " pid " << process_id << ' ' << Bitness(process_id) << "-bit "
        << Quoted(info->class_name) << ' ' << Quoted(info->text) << '\n';
    return true;
  });
  return kExitOk;
}

int Wait(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 0, 0, "wait");
  if (!words.window_class) throw Usage{"wait needs --class"};
  const std::u16string window_class = text::Utf8ToUtf16Lossy(*words.window_class);
  const std::optional<std::u16string> title =
      words.title ? std::optional(text::Utf8ToUtf16Lossy(*words.title)) : std::nullopt;
  // The class is compared without regard to ASCII case, the title exactly. Without --title any
  // title will do, whereas an empty --title asks for a window with no text. Both are converted
  // before the wait, as the test may run many times.
  const ui::WindowHandle found = ui::WaitForTopLevelWindow([&](const ui::WindowInfo& info) {
    return text::EqualsIgnoringAsciiCase(info.class_name, window_class) && (!title || info.text == *title);
  });
  if (found == 0) {
    err << "trvdesktop: no window of class " << *words.window_class << (title ? " titled " + *words.title : "")
        << " came within " << ui::kDriverPatienceMs / 1000 << " s\n";
    return kExitFailed;
  }
  out << HandleText(found) << '\n';
  return kExitOk;
}

int Type(Words& words, std::istream& in, std::ostream& out, std::ostream& err) {
  // Control() goes first because it takes the handle out of the words that are counted next. Its
  // result is tested only after the count, so a wrong number of arguments gives kExitUsage even
  // when the control is missing as well.
  const auto control = Control(words, err);
  ExpectCount(words, 1, 1, "type");
  if (!control) return kExitFailed;
  SecureU16String typed;
  // A lone "-" as TEXT therefore cannot be typed literally from the command line, but it can be
  // given on standard input. The length limit of ReadSecretLine() holds for that way alone.
  if (words.positional[0] == "-") {
    auto line = ReadSecretLine(in);
    if (!line) throw Usage{"the text is " + std::string(kSecretRefused)};
    typed = std::move(*line);
  } else {
    const std::u16string wide = text::Utf8ToUtf16Lossy(words.positional[0]);
    typed.assign(wide.begin(), wide.end());
  }
  // The messages name the control and never the text, which may be a password.
  return Done(ui::Type(*control, std::u16string_view(typed.data(), typed.size())),
              "typed into " + HandleText(*control), "type into " + HandleText(*control), out, err);
}

int Press(Words& words, std::ostream& out, std::ostream& err) {
  const auto control = Control(words, err);
  ExpectCount(words, 0, 0, "press");
  if (!control) return kExitFailed;
  return Done(ui::Press(*control), "pressed " + HandleText(*control), "press " + HandleText(*control), out, err);
}

int Pick(Words& words, std::ostream& out, std::ostream& err) {
  const auto control = Control(words, err);
  ExpectCount(words, 1, 1, "pick");
  if (!control) return kExitFailed;
  // The bound is the largest int, so the cast cannot turn a large number into a negative index.
  const auto index = static_cast<int>(ParseNumber(words.positional[0], 0x7FFFFFFF, "the item"));
  return Done(ui::Pick(*control, index), "picked item " + words.positional[0] + " of " + HandleText(*control),
              "pick item " + words.positional[0] + " of " + HandleText(*control), out, err);
}

// Tells the rows the list has selected after the clicks, as a person then
// sees them.
int Select(Words& words, std::ostream& out, std::ostream& err) {
  const auto control = Control(words, err);
  ExpectCount(words, 1, SIZE_MAX, "select");
  if (!control) return kExitFailed;
  std::vector<int> rows;
  // All rows are parsed before the first click, so a bad number at the end leaves the selection as
  // it was.
  for (const std::string& row : words.positional) {
    rows.push_back(static_cast<int>(ParseNumber(row, 0x7FFFFFFF, "the row")));
  }
  const Status selected = ui::SelectRows(*control, rows);
  // The selection is read back from the list and not taken from the arguments, because a row given
  // twice is unselected again: for the rows 2 5 2 the line ends in ": 5". After a failure it is
  // not read, as Done() then prints the error.
  const std::optional<ui::ListViewInfo> list = selected ? ui::ListViewOf(*control) : std::nullopt;
  std::string now = "selected in " + HandleText(*control) + ":";
  for (const int row : list ? list->selected : std::vector<int>{}) now += " " + std::to_string(row);
  // A row number would have been added after the colon, so a colon still at the end means that
  // none was.
  if (now.ends_with(':')) now += " no row";
  return Done(selected, now, "select rows of " + HandleText(*control), out, err);
}

int Header(Words& words, std::ostream& out, std::ostream& err) {
  const auto control = Control(words, err);
  ExpectCount(words, 1, 1, "header");
  if (!control) return kExitFailed;
  const std::string& column = words.positional[0];
  // A bad column throws while the arguments are being worked out, before ClickHeader() is called.
  return Done(ui::ClickHeader(*control, static_cast<int>(ParseNumber(column, 0x7FFFFFFF, "the column"))),
              "clicked the header of column " + column + " of " + HandleText(*control),
              "click the header of column " + column + " of " + HandleText(*control), out, err);
}

int Keys(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 1, 2, "keys");
  const std::string& named = words.positional[0];
  // The chord is parsed before any key goes down, so a misspelt one presses nothing. WINDOW is a
  // second plain word here; --in is not looked at.
  const std::optional<ui::KeyChord> chord = ui::ParseKeyChord(named);
  if (!chord) throw Usage{"'" + named + "' is no key or chord such as ctrl+alt+q"};
  if (words.positional.size() == 1) {
    return Done(ui::PressKeys(chord->modifiers, chord->key), "pressed " + named, "press " + named, out, err);
  }
  const ui::WindowHandle window = ParseHandle(words.positional[1]);
  return Done(ui::PressKeysIn(window, chord->modifiers, chord->key), "pressed " + named + " in " + HandleText(window),
              "press " + named + " in " + HandleText(window), out, err);
}

int Text(Words& words, std::ostream& out, std::ostream& err) {
  const auto control = Control(words, err);
  ExpectCount(words, 0, 0, "text");
  if (!control) return kExitFailed;
  const auto info = ui::GetWindowInfo(*control);
  // This is where a window that is gone is noticed, since TextOf() below returns text and no
  // error. The same info serves the password test, which has to come before the text is fetched.
  if (!info) {
    err << "trvdesktop: cannot read " << HandleText(*control) << ": " << DescribeError(ui::kErrorInvalidWindowHandle)
        << '\n';
    return kExitFailed;
  }
  // What a password edit holds is never shown, whoever may read it.
  if (ui::IsPasswordEdit(*info)) {
    out << "(a password edit: its text is not shown)\n";
    return kExitOk;
  }
  out << text::Utf16ToUtf8Lossy(ui::TextOf(*control)) << '\n';
  return kExitOk;
}

int Close(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 1, 1, "close");
  const ui::WindowHandle window = ParseHandle(words.positional[0]);
  // The message is only posted: success means that it was queued, and the window may still be open
  // afterwards or may ask its user first.
  return Done(ui::PostMessage(window, ui::kWmClose, 0, 0), "posted WM_CLOSE to " + HandleText(window),
              "close " + HandleText(window), out, err);
}

int Broadcast(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 1, 3, "broadcast");
  const std::string& name = words.positional[0];
  // Both numbers are parsed before the name is registered, so a bad one leaves no message behind.
  // LPARAM stops at INTPTR_MAX because it is a signed type, and the cast below would make anything
  // larger negative.
  const auto wparam = words.positional.size() > 1 ? ParseNumber(words.positional[1], UINTPTR_MAX, "WPARAM") : 0;
  const auto lparam = words.positional.size() > 2 ? ParseNumber(words.positional[2], INTPTR_MAX, "LPARAM") : 0;
  const std::uint32_t message = ui::RegisterWindowMessage(name);
  if (message == 0) {
    err << "trvdesktop: cannot register the message '" << name << "'\n";
    return kExitFailed;
  }
  // Room for "0x", four digits and the closing NUL, 7 characters in all. Registered messages lie
  // between 0xC000 and 0xFFFF, so four digits are enough: 0xC123 prints as "0xc123".
  char number[8];
  std::snprintf(number, sizeof number, "0x%04x", message);
  return Done(ui::PostMessage(ui::kHwndBroadcast, message, static_cast<ui::WParam>(wparam),
                              static_cast<ui::LParam>(lparam)),
              "posted " + name + " (" + number + ") to every top-level window", "broadcast " + name, out, err);
}

int Save(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 2, 2, "save");
  const ui::WindowHandle window = ParseHandle(words.positional[0]);
  return Done(ui::SaveWindowPng(window, words.positional[1]), "saved " + HandleText(window) + " to " + words.positional[1],
              "save " + HandleText(window) + " to " + words.positional[1], out, err);
}

int Script(const Words& words, std::ostream& out, std::ostream& err) {
  ExpectCount(words, 1, 1, "script");
  // Stays unset without --screens, in which case no pictures are saved. The script's own result
  // becomes the exit status.
  const std::optional<std::filesystem::path> screens =
      words.screens ? std::optional<std::filesystem::path>(*words.screens) : std::nullopt;
  return RunDesktopScript("trvdesktop", words.positional[0], screens, {}, out, err);
}

// Expects a command from kCommands in args[0]. "words" is not const because Control() takes the
// handle out of it. Counts and numbers are checked in the command functions, before they act on a
// window.
int Run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& command = args[0];
  Words words = ParseWords(args);
  if (command == "list") return ExpectCount(words, 0, 0, "list"), List(out);
  if (command == "wait") return Wait(words, out, err);
  if (command == "type") return Type(words, in, out, err);
  if (command == "press") return Press(words, out, err);
  if (command == "pick") return Pick(words, out, err);
  if (command == "select") return Select(words, out, err);
  if (command == "header") return Header(words, out, err);
  if (command == "keys") return Keys(words, out, err);
  if (command == "text") return Text(words, out, err);
  if (command == "close") return Close(words, out, err);
  if (command == "broadcast") return Broadcast(words, out, err);
  if (command == "script") return Script(words, out, err);
  // Save has no test of its own, as it is the one command left. A name added to kCommands without
  // a line above would end up here and run as save.
  return Save(words, out, err);
}

constexpr std::string_view kCommands[] = {"list", "wait",  "type",      "press", "pick",  "select", "header",
                                          "keys", "text", "close", "broadcast", "save", "script"};

}  // namespace

int RunTrvdesktop(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const auto answered = AnswerHelpOrUnknownOption("trvdesktop", args, kUsage,
                                                      {"--class", "--title", "--in", "--id", "--screens"}, out, err)) {
    return *answered;
  }
  // The test for no words comes first, since args[0] is read right after it.
  if (args.empty() || std::find(std::begin(kCommands), std::end(kCommands), args[0]) == std::end(kCommands)) {
    err << "trvdesktop: " << (args.empty() ? "no command" : "unknown command '" + args[0] + "'") << '\n' << kUsage;
    return kExitUsage;
  }
  try {
    // The command line is checked whole before the desktop is touched.
    (void)ParseWords(args);
    // Every command passes kRead, even those that act on windows: a missing root has no session to
    // act on, so none is created.
    if (!PrepareMachineRoot("trvdesktop", RootUse::kRead, err)) return kExitFailed;
    return Run(args, in, out, err);
  } catch (const Usage& usage) {
    err << "trvdesktop: " << usage.what << '\n';
    return kExitUsage;
  }
}

}  // namespace torven::platform::tools
