/*
 * Carries out one registry command per run. The command word is looked up in a table of argument
 * counts and root uses, the machine root is prepared, and a handler parses KEY and works through a
 * registry handle or the registry-file functions. Text and numbers from the command line are
 * encoded to raw value bytes on the way in and decoded again for listing. Bad arguments give exit
 * status 2 with the command's usage, and failed operations give 1 with a message.
 */
#include "platform/tools/trvreg_cli.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/registry.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"

namespace torven::platform::tools {
namespace {

using registry::Access;
using registry::Key;
using registry::ValueType;

// One line per command, shown with a usage error of that command.
struct CommandUsage {
  std::string_view command;
  std::string_view line;
};

// Feeds both the full help and the usage shown after an error. The names must match kCommandShapes
// and the comparisons in Commands::Run. Continuation lines are indented 32 columns to line up with
// the descriptions once FullUsage has put two spaces before each entry.
constexpr CommandUsage kCommandUsage[] = {
    {"import", "import FILE                   apply a registry file, whole or not at all"},
    {"export", "export KEY [FILE]             write KEY and its tree as a registry file\n"
               "                                (to standard output without FILE)"},
    {"show", "show KEY                      list KEY's values and subkeys"},
    {"set", "set KEY NAME TYPE DATA        set a value, creating KEY when missing;\n"
            "                                NAME \"\" is the key's default value"},
    {"delete", "delete KEY [NAME]             delete value NAME, or KEY with its whole tree"},
    {"add", "add KEY                       create KEY"},
    {"allow-user-values", "allow-user-values KEY on|off  let every user set and delete KEY's values,\n"
                          "                                or stop it"},
};

constexpr std::string_view kUsageHead = R"(Usage: trvreg COMMAND ARGUMENTS
Edits the registry of the machine root named by TORVEN_ROOT (default
/var/lib/torven for root, else ~/.local/share/torven). Writing machine keys
(HKEY_LOCAL_MACHINE) needs root.

Commands:
)";

constexpr std::string_view kUsageTail = R"(
KEY is HKEY_LOCAL_MACHINE\path or HKEY_CURRENT_USER\path (or HKLM, HKCU).

TYPE and DATA for set:
  REG_SZ, REG_EXPAND_SZ   text
  REG_MULTI_SZ            texts separated by the two characters \0
  REG_DWORD, REG_QWORD    a number, decimal or 0x hex
  REG_BINARY, REG_NONE    hex bytes such as 01,02,ff

Registry files:
  Torven Registry 1
  ; a comment
  [HKEY_LOCAL_MACHINE\Software\Example]
  @="the default value"
  "Text"="C:\\with \"quotes\""        escapes: \\ \" \n (line feed) \r (return)
  "Count"=dword:0000000a
  "Big"=qword:00000000000000ff
  "Blob"=hex:01,02,ff                 a line ending in \ goes on below
  "Path"=hex(2):25,00,00,00           any type by number; text as UTF-16LE
  "Gone"=-                            deletes the value
  [HKLM\Software\Shared] ; everyone-may-set
                                      every user may set this key's values
  [-HKLM\Software\Old]                deletes the key and its tree
  ["HKLM\\Two\nLines"]                a key whose name holds a line break,
                                      quoted with the escapes above

Exit status: 0 done, 1 failed, 2 wrong command line.
)";

std::string FullUsage() {
  std::string usage(kUsageHead);
  for (const CommandUsage& entry : kCommandUsage) usage += "  " + std::string(entry.line) + '\n';
  return usage + std::string(kUsageTail);
}

struct TypeName {
  std::string_view name;
  ValueType type;
};

// Read in both directions: ParseTypeName accepts just these names, and TypeNameOf falls back to a
// number for a type that is not here. A type added here also needs a case in EncodeData unless its
// DATA is to be given as hex bytes.
constexpr TypeName kTypeNames[] = {
    {"REG_NONE", registry::kRegNone},     {"REG_SZ", registry::kRegSz},
    {"REG_EXPAND_SZ", registry::kRegExpandSz}, {"REG_BINARY", registry::kRegBinary},
    {"REG_DWORD", registry::kRegDword},   {"REG_MULTI_SZ", registry::kRegMultiSz},
    {"REG_QWORD", registry::kRegQword},
};

