/*
 * Turns an argument list into one command run and an exit status. RunTrvlogon takes off an
 * optional leading --module pair, checks the command's name, prepares the machine root and chooses
 * the string table, and only then dispatches. The authentication, watch and emergency-key commands
 * are tried first; the others either read the registry through PrintValue or call an MHubBase and
 * pass its HRESULT to Report. Failed HRESULTs become words in DescribeResult.
 */
#include "logon/tools/trvlogon_cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/settings/reg_key_ex.h"
#include "common/settings/setting.h"
#include "logon/common/module_resources.h"
#include "logon/common/server/mhub_base.h"
#include "logon/resources/logon_resources.h"
#include "logon/tools/trvlogon_auth.h"
#include "platform/byte_order.h"
#include "platform/data_module.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace torven::logon {
namespace {

namespace tools = platform::tools;
namespace registry = platform::registry;
using com::HRESULT;

constexpr char kUsage[] =
    "usage: trvlogon [--module credprov|gina] settings | fetch-settings | write-security-log N | "
    "upload-security-log | authenticate [RUN OPTIONS] 0|2 NAME | authenticate [RUN OPTIONS] 1 [GROUP] | "
    "watch [RUN OPTIONS] [0 NAME | 1 [GROUP]] | check-emergency-key\n"
    "RUN OPTIONS: --unlock (the unlock screen), --firmware-keys FILE [--sensor SENSOR] (a simulated K-7 in this "
    "process, its firmware keyed by FILE; SENSOR 8 hex digits, default 4b370001), --snapshots DIR (PNG pictures of "
    "the dialogs the run shows). watch with a mode runs that authentication once a finger is laid.\n";

// A command needs an entry here as well as a branch in RunTrvlogon: a name missing from this list
// is refused as unknown before any branch is reached.
constexpr std::string_view kCommands[] = {"settings",     "fetch-settings", "write-security-log", "upload-security-log",
                                          "authenticate", "watch",          "check-emergency-key"};

std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// The words for a failed call: WinINet's own texts for its numbers.
std::string DescribeResult(HRESULT result) {
  // The cast to unsigned keeps the masks free of sign trouble. A high half of 0x8007 marks a Win32
  // error carried in an HRESULT: 0x80072EE7 passes the test and leaves 0x2EE7, which is 12007 and
  // so falls in the WinINet range below. Any other high half is printed as plain hex.
  const auto code = static_cast<std::uint32_t>(result);
  if ((code & 0xFFFF0000u) != 0x80070000u) return Hex(result);
  const std::uint32_t win32 = code & 0xFFFF;
  if (win32 >= 12000 && win32 <= 12175) {
    if (auto wininet = platform::LoadDataModule("wininet.dll")) {
      if (auto text = (*wininet)->FindText(platform::ui::TextKind::kMessage, win32, platform::ui::kLanguageEnglishUs,
                                           platform::ui::LanguageMatch::kFallBack)) {
        // Message texts usually end in a line break, which is cut off so that the number can
        // follow on the same line.
        std::string words = platform::text::Utf16ToUtf8Lossy(*text);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
        return words + " (" + std::to_string(win32) + ")";
      }
    }
  }
  // Also reached for a WinINet number when the DLL cannot be loaded or holds no text for it.
  return tools::DescribeError(win32);
}

// Prints the value, or why it cannot be read (then false).
bool PrintValue(std::ostream& out, std::u16string_view path, std::u16string_view name) {
  // The name goes out first, so that a value or a bracketed reason completes the same line in
  // every case.
  out << platform::text::Utf16ToUtf8Lossy(name) << ": ";
  CRegKeyEx key;
  if (const platform::Win32Error opened = key.Open(registry::Hive::kLocalMachine, path)) {
    out << "(" << tools::DescribeError(opened) << ")\n";
    return false;
  }
  registry::ValueType type = registry::kRegNone;
  std::uint32_t size = 0;
  // Queried without a buffer to learn the type, which decides below how the data is read and
  // printed.
  if (const platform::Win32Error queried = key.QueryValue(name, &type, nullptr, &size)) {
    out << "(" << tools::DescribeError(queried) << ")\n";
    return false;
  }
  std::u16string text;
  if (type == registry::kRegDword) {
    std::uint8_t bytes[4] = {};
    size = sizeof bytes;
    (void)key.QueryValue(name, &type, bytes, &size);
    // Assembled byte by byte from the stored order: 68 00 00 00 prints as 0x00000068.
    const std::uint32_t value = platform::LoadLittleEndian32(bytes);
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", value);
    out << number << '\n';
  } else if (type == registry::kRegMultiSz && key.QueryMultiStringValue(name, text) == platform::kSuccess) {
    std::string joined;
    // An empty entry ends the list, so "a\0b\0\0" prints as [a, b] and an empty list as [].
    for (std::size_t at = 0; at < text.size() && text[at] != u'\0';) {
      const std::size_t end = text.find(u'\0', at);
      joined += (joined.empty() ? "" : ", ") + platform::text::Utf16ToUtf8Lossy(text.substr(at, end - at));
      at = end + 1;
    }
    out << "[" << joined << "]\n";
  } else if (key.QueryStringValue(name, text) == platform::kSuccess) {
    out << platform::text::Utf16ToUtf8Lossy(text) << '\n';
  } else {
    // A type that cannot be shown as text still counts as read, because the value exists; only its
    // type number is printed.
    out << "(type " << type << ")\n";
  }
  return true;
}

// Fails when not one setting could be read: nothing is set up to show.
int ShowSettings(std::ostream& out, std::ostream& err) {
  const MHubGinaSetting gina;
  const std::u16string root = MHub::Setting().GetKeyPath();
  const std::u16string provider = MHub::ProviderSetting(u"ModalHub.NetworkAuthenticationProvider").GetKeyPath();
  bool any_read = PrintValue(out, gina.GetKeyPath(), u"QVX_SERVER");
  for (std::u16string_view name : {u"LOGON_MODE_MASK", u"SEQUENTIAL_MODE", u"USE_ALGORITHM"}) {
    // The call stands to the left of || on purpose: the other way round, the first value read
    // would short-circuit the rest and they would not be printed.
    any_read = PrintValue(out, gina.GetKeyPath(), name) || any_read;
  }
  any_read = PrintValue(out, MHub::CFilterSetting().GetKeyPath(), u"Enable") || any_read;
  any_read = PrintValue(out, root, u"EMKEY") || any_read;
  for (std::u16string_view name : {u"VERIFY_CERT", u"SERVER_LIST", u"CERT_URL_LIST"}) {
    any_read = PrintValue(out, provider, name) || any_read;
  }
  out << "SECURITY_LOG:";
  CRegKeyEx list;
  // Opening the key is enough to count as read, so an empty log prints a bare heading and is no
  // failure.
  const bool log_read = list.Open(registry::Hive::kLocalMachine, gina.GetSecurityLogKeyPath()) == platform::kSuccess;
  if (log_read) {
    std::u16string name;
    std::u16string data;
    for (std::uint32_t index = 0; list.EnumValue(index, name, data) == platform::kSuccess; ++index) {
      out << ' ' << platform::text::Utf16ToUtf8Lossy(name);
    }
  }
  out << '\n';
  if (!any_read && !log_read) {
    err << "trvlogon: none of the settings could be read: the logon modules are not set up here\n";
    return tools::kExitFailed;
  }
  return tools::kExitOk;
}

// Success codes other than S_OK, such as S_FALSE, are told as "nothing to do" and still exit with
// kExitOk.
int Report(std::string_view what, HRESULT result, std::ostream& out, std::ostream& err) {
  if (com::FAILED(result)) {
    err << "trvlogon: " << what << " failed: " << DescribeResult(result) << '\n';
    return tools::kExitFailed;
  }
  out << what << ": " << (result == com::S_OK ? "done" : "nothing to do") << " (" << Hex(result) << ")\n";
  return tools::kExitOk;
}

}  // namespace

