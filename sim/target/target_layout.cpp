/*
 * Reads a description of windows and their nested controls from INI text and checks it strictly.
 * ReadTargetLayout loads the file and ParseTargetLayout runs a LayoutReader over its text. The
 * reader starts at [Target], follows the section names in windows= and controls= down the tree,
 * and marks each section as used on the way. Only then can it check that no section or key was
 * left over. Values come from the platform's INI lookup, while a separate index of lines supplies
 * line numbers and the list of what the text holds. Errors travel as a thrown Fault and end as the
 * caller's error string.
 */
#include "sim/target/target_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <utility>

#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"

namespace torven::sim::target {
namespace {

namespace ui = platform::ui;

// Deeper nesting than any dialog has; it keeps the reading's recursion short.
constexpr int kMaxNesting = 16;
// Coordinates far beyond the screen are a slip of the keyboard.
constexpr int kMaxCoordinate = 100000;

constexpr ui::Rect kNoRect{};

// Names must be in lower case here, because ReadStyle lowers the word before it compares. Windows
// and controls share this table, and a name is not checked against the class it is used with.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 13> kStyleNames{{
    {"popup", ui::kWsPopup},
    {"child", ui::kWsChild},
    {"visible", ui::kWsVisible},
    {"disabled", ui::kWsDisabled},
    {"caption", ui::kWsCaption},
    {"sysmenu", ui::kWsSysMenu},
    {"tabstop", ui::kWsTabStop},
    {"modalframe", ui::kDsModalFrame},
    {"password", ui::kEsPassword},
    {"autohscroll", ui::kEsAutoHScroll},
    {"defpushbutton", ui::kBsDefPushButton},
    {"center", ui::kSsCenter},
    {"dropdownlist", ui::kCbsDropDownList},
}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 1> kExStyleNames{{{"topmost", ui::kWsExTopmost}}};

enum class SectionKind { kTarget, kWindow, kControl };

// The keys CheckEveryLine accepts for each kind of section. A key newly read by the reader must be
// added here as well, or files that use it are refused.
constexpr std::string_view kTargetKeys[] = {"windows", "bits"};
constexpr std::string_view kWindowKeys[] = {"class", "title", "rect", "style", "ex_style", "controls"};
constexpr std::string_view kControlKeys[] = {"class", "id",       "text",     "rect",           "style",
                                             "ex_style", "label", "controls", "create_after_ms", "show_after_ms"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Carriage returns are stripped too, so files with CRLF line ends read the same as those with LF.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Returns at least one part, and keeps empty ones: "a, b" gives "a" and "b", while "a," gives "a"
// and an empty part that callers can refuse. The parts are views into `list`, whose text must
// outlive them.
std::vector<std::string_view> Split(std::string_view list, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = list.find(separator);
    parts.push_back(Trim(list.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    list.remove_prefix(at + 1);
  }
}

// The whole text must be a number that fits an int: "-12" is taken, while "12px", "+12" and an
// empty text are not.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A key line or a section line ("" key) of the file, as the INI reading
// sees it: where a value comes from, and which keys a section holds.
struct IniLine {
  std::size_t number = 0;
  std::string name;     // the section's name as written
  std::string section;  // lower case
  std::string key;      // lower case; "" for the section's own line
};

// Lists section lines and key lines in file order. One running entry carries the current section
// forward, so each key line is stored with the section it stands under; keys before the first
// section get an empty one.
std::vector<IniLine> IndexLines(std::string_view text) {
  std::vector<IniLine> lines;
  IniLine at;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = text.find('\n', start);
    const std::string_view line = Trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    // Blank and comment lines are counted too, so the numbers match what an editor shows.
    ++at.number;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      at.name = std::string(Trim(line.substr(1, line.size() - 2)));
      at.section = Lower(at.name);
      // Clears the key left from the line before, since an empty key is what marks a section's own
      // line.
      at.key.clear();
      lines.push_back(at);
    } else if (const auto equals = line.find('=');
               !line.empty() && line.front() != ';' && line.front() != '#' && equals != std::string_view::npos) {
      at.key = Lower(Trim(line.substr(0, equals)));
      lines.push_back(at);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Thrown inside this file only, and caught by ParseTargetLayout. It carries the finished message.
struct Fault {
  std::string what;
};

// Serves for one reading: `used_` fills up as the tree is walked and is not reset. The text is
// held as a view, so it must stay alive until Read returns.
class LayoutReader {
 public:
  explicit LayoutReader(std::string_view text) : text_(text), lines_(IndexLines(text)) {}

  TargetLayout Read() {
    TargetLayout layout;
    if (!HasSection("Target")) throw Fault{"the file has no [Target] section"};
    // Marking [Target] first also stops a window or control from naming it as its own section.
    Use("Target", SectionKind::kTarget, "");
    if (const auto bits = Value("Target", "bits")) {
      if (*bits != "32" && *bits != "64") Fail("Target", "bits", "'" + *bits + "' is neither 32 nor 64");
      layout.bits = *bits == "32" ? 32 : 64;
    }
    for (const std::string& name : Names("Target", "windows")) layout.windows.push_back(ReadWindow(name));
    // Has to come last: until the whole tree is read, a section not yet reached looks like one
    // that nothing names.
    CheckEveryLine();
    return layout;
  }

 private:
  std::optional<std::string> Value(std::string_view section, std::string_view key) const {
    return platform::FindIniValue(text_, section, key);
  }

  std::string Where(std::string_view section, std::string_view key) const {
    const std::string lower_section = Lower(section);
    const std::string lower_key = Lower(key);
    for (const IniLine& line : lines_) {
      if (line.section == lower_section && line.key == lower_key) {
        return "line " + std::to_string(line.number) + ", [" + std::string(section) + "] " + std::string(key);
      }
    }
    return "[" + std::string(section) + "] " + std::string(key);
  }

  [[noreturn]] void Fail(std::string_view section, std::string_view key, const std::string& what) const {
    throw Fault{Where(section, key) + ": " + what};
  }

  // A missing key has no line to point at, so the message names only the section and the key.
  std::string Required(std::string_view section, std::string_view key) const {
    auto value = Value(section, key);
    if (!value) throw Fault{"[" + std::string(section) + "] has no " + std::string(key) + "="};
    return *value;
  }

  bool HasSection(std::string_view section) const {
    const std::string lower = Lower(section);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const IniLine& line) { return line.section == lower && line.key.empty(); });
  }

  // Marks `section` used as `kind`; each section describes one thing.
  void Use(const std::string& section, SectionKind kind, const std::string& named_by) {
    // Section names are compared in lower case, so "Login" and "LOGIN" are the same section and
    // cannot both be used.
    const std::string lower = Lower(section);
    if (!HasSection(section)) throw Fault{named_by + " names the section [" + section + "], which the file does not have"};
    // emplace refuses a second use. This also ends loops: a control that lists itself or one of
    // its parents fails here before the recursion can go round.
    if (!used_.emplace(lower, kind).second) {
      throw Fault{named_by + " names the section [" + section + "], which is already used"};
    }
  }

  std::vector<std::string> Names(std::string_view section, std::string_view key) const {
    std::vector<std::string> names;
    const auto list = Value(section, key);
    // A missing key means an empty list, which is how a control without children is written.
    if (!list) return names;
    for (const std::string_view name : Split(*list, ',')) {
      if (name.empty()) Fail(section, key, "an empty name in '" + *list + "'");
      names.emplace_back(name);
    }
    return names;
  }

  std::u16string Text(std::string_view section, std::string_view key) const {
    return platform::text::Utf8ToUtf16Lossy(Value(section, key).value_or(""));
  }

  ui::Rect ReadRect(std::string_view section) const {
    const std::string value = Required(section, "rect");
    const std::vector<std::string_view> parts = Split(value, ',');
    std::array<int, 4> edges{};
    // A wrong count of parts skips the loop, so `edges` is not written past its four places. The
    // first bad edge stops it.
    bool good = parts.size() == edges.size();
    for (std::size_t at = 0; good && at < parts.size(); ++at) {
      const auto edge = ParseInt(parts[at]);
      good = edge && *edge >= -kMaxCoordinate && *edge <= kMaxCoordinate;
      if (good) edges[at] = *edge;
    }
    const ui::Rect rect{edges[0], edges[1], edges[2], edges[3]};
    // Equal edges are allowed: "10,20,10,40" is a rectangle of no width, while "10,20,5,40" is
    // refused.
    if (!good || rect.right < rect.left || rect.bottom < rect.top) {
      Fail(section, "rect", "'" + value + "' is not left,top,right,bottom with left <= right and top <= bottom");
    }
    return rect;
  }

  // Joins words split by "|", each a decimal number, a 0x number or a name from `names`.
  // "0x10|visible" gives 0x10 with the visible bit added. A given value replaces `fallback`
  // entirely, so a window whose style is only "popup" is not visible.
  template <std::size_t N>
  std::uint32_t ReadStyle(std::string_view section, std::string_view key, std::uint32_t fallback,
                          const std::array<std::pair<std::string_view, std::uint32_t>, N>& names) const {
    const auto value = Value(section, key);
    if (!value) return fallback;
    std::uint32_t style = 0;
    for (const std::string_view word : Split(*value, '|')) {
      std::uint32_t bits = 0;
      const bool hex = word.starts_with("0x") || word.starts_with("0X");
      const std::string_view digits = hex ? word.substr(2) : word;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, hex ? 16 : 10);
      // The number must use up the whole word. A bare "0x" has no digits, goes on to the name
      // search and is refused there.
      if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
        style |= bits;
        continue;
      }
      const auto named = std::find_if(names.begin(), names.end(),
                                      [&](const auto& entry) { return entry.first == Lower(word); });
      if (named == names.end()) Fail(section, key, "'" + std::string(word) + "' is neither a number nor a style name");
      style |= named->second;
    }
    return style;
  }