// Reports a failure of the command itself.
int Failed(std::ostream& err, const std::string& message) {
  err << "trvreg: " << message << '\n';
  return kExitFailed;
}

// A wrong command line: what is wrong, then the usage of `command` (or the
// list of commands when there is no such command).
int WrongUsage(std::ostream& err, std::string_view command, const std::string& message) {
  err << "trvreg: " << message << '\n';
  // Compares by the command member. Run passes an empty name when there is no valid command, which
  // matches no entry and so leads to the list of commands.
  const auto* entry = std::ranges::find(kCommandUsage, command, &CommandUsage::command);
  if (entry == std::end(kCommandUsage)) {
    err << "Usage: trvreg COMMAND ARGUMENTS, a COMMAND of:";
    for (const CommandUsage& known : kCommandUsage) err << ' ' << known.command;
    err << "\nRun 'trvreg --help' for more.\n";
  } else {
    err << "Usage: trvreg " << entry->line << '\n';
  }
  return kExitUsage;
}

// Accepts any letter case and an optional REG_ prefix: "dword" becomes "DWORD", then "REG_DWORD".
// Upper-casing has to come first, or "reg_sz" would fail the prefix test and turn into
// "REG_REG_SZ". The parameter is a copy because it is edited in place.
std::optional<ValueType> ParseTypeName(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (!text.starts_with("REG_")) text = "REG_" + text;
  for (const TypeName& entry : kTypeNames) {
    if (entry.name == text) return entry.type;
  }
  return std::nullopt;
}

std::string TypeNameOf(ValueType type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return std::string(entry.name);
  }
  // Keeps values of unlisted types printable, for example "type 8".
  return "type " + std::to_string(type);
}

// Decimal, or hex after 0x; nullopt above `max`.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
  int base = 10;
  // std::from_chars does not take a 0x prefix itself, so it is cut off here: "0x1F" is parsed as
  // "1F" in base 16 and gives 31.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t number = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  // The end check refuses trailing characters such as the x in "12x". A number too big for 64 bits
  // is reported through `failure`, a smaller one still above the type's range through `max`. A
  // minus sign fails too, as the target is unsigned.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || number > max) {
    return std::nullopt;
  }
  return number;
}

// DATA of `set` as the 8-bit SetValue takes it (text as UTF-8 with its
// terminators); nullopt when it does not fit the type.
std::optional<std::vector<std::uint8_t>> EncodeData(ValueType type, std::string_view data) {
  switch (type) {
    case registry::kRegSz:
    case registry::kRegExpandSz: {
      std::vector<std::uint8_t> bytes(data.begin(), data.end());
      bytes.push_back(0);
      return bytes;
    }
    case registry::kRegMultiSz: {
      // Each text with its terminator, then the list's terminator.
      std::vector<std::uint8_t> bytes;
      // Splits at the two typed characters \0, not at a NUL byte. For a\0b the separator is at 1,
      // so "a" and a zero are added and start becomes 3; no further separator is found, so "b" and
      // a zero follow and start becomes 6, past the size of 4. With the last zero the bytes are a
      // 0 b 0 0. Empty DATA skips the loop and gives the list terminator alone.
      for (std::size_t start = 0; start <= data.size() && !data.empty();) {
        const std::size_t separator = std::min(data.find("\\0", start), data.size());
        bytes.insert(bytes.end(), data.begin() + start, data.begin() + separator);
        bytes.push_back(0);
        start = separator + 2;
      }
      bytes.push_back(0);
      return bytes;
    }
    case registry::kRegDword:
    case registry::kRegQword: {
      const std::size_t size = type == registry::kRegDword ? 4 : 8;
      // The limit follows the type, so 4294967296 is refused for REG_DWORD but fits REG_QWORD.
      const std::optional<std::uint64_t> number =
          ParseNumber(data, size == 4 ? 0xFFFFFFFFu : ~std::uint64_t{0});
      if (!number) return std::nullopt;
      return NumberToLittleEndian(*number, size);
    }
    default:
      // Of the types ParseTypeName can return, REG_BINARY and REG_NONE arrive here.
      return ParseHexBytes(data);
  }
}