int RunTrvlogon(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // The run options are listed although this function does not read them: they travel on in `rest`
  // to RunAuthenticate and RunWatch, and must not be turned away here as unknown.
  if (const auto answered = tools::AnswerHelpOrUnknownOption(
          "trvlogon", args, kUsage, {"--module", "--unlock", "--firmware-keys", "--sensor", "--snapshots"}, out, err)) {
    return *answered;
  }
  std::size_t at = 0;
  const platform::ui::ResourceSet* module = &CredProvResources();
  // Only a leading --module with a value is taken. Without a value it stays in place as the
  // command's name and fails the lookup below.
  if (args.size() >= 2 && args[0] == "--module") {
    if (args[1] == "gina") {
      module = &GinaResources();
    } else if (args[1] != "credprov") {
      err << kUsage;
      return tools::kExitUsage;
    }
    at = 2;
  }
  if (at >= args.size()) {
    err << kUsage;
    return tools::kExitUsage;
  }
  const std::string& command = args[at];
  // Cannot wrap below zero, since `at` was just checked to be less than the size.
  const std::size_t operands = args.size() - at - 1;
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    err << "trvlogon: unknown command '" << command << "'\n" << kUsage;
    return tools::kExitUsage;
  }
  if (!tools::PrepareMachineRoot("trvlogon", tools::RootUse::kRead, err)) return tools::kExitFailed;
  // Set before any command runs, because the chosen table supplies the folder names and texts they
  // use.
  SetModuleResources(module);
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  // kExitUsage doubles as "not handled yet". A command that returns it for bad operands matches
  // none of the branches further down and so ends at the shared usage text.
  int status = tools::kExitUsage;
  if (command == "authenticate") status = RunAuthenticate(rest, in, out, err);
  if (command == "watch") status = RunWatch(rest, in, out, err);
  if (command == "check-emergency-key" && operands == 0) status = RunCheckEmergencyKey(in, out, err);
  if (status != tools::kExitUsage) return status;
  MHubBase base;
  if (command == "settings" && operands == 0) return ShowSettings(out, err);
  if (command == "fetch-settings" && operands == 0) return Report(command, base.FetchServerSettings(), out, err);
  if (command == "upload-security-log" && operands == 0) return Report(command, base.UploadSecurityLog(), out, err);
  if (command == "write-security-log" && operands == 1) {
    const std::string& text = args[at + 1];
    std::uint32_t entry = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), entry);
    // The whole operand must be a number that fits: "104x" stops early, while "-1" and an empty
    // string give an error. The range of entries is not checked here.
    if (error == std::errc() && end == text.data() + text.size()) {
      return Report(command + " " + text, base.WriteSecurityLog(entry), out, err);
    }
  }
  err << kUsage;
  return tools::kExitUsage;
}

}  // namespace torven::logon
