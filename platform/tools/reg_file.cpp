/*
 * Turns registry-file text into a RegFile and back again. Parsing takes one line at a time and
 * picks section or value by the first character that is not blank; a value joins the last section
 * read, so the order of lines carries meaning. Hex data may pull further lines from the same line
 * source, which keeps line numbers right. The first failure fills the caller's error, when there
 * is one, and ends the parse. Formatting goes the other way and falls back to hex wherever a
 * value's type or bytes would not survive a more readable form.
 */
#include "platform/tools/reg_file.h"

#include <cstdio>

#include "platform/registry/failure.h"
#include "platform/text.h"

namespace torven::platform::tools {
namespace {

using registry::Failure;
using registry::kRegBinary;
using registry::kRegDword;
using registry::kRegQword;
using registry::kRegSz;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Strips spaces and tabs only; blank or empty text gives an empty view. The result points into the
// caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Folds only A to Z, whatever the locale; other bytes, those of non-ASCII UTF-8 among them, must
// match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// What an escape in quoted text stands for: \\, \", \n (LF) and \r (CR).
std::optional<char> Unescape(char escape) {
  switch (escape) {
    case '\\':
    case '"':
      return escape;
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    default:
      return std::nullopt;
  }
}

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// 1 to `max_digits` hex digits.
std::optional<std::uint64_t> ParseHexNumber(std::string_view text, std::size_t max_digits) {
  // The length limit also guards the shift below: 16 digits fill the 64 bits exactly, and one more
  // would push the top digit out. "1f" goes 0, 1, 0x1f and gives 31. Signs, blanks and a 0x prefix
  // fail as non-digits.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    const std::optional<unsigned> digit = HexDigit(c);
    if (!digit) return std::nullopt;
    number = (number << 4) | *digit;
  }
  return number;
}

std::string Hex(std::uint64_t number, int digits) {
  // Room for 16 digits and the terminator. `digits` is a minimum width that pads with zeros: 10 in
  // 8 digits is "0000000a", while a type number in 1 digit takes as many as it needs.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(number));
  return buffer;
}

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else {
      if (c == '\\' || c == '"') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + '"';
}

// A [key] line's key: as it is, or quoted when a name holds a line break.
std::string FormatSectionKey(const KeyPath& key) {
  const std::string path = FormatKeyPath(key);
  return HasLineBreak(path) ? Quote(path) : path;
}

// Text of REG_SZ data that the quoted form carries exactly: one terminator
// at the end, no other NUL, valid UTF-16, no line break.
std::optional<std::string> PlainString(std::span<const std::uint8_t> data) {
  // Data under 2 bytes has no room for a terminator, and an odd size is no whole number of UTF-16
  // units. Passing this test also means there is a last unit for back() to read.
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string units = registry::FromStringData(data);
  if (units.back() != u'\0') return std::nullopt;
  units.pop_back();
  if (units.find(u'\0') != std::u16string::npos) return std::nullopt;
  std::optional<std::string> text = text::Utf16ToUtf8(units);
  if (!text || HasLineBreak(*text)) return std::nullopt;
  return text;
}

// A deletion comes first, since its type and data carry nothing. The number forms require the
// exact size: REG_DWORD bytes 0a 00 00 00 give dword:0000000a, but three bytes under that type
// fall through to hex(N), which keeps both type and length.
std::string FormatData(const RegValue& value) {
  if (value.remove) return "-";
  if (value.type == kRegSz) {
    if (std::optional<std::string> text = PlainString(value.data)) return Quote(*text);
  }
  if (value.type == kRegDword && value.data.size() == 4) return "dword:" + Hex(NumberFromLittleEndian(value.data), 8);
  if (value.type == kRegQword && value.data.size() == 8) return "qword:" + Hex(NumberFromLittleEndian(value.data), 16);
  const std::string prefix = value.type == kRegBinary ? "hex:" : "hex(" + Hex(value.type, 1) + "):";
  return prefix + FormatHexBytes(value.data);
}

// Lines of the text, without their LF or CRLF ends, counted from 1.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // Lines are views into the text. "a\n" gives "a" and then an empty line, and empty text gives
  // one empty line; `done_` is what ends the reading, because an empty rest can still be a line to
  // hand out.
  bool Next(std::string_view& line) {
    if (done_) return false;
    const std::size_t end = rest_.find('\n');
    line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(end + 1);
    }
    // Takes off one CR at most; any further CR stays part of the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }

  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
  bool done_ = false;
};