  // A missing key reads as 0, so callers cannot tell it from a written 0.
  std::uint32_t ReadNumber(std::string_view section, std::string_view key, std::uint32_t most) const {
    const auto value = Value(section, key);
    if (!value) return 0;
    const auto number = platform::ParseIniUnsigned(*value);
    if (!number || *number > most) {
      Fail(section, key, "'" + *value + "' is not a number from 0 to " + std::to_string(most));
    }
    return *number;
  }

  WindowLayout ReadWindow(const std::string& name) {
    Use(name, SectionKind::kWindow, "[Target] windows");
    WindowLayout window;
    window.section = name;
    window.class_name = platform::text::Utf8ToUtf16Lossy(Required(name, "class"));
    window.title = Text(name, "title");
    window.rect = ReadRect(name);
    // Without style= a window is a visible popup with a caption and a system menu.
    window.style = ReadStyle(name, "style", ui::kWsPopup | ui::kWsCaption | ui::kWsSysMenu | ui::kWsVisible,
                             kStyleNames);
    // Refused here and not masked off, so the file's author learns of it. ReadControl does the
    // reverse and adds the child bit itself.
    if ((window.style & ui::kWsChild) != 0) Fail(name, "style", "a top-level window is no child");
    window.ex_style = ReadStyle(name, "ex_style", 0, kExStyleNames);
    // Controls placed directly in the window are depth 1.
    window.children = ReadChildren(name, 1);
    return window;
  }

