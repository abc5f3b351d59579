/*
 * Helpers that command-line tools share: they answer help and unknown options, check or create the
 * machine root folder, put error numbers into words and read a secret from a stream. The option
 * and root checks print their own messages, so the caller has only to go on or exit by the result.
 * Error wording has one general path, and failed writes are first tested for missing root rights.
 */
#include "platform/tools/tool_messages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/last_error.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace torven::platform::tools {
namespace fs = std::filesystem;

std::optional<int> AnswerHelpOrUnknownOption(std::string_view program, std::span<const std::string> args,
                                             std::string_view usage, std::initializer_list<std::string_view> options,
                                             std::ostream& out, std::ostream& err) {
  // Arguments from "--" on are operands and are not looked at. Help is searched for first, so it
  // wins over an unknown option standing before it. No result means the tool should carry on.
  const auto end = std::find(args.begin(), args.end(), "--");
  const auto asks_help = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
  if (std::any_of(args.begin(), end, asks_help)) {
    out << usage;
    return kExitOk;
  }
  for (auto arg = args.begin(); arg != end; ++arg) {
    if (!arg->starts_with("--")) continue;
    // Compares the part before '=': "--name=x" is looked up as "--name". Arguments with a single
    // dash, such as "-x", are not checked and stay with the caller.
    const std::string_view name = std::string_view(*arg).substr(0, arg->find('='));
    if (std::find(options.begin(), options.end(), name) != options.end()) continue;
    err << program << ": unknown option '" << *arg << "'\n" << usage;
    return kExitUsage;
  }
  return std::nullopt;
}

std::optional<int> AnswerHelpOrUnknownOption(std::string_view program, int argc, char** argv, std::string_view usage,
                                             std::initializer_list<std::string_view> options, std::ostream& out,
                                             std::ostream& err) {
  // Leaves out the program's own name, so argc must be at least 1.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return AnswerHelpOrUnknownOption(program, args, usage, options, out, err);
}

bool PrepareMachineRoot(std::string_view tool, RootUse use, std::ostream& err) {
  const fs::path root = MachineRoot();
  const char* named = std::getenv("TORVEN_ROOT");
  // A variable that is set but empty is reported as not set.
  const std::string source = named != nullptr && *named != '\0' ? " (TORVEN_ROOT)" : " (TORVEN_ROOT is not set)";
  std::error_code error;
  // This overload reports through `error` instead of throwing. A missing folder fails both tests
  // below and is then refused for reading or created for other uses.
  const fs::file_status status = fs::status(root, error);
  if (fs::is_directory(status)) return true;
  if (fs::exists(status)) {
    err << tool << ": machine root " << root.string() << source << " is not a folder\n";
    return false;
  }
  if (use == RootUse::kRead) {
    err << tool << ": machine root " << root.string() << source
        << " does not exist: nothing is set up there (trvinstall and trvreg import set a machine up)\n";
    return false;
  }
  if (!CreateMachineRoot(error)) {
    err << tool << ": cannot create the machine root " << root.string() << source << ": " << error.message() << '\n';
    return false;
  }
  err << tool << ": created the machine root " << root.string() << source << '\n';
  return true;
}

std::string DescribeError(Win32Error code) {
  // The system's own words where it has them, as a clause: "the account
  // already exists (2224)"; the registry's two of its own besides.
  std::string words(Win32ErrorText(code));
  if (!words.empty()) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    if (words.back() == '.') words.pop_back();
  } else if (code == registry::kErrorBadDb) {
    words = "the registry database is unreadable";
  } else if (code == registry::kErrorRegistryIoFailed) {
    words = "the registry database cannot be read or written";
  } else {
    words = "error";
  }
  return words + " (" + std::to_string(code) + ")";
}

std::string DescribeWriteError(Win32Error code, registry::Hive hive) {
  // The hint appears only when this process may not write the machine hive. If it may, access was
  // denied for some other reason and the general wording stands.
  if (code == kErrorAccessDenied && hive == registry::Hive::kLocalMachine && !registry::MayWriteMachineHive()) {
    return "needs root: writing machine settings (" + std::to_string(code) + ")";
  }
  return DescribeError(code);
}

std::optional<SecureU16String> ReadSecretLine(std::istream& in) {
  // Four UTF-8 bytes at most for each unit, and a '\r' before the line end.
  constexpr std::size_t kMaxLineBytes = kMaxSecretLength * 4 + 1;
  SecureString line;
  // The size is tested before the read, so an overlong line stops one byte past the limit, enough
  // to tell it from a full one. The '\n' is consumed but not stored. End of input also ends the
  // line, so an empty stream gives an empty secret, not a failure.
  for (char c; line.size() <= kMaxLineBytes && in.get(c) && c != '\n';) line.push_back(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineBytes - 1 || std::find(line.begin(), line.end(), '\0') != line.end()) return std::nullopt;
  const std::u16string wide = text::Utf8ToUtf16Lossy(std::string_view(line.data(), line.size()));
  SecureU16String password(wide.begin(), wide.end());
  SecureWipe(const_cast<char16_t*>(wide.data()), wide.size() * sizeof(char16_t));
  // The byte limit is only a rough bound: an ASCII line passes it at up to four times the allowed
  // length, so the units are counted as well.
  if (password.size() > kMaxSecretLength) return std::nullopt;
  return password;
}

}  // namespace torven::platform::tools