// Reads one text once, from the header to the end. A method that fails has already filled the
// error through Fail, so its callers pass on only the number and leave the message and line of the
// actual fault in place.
class Parser {
 public:
  Parser(std::string_view text, RegFileError* error) : lines_(text), error_(error) {}

  Result<RegFile> Run() {
    std::string_view line;
    // The header must be the very first line, ahead of comments and blank lines. Blanks around it
    // are allowed, but its letter case must match.
    if (!lines_.Next(line) || Trim(line) != kRegFileHeader) {
      return Fail(1, "the first line must be '" + std::string(kRegFileHeader) + "'");
    }
    RegFile file;
    while (lines_.Next(line)) {
      // Checked for comments too. ParseStringData relies on this when it converts with the lossy
      // function. Continuation lines of a hex list don't pass here; ParseHexBytes lets through
      // only digits, commas and blanks.
      if (!text::Utf8ToUtf16(line)) return Fail(lines_.number(), "the line is not valid UTF-8");
      const std::string_view trimmed = Trim(line);
      if (trimmed.empty() || trimmed[0] == ';') continue;
      if (trimmed[0] == '[') {
        Result<RegSection> section = ParseSection(trimmed);
        if (!section) return Failure{section.error()};
        file.sections.push_back(std::move(*section));
      } else if (trimmed[0] == '@' || trimmed[0] == '"') {
        // Has to precede the uses of back(), which needs at least one section.
        if (file.sections.empty()) return Fail(lines_.number(), "a value needs a [key] line above it");
        if (file.sections.back().remove) return Fail(lines_.number(), "a deleted [-key] cannot have values");
        Result<RegValue> value = ParseValue(trimmed);
        if (!value) return Failure{value.error()};
        file.sections.back().values.push_back(std::move(*value));
      } else {
        return Fail(lines_.number(), "expected a [key] line, a value line or a ; comment");
      }
    }
    return file;
  }

 private:
  Failure Fail(std::size_t line, std::string message) {
    // The caller may pass no error to fill; the returned number is the same either way.
    if (error_ != nullptr) *error_ = RegFileError{line, std::move(message)};
    return Failure{kErrorInvalidData};
  }

  Result<RegSection> ParseSection(std::string_view line) {
    const std::size_t number = lines_.number();
    // The last ']' closes the key, so names may hold brackets: [HKLM\a]b] names the key a]b.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return Fail(number, "a [key] line needs a closing ']'");
    const std::string_view after = Trim(line.substr(close + 1));
    const bool flag = !after.empty();
    // An ordinary comment is refused here, so a misspelt marker is reported instead of being
    // skipped.
    if (flag && (after[0] != ';' || Trim(after.substr(1)) != kEveryoneMaySetMarker)) {
      return Fail(number, "only '; " + std::string(kEveryoneMaySetMarker) + "' may follow a [key]");
    }
    // Starts after the '['. The '-' comes off before the quote is looked for, so a deleted key
    // with a quoted path is written [-"..."], as FormatRegFile does.
    std::string_view body = line.substr(1, close - 1);
    const bool remove = !body.empty() && body[0] == '-';
    if (remove) body.remove_prefix(1);
    if (remove && flag) return Fail(number, "a deleted [-key] cannot carry a flag");
    // Declared out here because `body` becomes a view into it and is still read by ParseKeyPath
    // after the block ends.
    std::string quoted_path;
    if (!body.empty() && body[0] == '"') {  // a key whose names hold line breaks
      std::size_t at = 0;
      Result<std::string> path = ParseQuoted(body, at);
      if (!path) return Failure{path.error()};
      if (at != body.size()) return Fail(number, "unexpected text after the quoted key");
      quoted_path = std::move(*path);
      body = quoted_path;
    }
    std::optional<KeyPath> key = ParseKeyPath(body);
    if (!key) {
      return Fail(number, "unknown hive: use HKEY_LOCAL_MACHINE, HKLM, HKEY_CURRENT_USER or HKCU");
    }
    return RegSection{std::move(*key), remove, flag, {}, number};
  }