  std::vector<ControlLayout> ReadChildren(const std::string& parent, int depth) {
    std::vector<ControlLayout> children;
    for (const std::string& name : Names(parent, "controls")) {
      // Sits inside the loop, so a control at depth 16 is fine as long as it lists no controls of
      // its own; a name at depth 17 fails.
      if (depth > kMaxNesting) Fail(parent, "controls", "controls nest deeper than " + std::to_string(kMaxNesting));
      // Marked before the control is read, so that its own children already find it taken.
      Use(name, SectionKind::kControl, "[" + parent + "] controls");
      children.push_back(ReadControl(name, depth));
    }
    return children;
  }

  ControlLayout ReadControl(const std::string& name, int depth) {
    ControlLayout control;
    control.section = name;
    control.class_name = platform::text::Utf8ToUtf16Lossy(Required(name, "class"));
    control.text = Text(name, "text");
    // A control without label= is labelled with its section name as the parent wrote it.
    control.label = Value(name, "label").value_or(name);
    // Control ids are 16 bits wide in window messages, hence the limit of 65535.
    control.id = ReadNumber(name, "id", 0xFFFF);
    control.rect = ReadRect(name);
    // A control is a child window whatever else its style says.
    control.style = ReadStyle(name, "style", ui::kWsVisible, kStyleNames) | ui::kWsChild;
    if ((control.style & ui::kWsPopup) != 0) Fail(name, "style", "a control is no popup");
    control.ex_style = ReadStyle(name, "ex_style", 0, kExStyleNames);
    control.create_after_ms = ReadNumber(name, "create_after_ms", 0xFFFFFFFF);
    control.show_after_ms = ReadNumber(name, "show_after_ms", 0xFFFFFFFF);
    // A delay of 0 means none, so writing one delay and setting the other to 0 is accepted.
    if (control.create_after_ms != 0 && control.show_after_ms != 0) {
      Fail(name, "show_after_ms", "a control is either created late or shown late, not both");
    }
    control.children = ReadChildren(name, depth + 1);
    return control;
  }