// A value's data as `show` prints it.
std::string DescribeData(const RegValue& value) {
  const std::u16string units = registry::FromStringData(value.data);
  switch (value.type) {
    case registry::kRegSz:
    case registry::kRegExpandSz:
      // Shows the text up to its first NUL. Without one, find returns npos and substr keeps the
      // whole string, so data stored without a terminator still prints.
      return text::Utf16ToUtf8Lossy(std::u16string_view(units).substr(0, units.find(u'\0')));
    case registry::kRegMultiSz: {
      std::string joined;
      // The reverse of the splitting in EncodeData: units a 0 b 0 0 give "a", then "b", and the
      // empty text at index 4 ends the list, printed as a\0b. The min below covers a last text
      // that has no terminator.
      for (std::size_t start = 0; start < units.size() && units[start] != u'\0';) {
        const std::size_t end = std::min(units.find(u'\0', start), units.size());
        if (!joined.empty()) joined += "\\0";
        joined += text::Utf16ToUtf8Lossy(std::u16string_view(units).substr(start, end - start));
        start = end + 1;
      }
      return joined;
    }
    case registry::kRegDword:
    case registry::kRegQword: {
      // Data of the wrong length for its number type leaves the switch and is printed as hex
      // bytes, so malformed values can still be inspected.
      if (value.data.size() != (value.type == registry::kRegDword ? 4u : 8u)) break;
      const std::uint64_t number = NumberFromLittleEndian(value.data);
      std::ostringstream text;
      // The number 10 prints as "0xa (10)".
      text << "0x" << std::hex << number << std::dec << " (" << number << ")";
      return text.str();
    }
    default:
      break;
  }
  return FormatHexBytes(value.data);
}

// How each command uses the machine root and how many arguments it takes
// (the command's name included).
struct CommandShape {
  std::string_view command;
  std::size_t min_args;
  std::size_t max_args;
  RootUse root;
};

// The minimum counts guard the fixed args_ indexes used by the handlers. RootUse::kRead does not
// mark a command that changes nothing: delete and allow-user-values have it as well, but they open
// existing keys, while set and add create them.
constexpr CommandShape kCommandShapes[] = {
    {"import", 2, 2, RootUse::kSetUp}, {"export", 2, 3, RootUse::kRead}, {"show", 2, 2, RootUse::kRead},
    {"set", 5, 5, RootUse::kSetUp},    {"delete", 2, 3, RootUse::kRead}, {"add", 2, 2, RootUse::kSetUp},
    {"allow-user-values", 3, 3, RootUse::kRead},
};

// Holds one command line for the length of one Run. The arguments and streams are borrowed, not
// copied, so they must outlive the object.
class Commands {
 public:
  Commands(std::span<const std::string> args, std::ostream& out, std::ostream& err)
      : args_(args), out_(out), err_(err) {}

  int Run() {
    if (args_.empty()) return WrongUsage(err_, "", "no command given");
    const std::string& command = args_[0];
    if (command == "--help" || command == "-h" || command == "help") {
      out_ << FullUsage();
      return kExitOk;
    }
    // The name and the argument count are settled before the machine root is prepared, so a
    // mistyped command gets its usage message whatever state the root is in.
    const auto* shape = std::ranges::find(kCommandShapes, command, &CommandShape::command);
    if (shape == std::end(kCommandShapes)) return WrongUsage(err_, "", "unknown command '" + command + "'");
    if (args_.size() < shape->min_args || args_.size() > shape->max_args) {
      return WrongUsage(err_, command, "wrong number of arguments for " + command);
    }
    if (!PrepareMachineRoot("trvreg", shape->root, err_)) return kExitFailed;
    if (command == "import") return Import(args_[1]);
    if (command == "export") return Export();
    if (command == "show") return Show();
    if (command == "set") return Set();
    if (command == "delete") return Delete();
    if (command == "add") return Add();
    // Only allow-user-values is left here, since the name was found in kCommandShapes. A command
    // added to that table needs its own branch above, or it would run this one.
    return AllowUserValues();
  }