  // A "quoted" text starting at `at`; `at` moves past the closing quote.
  Result<std::string> ParseQuoted(std::string_view line, std::size_t& at) {
    std::string text;
    // On entry `at` stands on the opening quote, which the first step skips. Bytes are copied one
    // by one, so UTF-8 sequences pass through unchanged.
    for (++at; at < line.size(); ++at) {
      char c = line[at];
      if (c == '"') {
        ++at;
        return text;
      }
      if (c == '\\') {
        // Steps onto the character after the backslash. A backslash that ends the line has none
        // and fails like an unknown escape.
        const std::optional<char> escaped = ++at == line.size() ? std::nullopt : Unescape(line[at]);
        if (!escaped) return Fail(lines_.number(), "only \\\\, \\\", \\n and \\r are escapes in quoted text");
        c = *escaped;
      }
      text += c;
    }
    return Fail(lines_.number(), "a quoted text has no closing quote");
  }

  // The line starts with '@' or a quote. '@' leaves the name empty, which is the default value,
  // and "" as a name means the same. Reading the name with ParseQuoted first keeps an '=' inside
  // it from being taken for the separator.
  Result<RegValue> ParseValue(std::string_view line) {
    RegValue value;
    value.line = lines_.number();
    std::size_t at = 1;
    if (line[0] == '"') {
      at = 0;
      Result<std::string> name = ParseQuoted(line, at);
      if (!name) return Failure{name.error()};
      value.name = std::move(*name);
    }
    const std::string_view rest = Trim(line.substr(at));
    if (rest.empty() || rest[0] != '=') return Fail(value.line, "expected '=' after the value name");
    if (Status status = ParseData(Trim(rest.substr(1)), value); !status) return Failure{status.error()};
    return value;
  }

  // Expects trimmed data. The bare - deletes the value, while "-" in quotes is a string of one
  // character. The prefixes match in lower case only.
  Status ParseData(std::string_view data, RegValue& value) {
    if (data == "-") {
      value.remove = true;
      return kSuccess;
    }
    if (!data.empty() && data[0] == '"') return ParseStringData(data, value);
    if (data.starts_with("dword:")) return ParseNumberData(data.substr(6), 8, kRegDword, value);
    if (data.starts_with("qword:")) return ParseNumberData(data.substr(6), 16, kRegQword, value);
    if (data.starts_with("hex:")) {
      value.type = kRegBinary;
      return ParseHexData(data.substr(4), value);
    }
    if (data.starts_with("hex(")) {
      // For hex(2):25,00 the ")" is at index 5, so the type is the one digit from index 4 and the
      // bytes start at index 7.
      const std::size_t close = data.find("):");
      const std::optional<std::uint64_t> type =
          close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(4, close - 4), 8);
      if (!type) return Fail(value.line, "hex(N): needs a type number of 1 to 8 hex digits");
      value.type = static_cast<registry::ValueType>(*type);
      return ParseHexData(data.substr(close + 2), value);
    }
    return Fail(value.line, "unknown data: use \"text\", dword:, qword:, hex:, hex(N): or -");
  }

  Status ParseStringData(std::string_view data, RegValue& value) {
    std::size_t at = 0;
    Result<std::string> text = ParseQuoted(data, at);
    if (!text) return text.error();
    if (at != data.size()) return Fail(value.line, "unexpected text after the closing quote");
    std::u16string units = text::Utf8ToUtf16Lossy(*text);  // the line is valid UTF-8
    // Stored strings include their terminator, the one PlainString takes off when writing. An
    // empty text therefore stores a single NUL unit, not zero bytes.
    units.push_back(u'\0');
    value.type = kRegSz;
    value.data = registry::ToStringData(units);
    return kSuccess;
  }

  Status ParseNumberData(std::string_view digits, std::size_t max_digits, registry::ValueType type,
                         RegValue& value) {
    const std::optional<std::uint64_t> number = ParseHexNumber(digits, max_digits);
    if (!number) {
      return Fail(value.line, "expected 1 to " + std::to_string(max_digits) + " hex digits");
    }
    value.type = type;
    // Two digits make a byte, so dword: stores 4 bytes and qword: 8, however few digits were
    // typed: dword:a becomes 0a 00 00 00.
    value.data = NumberToLittleEndian(*number, max_digits / 2);
    return kSuccess;
  }

  // A hex list, continued over the following lines while a line ends in '\'.
  Status ParseHexData(std::string_view first, RegValue& value) {
    std::string list(Trim(first));
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      std::string_view next;
      if (!lines_.Next(next)) return Fail(value.line, "the hex list goes on past the end of the file");
      list += Trim(next);
    }
    std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(list);
    if (!bytes) {
      return Fail(value.line, "expected hex bytes like 01,a2,ff (at most " +
                                  std::to_string(registry::kMaxValueSize) + ")");
    }
    value.data = std::move(*bytes);
    return kSuccess;
  }

  LineReader lines_;
  RegFileError* error_;
};

}  // namespace

