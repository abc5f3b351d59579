/*
 * Turns one command line into one installer action. RunTrvinstall looks at the first argument, and
 * the matching Run function checks the rest, calls the module that does the work and prints
 * results to `out` and failures to `err`. A first argument that is no known command falls through
 * to RunSettings, which takes the arguments as setting names and rejects options. No state is kept
 * between calls, and the returned value is the program's exit status.
 */
#include "setup/trvinstall/trvinstall_cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/cert_store.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "setup/trvinstall/com_server_registration.h"
#include "setup/trvinstall/host_provisioning.h"
#include "setup/trvinstall/installer.h"
#include "setup/trvinstall/module_installation.h"
#include "setup/trvinstall/provider_registration.h"
#include "platform/tools/tool_messages.h"

namespace torven::platform::tools {
namespace {

// These one-line forms are what WrongUsage prints. kUsage repeats them in its first lines, so a
// changed command has to be changed in both places.
constexpr std::string_view kSettingsUsage = "trvinstall [--list] [SETTING...]";
constexpr std::string_view kProvisionUsage =
    "trvinstall --provision PROGRAM --admin-text TEXT --secret-key TEXT [OPTION...]";
constexpr std::string_view kRegisterUsage = "trvinstall --register-provider MODULE [--framework MODULE]";
constexpr std::string_view kModulesUsage = "trvinstall --install-modules FILE...";
constexpr std::string_view kServerUsage = "trvinstall --register-server MODULE | --unregister-server MODULE";
constexpr std::string_view kRootUsage = "trvinstall --add-root-certificate FILE";

constexpr std::string_view kUsage = R"(Usage: trvinstall [--list] [SETTING...]
       trvinstall --provision PROGRAM --admin-text TEXT --secret-key TEXT [OPTION...]
       trvinstall --register-provider MODULE [--framework MODULE]
       trvinstall --install-modules FILE...
       trvinstall --register-server MODULE | --unregister-server MODULE
       trvinstall --add-root-certificate FILE
Writes the product's protected settings under the machine root named by
TORVEN_ROOT (default /var/lib/torven for root), as the setup program does;
writing machine settings needs root. A missing machine root is created.
Without SETTING, every setting is written.

  --list   name each setting and what it is for

--provision sets up the host program PROGRAM (its base name) for the
security wrapper NvCryptoBridge.dll: the wrapper's protected settings, the
administrator text (kept when the machine has one), restriction mode 4, the
secret key and record cipher, and the verification and identification
parameters. Options:

  --admin-text TEXT      the machine's administrator text
  --secret-key TEXT      6 to 32 characters with upper and lower case and a digit
  --cipher NAME          aes256 (default), 3des, or a cipher number
  --max-fmr N            ceiling of the false match rate (default 2147483647)
  --failure-limit N      failed matches before a lock-out (default 0: none)
  --lock-minutes N       length of a lock-out (default 0)
  --disclose-fmr 0|1     report achieved rates as measured (default 1)
  --challenge-key TEXT   answer challenges with HMAC-SHA1 under TEXT
                         (default: with the end-user certificate's signature)
  --certificate FILE     install this certificate (PEM or DER) into the
                         machine's store ROOT and name it the program's
                         signing and end-user certificate
  --certificate-key FILE its private key (PEM or DER), for signing
  --wrapper PATH         the wrapper module (default NvCryptoBridge.dll in
                         the machine's modules folder)

--register-provider registers the service provider MODULE (a path) in
the BioAPI component registry from its own schema, through the installation
utility of the framework (default NvBioAPI.dll in the machine's modules
folder), with MODULE's absolute path as the path it is loaded from.

--install-modules copies each module FILE (such as the data modules
netmsg.dll, wininet.dll, SharedText.dll and VeinGuideText.dll) into the
machine's modules folder, where modules named without a folder are found;
all of them or, when one fails, none.

--register-server runs the COM server MODULE's DllRegisterServer, which
writes its classes, ProgIDs, AppID, type library and interfaces under
HKEY_CLASSES_ROOT (the machine hive's Software\Classes) with the path it
was loaded from; --unregister-server runs its DllUnregisterServer, which
removes them. MODULE is a path, or a bare name in the modules folder.

--add-root-certificate adds the certificate FILE (PEM or DER) to the
machine's store ROOT, whose certificates are the machine's trusted roots.

The texts are given on the command line, where other processes of the
machine can see them while it runs.

Exit status: 0 done, 1 failed, 2 wrong command line.
)";

// A wrong command line: what is wrong and the one-line usage.
int WrongUsage(std::ostream& err, std::string_view usage, const std::string& message) {
  err << "trvinstall: " << message << "\nUsage: " << usage << "\nRun 'trvinstall --help' for more.\n";
  return kExitUsage;
}

// Takes the whole text or nothing: "12x", an empty text and a value too large for Integer all give
// nullopt.
template <class Integer>
std::optional<Integer> ParseNumber(std::string_view text) {
  Integer value{};
  // from_chars does not accept a "0x" prefix, so it selects base 16 and is cut off first: "0x6610"
  // is parsed as "6610" and gives 26128. A bare "0x" leaves an empty text, which is refused.
  const int base = text.starts_with("0x") ? 16 : 10;
  if (base == 16) text.remove_prefix(2);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text that is neither name has to be a number, decimal or with 0x. Whether that number is a
// usable cipher is not decided here.
std::optional<std::uint32_t> ParseCipher(std::string_view text) {
  if (text == "aes256") return 0x6610;
  if (text == "3des") return 0x6603;
  return ParseNumber<std::uint32_t>(text);
}

// The options after "--provision PROGRAM", or what is wrong with them.
struct ParsedProvisioning {
  // Exactly one of the two members carries something: a request with an empty problem, or a
  // problem without a request.
  std::optional<HostProvisioning> request;
  std::string problem;
};

// Expects the command in args[0] and the program's name in args[1], so the caller has to check
// that both exist. Options may come in any order, and a repeated one replaces the earlier value.
ParsedProvisioning ParseProvisioning(std::span<const std::string> args) {
  const auto wrong = [](std::string problem) { return ParsedProvisioning{std::nullopt, std::move(problem)}; };
  HostProvisioning request;
  request.host = args[1];
  // A leading dash here means that the name was left out and an option follows, as in "--provision
  // --admin-text TEXT".
  if (request.host.empty() || request.host.starts_with('-')) return wrong("--provision needs the PROGRAM's name");
  bool have_admin = false;
  bool have_key = false;
  // Each option has one value, so the loop moves in pairs: 2 and 3, then 4 and 5. With five
  // arguments the option at 4 has no partner and is refused. A value is taken as it stands even
  // when it begins with a dash, which is what lets --max-fmr take -1.
  for (std::size_t at = 2; at < args.size(); at += 2) {
    const std::string& option = args[at];
    if (at + 1 >= args.size()) return wrong("option " + option + " needs a value");
    const std::string& value = args[at + 1];
    // Stores the number only when it parses and is at least `least`; otherwise the target keeps
    // what it had and the false result leads to the "bad option" message. For --failure-limit, "0"
    // is stored while "-1" and "many" are refused.
    const auto count = [&](std::int32_t& target, std::int32_t least) {
      const auto parsed = ParseNumber<std::int32_t>(value);
      if (parsed && *parsed >= least) target = *parsed;
      return parsed && *parsed >= least;
    };
    bool valid = true;
    std::string want;
    if (option == "--admin-text") {
      request.administrator_text.assign(value.begin(), value.end());
      have_admin = true;
    } else if (option == "--secret-key") {
      request.secret_key.assign(value.begin(), value.end());
      have_key = true;
    } else if (option == "--cipher") {
      const auto cipher = ParseCipher(value);
      if (cipher) request.cipher = *cipher;
      valid = cipher.has_value();
      want = "aes256, 3des or a cipher number";
    } else if (option == "--max-fmr") {
      valid = count(request.max_fmr, -1);
      want = "a number of -1 or more";
    } else if (option == "--failure-limit") {
      valid = count(request.failure_limit, 0);
      want = "a number of 0 or more";
    } else if (option == "--lock-minutes") {
      valid = count(request.lock_minutes, 0);
      want = "a number of 0 or more";
    } else if (option == "--disclose-fmr") {
      // Anything but "1" stores false for the moment, but a value other than "0" or "1" also
      // clears `valid`, so that request is dropped below.
      valid = value == "0" || value == "1";
      request.disclose_fmr = value == "1";
      want = "0 or 1";
    } else if (option == "--challenge-key") {
      request.challenge_key.assign(value.begin(), value.end());
    } else if (option == "--certificate") {
      request.certificate = value;
    } else if (option == "--certificate-key") {
      request.certificate_key = value;
    } else if (option == "--wrapper") {
      request.wrapper = value;
    } else {
      return wrong("unknown option " + option);
    }
    // The one check for all branches. Those that accept any text leave `valid` true and `want`
    // empty; a new option with limits has to set both.
    if (!valid) return wrong("bad " + option + " '" + value + "': " + want);
  }
  // The required options can be missed only once the whole line is read, as their order is free.
  // The flags record that an option was given, so an empty text passes this point and is left to
  // the later checks.
  if (!have_admin) return wrong("--admin-text TEXT is missing");
  if (!have_key) return wrong("--secret-key TEXT is missing");
  return {std::move(request), {}};
}

int RunProvisioning(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const ParsedProvisioning parsed = ParseProvisioning(args);
  if (!parsed.request) return WrongUsage(err, kProvisionUsage, parsed.problem);
  const HostProvisioning& request = *parsed.request;
  if (!PrepareMachineRoot("trvinstall", RootUse::kSetUp, err)) return kExitFailed;
  // Asked before ProvisionHostProgram starts, so a request that is refused here runs none of its
  // steps.
  if (auto problem = ProvisioningProblem(request)) {
    err << "trvinstall: cannot provision " << request.host << ": " << *problem << "; nothing was written\n";
    return kExitFailed;
  }
  out << "provisioning host program \"" << request.host << "\"\n";
  std::vector<ProvisioningStep> steps;
  const Status provisioned = ProvisionHostProgram(request, steps);
  // The steps are printed before the outcome is looked at, because the failure message below
  // refers the user to the step shown above it.
  for (const ProvisioningStep& step : steps) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", step.result);
    out << "  " << step.call << " -> " << code;
    if (!step.note.empty()) out << " (" << step.note << ")";
    out << '\n';
  }
  if (!provisioned) {
    err << "trvinstall: cannot provision " << request.host
        << ": the step above that answered other than 0x00000000 failed; the steps before it stay done "
           "(the protected settings are the same on every machine), and provisioning again completes them\n";
    return kExitFailed;
  }
  return kExitOk;
}

// Accepts two shapes: the command and MODULE, or those followed by --framework and its MODULE.
// Three arguments, or four with another word in third place, are a wrong command line. In the
// short shape the framework keeps the default from ProviderRegistration.
int RunProviderRegistration(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ProviderRegistration registration;
  registration.provider = args[1];
  if (args.size() == 4 && args[2] == "--framework") {
    registration.framework = args[3];
  } else if (args.size() != 2) {
    return WrongUsage(err, kRegisterUsage, "wrong arguments for --register-provider");
  }
  const RegisteredProvider registered = RegisterProvider(registration);
  if (!registered.ok) {
    // "0x", eight digits and the terminator take 11 of the 16 bytes. A module that was not found,
    // code 126, is shown as 0x0000007E.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", registered.result);
    err << "trvinstall: cannot register " << args[1] << ": " << registered.failed_step << " (" << code << ")\n";
    return kExitFailed;
  }
  // The path is made absolute the same way as in RegisterProvider, so the user sees the path that
  // was given to the framework.
  out << "registered " << registered.uuid << " \"" << registered.description << "\"\n  at "
      << std::filesystem::absolute(registration.provider).string() << '\n';
  return kExitOk;
}

int RunModuleInstallation(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // The command itself in args[0] is skipped. RunTrvinstall has already made sure that at least
  // one file follows it.
  const std::vector<std::filesystem::path> files(args.begin() + 1, args.end());
  if (!PrepareMachineRoot("trvinstall", RootUse::kSetUp, err)) return kExitFailed;
  const ModuleInstallation installed = InstallModules(files);
  if (!installed.status) {
    // A failure that names no file is reported for the modules as a whole.
    err << "trvinstall: cannot install " << (installed.failed_file.empty() ? "the modules" : installed.failed_file)
        << ": " << DescribeWriteError(installed.status.error()) << "; no module was installed\n";
    return kExitFailed;
  }
  // Folders in the argument are dropped: "build/netmsg.dll" is reported as netmsg.dll directly in
  // the modules folder.
  for (const auto& file : files) out << "installed " << (ModulesFolder() / file.filename()).string() << '\n';
  return kExitOk;
}

int RunServerRegistration(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Both commands come here, so the message quotes args[0] to name the one that was typed. The
  // count is checked here because RunTrvinstall passes these commands on unchecked.
  if (args.size() != 2) return WrongUsage(err, kServerUsage, args[0] + " needs exactly one MODULE");
  const bool registering = args[0] == "--register-server";
  // The right to write is checked before the machine root is prepared, so a user without it gets
  // this message and no root is created for a command that cannot finish.
  if (!registry::MayWriteMachineHive()) {
    err << "trvinstall: needs root: writing HKEY_CLASSES_ROOT\n";
    return kExitFailed;
  }
  if (!PrepareMachineRoot("trvinstall", RootUse::kSetUp, err)) return kExitFailed;
  // This is the overload that takes a ServerAction, not a call of this function to itself.
  const ServerRegistrationResult done =
      RunServerRegistration(args[1], registering ? ServerAction::kRegister : ServerAction::kUnregister);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(done.result));
  // FAILED looks at the sign of the result, so a success code other than zero, such as S_FALSE
  // (1), counts as done. The success line prints the code too, which makes such a case visible.
  if (com::FAILED(done.result)) {
    err << "trvinstall: cannot " << (registering ? "register " : "unregister ") << args[1] << ": " << done.problem
        << " (" << code << ")\n";
    return kExitFailed;
  }
  out << (registering ? "registered " : "unregistered ") << args[1] << " (" << code << ")\n";
  return kExitOk;
}

int RunRootCertificate(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return WrongUsage(err, kRootUsage, "--add-root-certificate needs exactly one FILE");
  std::ifstream file(args[1], std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto certificate = crypto::Certificate::Parse(bytes);
  // The iterators read from the stream's buffer and leave its state flags alone, so reaching the
  // end of the file does not make `!file` true; a failed opening does. The check comes before
  // PrepareMachineRoot, so a wrong FILE leaves the machine as it was.
  if (!file || !certificate) {
    err << "trvinstall: " << args[1] << " is not a readable certificate\n";
    return kExitFailed;
  }
  if (!PrepareMachineRoot("trvinstall", RootUse::kSetUp, err)) return kExitFailed;
  auto store = crypto::CertStore::Open("ROOT");
  // A store that did not open hands its error on in the same Status, so one message covers both
  // the opening and the adding.
  const Status added = store ? store->Add(*certificate) : Status(store.error());
  if (!added) {
    err << "trvinstall: cannot add to the store ROOT: " << DescribeWriteError(added.error()) << '\n';
    return kExitFailed;
  }
  out << "added " << certificate->SubjectText() << " to ROOT\n";
  return kExitOk;
}

// The known settings' names, for messages.
std::string KnownSettings() {
  std::string names;
  for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) {
    names += (names.empty() ? "" : ", ") + std::string(payload.name);
  }
  return names;
}

int RunSettings(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // All names are checked before anything is written, so a misspelt last name stops the whole
  // command. An unknown option ends with the usage status, but an unknown name with kExitFailed
  // and the list of names to choose from.
  for (const std::string& arg : args) {
    if (arg.starts_with('-')) return WrongUsage(err, kSettingsUsage, "unknown option " + arg);
    const auto payloads = ProtectedSettingPayloads();
    if (std::ranges::find(payloads, std::string_view(arg), &ProtectedSettingPayload::name) == payloads.end()) {
      err << "trvinstall: unknown setting name '" << arg << "' (known: " << KnownSettings() << ")\n";
      return kExitFailed;
    }
  }
  if (!registry::MayWriteMachineHive()) {
    err << "trvinstall: needs root: writing machine settings\n";
    return kExitFailed;
  }
  if (!PrepareMachineRoot("trvinstall", RootUse::kSetUp, err)) return kExitFailed;
  // An empty `args` is passed on as it is and stands for every setting.
  if (const Status installed = InstallProtectedSettings(args); !installed) {
    err << "trvinstall: cannot write the protected settings: " << DescribeWriteError(installed.error()) << '\n';
    return kExitFailed;
  }
  // Without names the report walks the table of settings, as `args` then has nothing to print.
  if (args.empty()) {
    for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) out << "wrote " << payload.name << '\n';
  } else {
    for (const std::string& name : args) out << "wrote " << name << '\n';
  }
  return kExitOk;
}

}  // namespace

// Commands are recognised in first place only. In "NAME --list" the first argument is a setting
// name, so RunSettings gets both and refuses --list as an unknown option.
int RunTrvinstall(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return kExitOk;
  }
  // Reads the built-in table and nothing of the machine, so it needs neither root nor a prepared
  // machine root.
  if (!args.empty() && args[0] == "--list") {
    if (args.size() != 1) return WrongUsage(err, kSettingsUsage, "--list takes no SETTING");
    for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) {
      out << payload.name << "  (" << payload.bytes.size() << " bytes)  " << payload.purpose << '\n';
    }
    return kExitOk;
  }
  if (!args.empty() && args[0] == "--provision") {
    // RunProvisioning and ParseProvisioning use args[1] without looking, so this check has to stay
    // ahead of the call. The same holds for the next two commands, while the server and
    // certificate commands count their own arguments.
    if (args.size() < 2) return WrongUsage(err, kProvisionUsage, "--provision needs the PROGRAM's name");
    return RunProvisioning(args, out, err);
  }
  if (!args.empty() && args[0] == "--register-provider") {
    if (args.size() < 2) return WrongUsage(err, kRegisterUsage, "--register-provider needs the MODULE");
    return RunProviderRegistration(args, out, err);
  }
  if (!args.empty() && args[0] == "--install-modules") {
    if (args.size() < 2) return WrongUsage(err, kModulesUsage, "--install-modules needs a FILE");
    return RunModuleInstallation(args, out, err);
  }
  if (!args.empty() && (args[0] == "--register-server" || args[0] == "--unregister-server")) {
    return RunServerRegistration(args, out, err);
  }
  if (!args.empty() && args[0] == "--add-root-certificate") return RunRootCertificate(args, out, err);
  // Reached with no arguments as well, which writes every setting.
  return RunSettings(args, out, err);
}

}  // namespace torven::platform::tools