 private:
  // The KEY argument; nullopt (with a message) when it names no hive.
  std::optional<KeyPath> KeyArgument() {
    std::optional<KeyPath> key = ParseKeyPath(args_[1]);
    if (!key) {
      // The returned status is dropped here, so each caller returns kExitUsage itself when it gets
      // nullopt.
      WrongUsage(err_, args_[0],
                 "KEY '" + args_[1] + "' must start with HKEY_LOCAL_MACHINE, HKLM, HKEY_CURRENT_USER or HKCU");
    }
    return key;
  }

  int FailedOn(const std::string& what, Win32Error code) { return Failed(err_, what + ": " + DescribeError(code)); }

  int WriteFailedOn(const std::string& what, Win32Error code, registry::Hive hive) {
    return Failed(err_, what + ": " + DescribeWriteError(code, hive));
  }

  int Import(const std::string& file) {
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(file, size_error);
    if (size_error) return Failed(err_, "cannot read " + file + ": " + size_error.message());
    // Tested on the reported size, before a buffer of that size is allocated.
    if (size > kMaxRegFileSize) return Failed(err_, file + " is larger than 64 MiB");
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // read fails when it gets fewer bytes than asked for, so a file that shrank after its size was
    // taken is refused rather than parsed with zeros at its end. An empty file passes and is left
    // to the parser.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
      return Failed(err_, "cannot read " + file);
    }
    RegFileError error;
    Result<RegFile> parsed = ParseRegFile(text, &error);
    if (parsed) {
      // Reached only with a file that parsed completely, so a syntax error on the last line stops
      // the import before any key is touched. Both steps report through the same `error`.
      if (Status status = ImportRegFile(*parsed, &error); status) return kExitOk;
    }
    const std::string where = error.line == 0 ? file : file + ":" + std::to_string(error.line);
    return Failed(err_, where + ": " + error.message + (parsed ? " (nothing of the file was applied)" : ""));
  }

  int Export() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    RegFileError error;
    Result<RegFile> file = ExportKey(*key, &error);
    if (!file) return Failed(err_, error.message);
    // The whole tree has been read and is formatted in memory before any output, so a key that
    // cannot be read leaves an existing FILE as it was.
    const std::string text = FormatRegFile(*file);
    if (args_.size() == 2) {
      out_ << text;
      return out_ ? kExitOk : Failed(err_, "cannot write to standard output");
    }
    // Whole or not at all, through a new file renamed over the old one.
    constexpr mode_t kExportMode = 0644;
    const Status written = files::WriteFileAtomically(args_[2], files::AsBytes(text), kExportMode);
    return written ? kExitOk : Failed(err_, "cannot write " + args_[2]);
  }

  int Show() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    // The key, its values and its subkey names are all fetched before the first line is printed,
    // so a failure gives a message and no partial listing.
    Result<Key> handle = Key::Open(key->hive, key->path, Access::kRead);
    if (!handle) return FailedOn("cannot open " + args_[1], handle.error());
    Result<RegSection> section = ReadSection(*handle, *key);
    if (!section) return FailedOn("cannot read " + args_[1], section.error());
    Result<std::vector<std::string>> subkeys = ReadSubkeyNames(*handle);
    if (!subkeys) return FailedOn("cannot list the subkeys of " + args_[1], subkeys.error());
    const std::string name = FormatKeyPath(*key);
    out_ << name << (section->everyone_may_set ? "  (every user may set values)" : "") << '\n';
    for (const RegValue& value : section->values) {
      // The default value has an empty name, which would otherwise leave a blank column.
      out_ << "    " << (value.name.empty() ? "(Default)" : value.name) << "    "
           << TypeNameOf(value.type) << "    " << DescribeData(value) << '\n';
    }
    for (const std::string& subkey : *subkeys) out_ << name << '\\' << subkey << '\n';
    return kExitOk;
  }

  int Set() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    const std::optional<ValueType> type = ParseTypeName(args_[3]);
    if (!type) return WrongUsage(err_, "set", "unknown TYPE '" + args_[3] + "'");
    // TYPE and DATA are checked before Key::Create, because that call makes a missing key; in the
    // other order, a typing mistake would leave a new key behind.
    const std::optional<std::vector<std::uint8_t>> data = EncodeData(*type, args_[4]);
    if (!data) return WrongUsage(err_, "set", "DATA '" + args_[4] + "' does not fit " + TypeNameOf(*type));
    Result<Key> handle = Key::Create(key->hive, key->path, Access::kAll);
    if (!handle) return WriteFailedOn("cannot open " + args_[1], handle.error(), key->hive);
    // An empty NAME is passed on unchanged and addresses the key's default value. The string_view
    // selects the 8-bit form of SetValue, the one EncodeData prepares its bytes for.
    if (Status status = handle->SetValue(std::string_view(args_[2]), *type, *data); !status) {
      return WriteFailedOn("cannot set \"" + args_[2] + "\" in " + args_[1], status.error(), key->hive);
    }
    return kExitOk;
  }

  int Delete() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    // A third argument, even an empty one, means a single value: NAME "" deletes the default
    // value, while leaving NAME out deletes the key with its tree.
    if (args_.size() == 3) {
      Result<Key> handle = Key::Open(key->hive, key->path, Access::kAll);
      if (!handle) return WriteFailedOn("cannot open " + args_[1], handle.error(), key->hive);
      Status status = handle->DeleteValue(std::string_view(args_[2]));
      return status ? kExitOk
                    : WriteFailedOn("cannot delete \"" + args_[2] + "\" in " + args_[1], status.error(), key->hive);
    }
    // DeleteTree takes a path below the handle it is called on, so the hive's root is opened
    // rather than the key that is to go.
    Result<Key> root = Key::Open(key->hive, "", Access::kAll);
    if (!root) return WriteFailedOn("cannot open the hive of " + args_[1], root.error(), key->hive);
    Status status = root->DeleteTree(key->path);
    return status ? kExitOk : WriteFailedOn("cannot delete " + args_[1], status.error(), key->hive);
  }

  int Add() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    // Creating the key is the whole effect. The handle is used only to tell success from failure,
    // so read access is enough.
    Result<Key> handle = Key::Create(key->hive, key->path, Access::kRead);
    return handle ? kExitOk : WriteFailedOn("cannot create " + args_[1], handle.error(), key->hive);
  }

  int AllowUserValues() {
    const std::optional<KeyPath> key = KeyArgument();
    if (!key) return kExitUsage;
    const std::string& setting = args_[2];
    // Only the exact lower-case words pass. Without this test, the comparison below would take any
    // other word, such as "ON", for off.
    if (setting != "on" && setting != "off") {
      return WrongUsage(err_, "allow-user-values", "expected on or off, not '" + setting + "'");
    }
    // Opens rather than creates, so a mistyped KEY is reported as an error instead of becoming a
    // new key.
    Result<Key> handle = Key::Open(key->hive, key->path, Access::kWrite);
    if (!handle) return WriteFailedOn("cannot open " + args_[1], handle.error(), key->hive);
    Status status = handle->SetUsersMaySetValues(setting == "on");
    return status ? kExitOk : WriteFailedOn("cannot change the flag of " + args_[1], status.error(), key->hive);
  }

  std::span<const std::string> args_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunTrvreg(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return Commands(args, out, err).Run();
}

}  // namespace torven::platform::tools
