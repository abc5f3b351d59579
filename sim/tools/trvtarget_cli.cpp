#include "sim/tools/trvtarget_cli.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/desktop.h"
#include "sim/target/target_layout.h"
#include "sim/target/target_windows.h"

namespace torven::sim::tools {
namespace {

using platform::tools::kExitFailed;
using platform::tools::kExitOk;
using platform::tools::kExitUsage;

constexpr std::string_view kUsage = R"(Usage: trvtarget [--bits 32|64] [--record FILE] LAYOUT.ini
Shows the windows LAYOUT.ini describes on the session desktop of the machine
root named by TORVEN_ROOT, as a program of the session would, and records
every message they get, one line each: window handle, class, message number
and name, sent or posted, wParam, lParam, and the text of the text messages
(a password edit's only by its length). Its OK button (id 1) prints the
logon its edits hold ("logon: user "alice", password of 9 characters"),
never a password itself; Cancel (id 2) or WM_CLOSE closes a window. It ends
when its main window (the first) is closed or it gets WM_QUIT.
  --bits 32|64    declares the process 32-bit (or 64-bit) before its first
                  window; overrides bits= of the file
  --record FILE   the record goes to FILE instead of standard output
LAYOUT.ini:
  [Target]   windows=NAME,... (the first is the main window), bits=32|64
  [NAME]     a window: class, title, rect=left,top,right,bottom, style,
             ex_style, controls=NAME,...
  [NAME]     a control: class, id, text, rect (in its parent), style,
             ex_style, label (its name in the logon line), controls (the
             controls inside it), create_after_ms or show_after_ms
  style: a number (0x... for hex) or names joined by '|': popup child visible
  disabled caption sysmenu tabstop modalframe password autohscroll
  defpushbutton center dropdownlist; ex_style: topmost
Exit status: 0 once the main window closed, 1 when the layout cannot be
read or its windows cannot be made, 2 for a wrong command line.
)";

int Usage(std::string_view problem, std::ostream& err) {
  err << "trvtarget: " << problem << '\n' << kUsage;
  return kExitUsage;
}

struct Options {
  std::string layout;
  std::optional<std::uint32_t> bits;
  std::string record;
};

}  // namespace

int RunTrvtarget(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (const auto answered =
          platform::tools::AnswerHelpOrUnknownOption("trvtarget", args, kUsage, {"--bits", "--record"}, out, err)) {
    return *answered;
  }
  Options options;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const bool has_value = at + 1 < args.size();
    if (args[at] == "--bits" && has_value) {
      const std::string& bits = args[++at];
      if (bits != "32" && bits != "64") return Usage("--bits takes 32 or 64, not '" + bits + "'", err);
      options.bits = bits == "32" ? 32 : 64;
    } else if (args[at] == "--record" && has_value) {
      options.record = args[++at];
    } else if (args[at].starts_with("--") || !options.layout.empty()) {
      return Usage("unexpected '" + args[at] + "'", err);
    } else {
      options.layout = args[at];
    }
  }
  if (options.layout.empty()) return Usage("no layout file", err);

  std::string error;
  auto layout = target::ReadTargetLayout(options.layout, error);
  if (!layout) {
    err << "trvtarget: " << error << '\n';
    return kExitFailed;
  }
  if (!platform::tools::PrepareMachineRoot("trvtarget", platform::tools::RootUse::kRead, err)) return kExitFailed;
  std::ofstream record_file;
  if (!options.record.empty()) {
    record_file.open(options.record, std::ios::trunc);
    if (!record_file) {
      err << "trvtarget: cannot write the record to " << options.record << '\n';
      return kExitFailed;
    }
  }
  const std::uint32_t bits = options.bits.value_or(layout->bits);
  if (const platform::Status declared = platform::ui::DeclareProcessBitness(bits); !declared) {
    err << "trvtarget: cannot declare the process " << bits << "-bit: " << platform::tools::DescribeError(declared.error())
        << '\n';
    return kExitFailed;
  }
  auto windows = target::TargetWindows::Create(*layout, options.record.empty() ? out : record_file, out);
  if (!windows) {
    err << "trvtarget: cannot show the windows of " << options.layout << ": "
        << platform::tools::DescribeError(windows.error()) << '\n';
    return kExitFailed;
  }
  (*windows)->Run();
  return kExitOk;
}

}  // namespace torven::sim::tools