  // Every key is one its section's kind takes, and every section is used:
  // a slip of the keyboard is told, not silently ignored.
  void CheckEveryLine() const {
    // Goes in file order, so the first stray line is the one reported.
    for (const IniLine& line : lines_) {
      const auto used = used_.find(line.section);
      if (used == used_.end()) {
        throw Fault{"line " + std::to_string(line.number) + ": " +
                    (line.section.empty() ? std::string("a key before any section")
                                          : "the section [" + line.name + "] is named by no windows= or controls=")};
      }
      // A section's own line has no key to check.
      if (line.key.empty()) continue;
      using Keys = std::span<const std::string_view>;
      const Keys keys = used->second == SectionKind::kTarget   ? Keys(kTargetKeys)
                        : used->second == SectionKind::kWindow ? Keys(kWindowKeys)
                                                               : Keys(kControlKeys);
      if (std::find(keys.begin(), keys.end(), line.key) == keys.end()) {
        throw Fault{"line " + std::to_string(line.number) + ", [" + line.name + "]: unknown key '" + line.key + "'"};
      }
    }
  }

  std::string_view text_;
  std::vector<IniLine> lines_;
  std::map<std::string, SectionKind> used_;
};

}  // namespace

// `error` is written on failure only; after a success it keeps what it held before.
std::optional<TargetLayout> ParseTargetLayout(std::string_view text, std::string& error) {
  try {
    TargetLayout layout = LayoutReader(text).Read();
    // A missing windows= reads as an empty list and gets this far, since Names does not treat it
    // as an error.
    if (layout.windows.empty()) throw Fault{"[Target] windows= names no window"};
    return layout;
  } catch (const Fault& fault) {
    error = fault.what;
    return std::nullopt;
  }
}

std::optional<TargetLayout> ReadTargetLayout(const std::string& file, std::string& error) {
  std::error_code failure;
  // The size is asked for first, so an oversized file is refused before any of it is loaded. The
  // error_code form reports a missing file without throwing.
  const std::uintmax_t size = std::filesystem::file_size(file, failure);
  if (failure) {
    error = file + ": cannot be read: " + failure.message();
    return std::nullopt;
  }
  if (size > platform::kIniFileLimit) {
    error = file + ": larger than " + std::to_string(platform::kIniFileLimit) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that could not be opened shows up here. An empty one passes, and then fails in the
  // parser for want of a [Target] section.
  if (!in) {
    error = file + ": cannot be read";
    return std::nullopt;
  }
  auto layout = ParseTargetLayout(text.str(), error);
  // Puts the file name in front of the parser's message, which knows only lines and sections.
  if (!layout) error = file + ": " + error;
  return layout;
}

}  // namespace torven::sim::target
