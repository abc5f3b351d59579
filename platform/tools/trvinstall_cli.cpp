/*
 * Answers --help and --list from fixed text and the payload table, and otherwise hands the named
 * settings to InstallProtectedSettings in a single call. Both options count only as the first
 * argument. Results go to one stream and messages to the other, and the return value is the
 * process's exit status.
 */
#include "platform/tools/trvinstall_cli.h"

#include <string_view>

#include "platform/tools/installer.h"
#include "platform/tools/trvreg_cli.h"

namespace torven::platform::tools {
namespace {

constexpr std::string_view kUsage = R"(Usage: trvinstall [--list] [SETTING...]
Writes the product's protected settings under the machine root named by
TORVEN_ROOT, as the setup program does (as root only). Without SETTING,
every setting is written.

  --list   name each setting and what it is for

Exit status: 0 done, 1 failed, 2 wrong command line.
)";

}  // namespace

int RunTrvinstall(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return kExitOk;
  }
  if (!args.empty() && args[0] == "--list") {
    if (args.size() != 1) {
      err << kUsage;
      return kExitUsage;
    }
    for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) {
      out << payload.name << "  (" << payload.bytes.size() << " bytes)  " << payload.purpose << '\n';
    }
    return kExitOk;
  }
  // Checks every argument before the install call, so a stray option after a valid name, as in
  // "NAME --list", ends with the usage and writes nothing.
  for (const std::string& arg : args) {
    if (arg.starts_with('-')) {
      err << kUsage;
      return kExitUsage;
    }
  }
  if (const Status installed = InstallProtectedSettings(args); !installed) {
    err << "trvinstall: cannot write the protected settings (error " << installed.error() << ")\n";
    return kExitFailed;
  }
  // An empty list stood for every setting in the call above, so the report takes its names from
  // the payload table instead.
  if (args.empty()) {
    for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) out << "wrote " << payload.name << '\n';
  } else {
    for (const std::string& name : args) out << "wrote " << name << '\n';
  }
  return kExitOk;
}

}  // namespace torven::platform::tools