// Only the first backslash splits; the rest is kept as it stands, a trailing backslash included.
// "HKLM" and "HKLM\" both give an empty path, the hive's root.
std::optional<KeyPath> ParseKeyPath(std::string_view text) {
  const std::size_t separator = text.find('\\');
  const std::string_view hive = text.substr(0, separator);
  KeyPath key;
  if (EqualsIgnoringAsciiCase(hive, "HKEY_LOCAL_MACHINE") || EqualsIgnoringAsciiCase(hive, "HKLM")) {
    key.hive = registry::Hive::kLocalMachine;
  } else if (EqualsIgnoringAsciiCase(hive, "HKEY_CURRENT_USER") || EqualsIgnoringAsciiCase(hive, "HKCU")) {
    key.hive = registry::Hive::kCurrentUser;
  } else {
    return std::nullopt;
  }
  if (separator != std::string_view::npos) key.path = text.substr(separator + 1);
  return key;
}

std::string FormatKeyPath(const KeyPath& key) {
  std::string text = key.hive == registry::Hive::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!key.path.empty()) text += '\\' + key.path;
  return text;
}

// Blank text means no bytes, yet an empty entry between or after commas fails: " 01 , ff" gives 1
// and 255, while "01," and "1" are refused.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  if (Trim(text).empty()) return bytes;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the count runs past the end, and substr then takes all that is left.
    const std::string_view token = Trim(text.substr(start, comma - start));
    const std::optional<std::uint64_t> byte = token.size() == 2 ? ParseHexNumber(token, 2) : std::nullopt;
    // The size is tested before adding, so exactly kMaxValueSize bytes are accepted and one more
    // is refused.
    if (!byte || bytes.size() == registry::kMaxValueSize) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) return bytes;
    start = comma + 1;
  }
}

std::string FormatHexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ',';
    text += Hex(bytes[i], 2);
  }
  return text;
}

// Lowest byte first: 266 in 4 bytes is 0a 01 00 00. `size` must not exceed 8, as a shift by 64
// bits or more is undefined.
std::vector<std::uint8_t> NumberToLittleEndian(std::uint64_t number, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return bytes;
}

std::uint64_t NumberFromLittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t number = 0;
  // Runs from the last byte, the highest, down to the first: 0a 01 00 00 gives 0x10a, which is
  // 266. No bytes give 0.
  for (std::size_t i = bytes.size(); i > 0; --i) number = (number << 8) | bytes[i - 1];
  return number;
}

Result<RegFile> ParseRegFile(std::string_view text, RegFileError* error) {
  if (text.size() > kMaxRegFileSize) {
    if (error != nullptr) *error = RegFileError{0, "the file is larger than 64 MiB"};
    return Result<RegFile>::Error(kErrorInvalidData);
  }
  // Must come off before parsing, or the first line would not equal the header.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return Parser(text, error).Run();
}

// Each section starts with a line break of its own, which leaves a blank line above it. An empty
// value name is written as '@'.
std::string FormatRegFile(const RegFile& file) {
  std::string out = std::string(kRegFileHeader) + '\n';
  for (const RegSection& section : file.sections) {
    out += section.remove ? "\n[-" : "\n[";
    out += FormatSectionKey(section.key) + ']';
    if (section.everyone_may_set) out += " ; " + std::string(kEveryoneMaySetMarker);
    out += '\n';
    for (const RegValue& value : section.values) {
      out += value.name.empty() ? "@" : Quote(value.name);
      out += '=' + FormatData(value) + '\n';
    }
  }
  return out;
}

}  // namespace torven::platform::tools
