// trvsession: runs a program in a remote session of this machine, or opens,
// locks and ends the logon of the calling session.
//
//   trvsession run [--wait-client] -- <program> [args...]
//   trvsession logon [DOMAIN\]NAME        password on standard input
//   trvsession lock
//   trvsession logoff
//
// Makes a remote session (see platform/remote_desktop/session_host.h),
// prints its id and the client PC's socket path, optionally waits until a
// client PC has connected, runs the program in the session and ends the
// session when the program exits. The exit status is the program's (1 when
// it could not be run, 2 for a wrong command line). lock takes the
// session from TORVEN_SESSION_ID (the console when unset) and fails when no
// logon is open there; logon opens one there (as an interactive logon does,
// replacing one already open) for scripts, and logoff ends it. A NAME
// without a domain is a local account, else one of the primary domain.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace {

namespace tools = torven::platform::tools;

constexpr std::string_view kUsage =
    "usage: trvsession run [--wait-client] -- <program> [args...] | logon [DOMAIN\\]NAME | lock | logoff\n"
    "The password of logon is read from standard input.\n";

int Usage() {
  std::cerr << kUsage;
  return tools::kExitUsage;
}

// Runs `program` with the session's id in its environment; its exit status.
int RunInSession(std::uint32_t session_id, std::vector<std::string> program) {
  std::vector<char*> argv;
  for (std::string& arg : program) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return tools::kExitFailed;
  if (child == 0) {
    ::setenv(torven::platform::kSessionIdVariable, std::to_string(session_id).c_str(), 1);
    ::execvp(argv[0], argv.data());
    std::cerr << "trvsession: cannot run " << argv[0] << '\n';
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return tools::kExitFailed;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Locks the logon of the calling session and says whose it was.
int Lock() {
  if (!tools::PrepareMachineRoot("trvsession", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  namespace lsa = torven::platform::lsa;
  namespace text = torven::platform::text;
  constexpr torven::platform::Win32Error kNoLogon = 1168;  // what LockWorkstation answers then
  const std::uint32_t session_id = torven::platform::CurrentSessionId();
  if (const auto locked = lsa::LockWorkstation(session_id); !locked) {
    std::cerr << "trvsession: cannot lock session " << session_id << ": "
              << (locked.error() == kNoLogon ? "no logon is open there" : tools::DescribeWriteError(locked.error()))
              << '\n';
    return tools::kExitFailed;
  }
  std::cout << "session " << session_id << " locked";
  if (const auto logon = lsa::QueryLogonSession(session_id)) {
    std::cout << ": " << text::Utf16ToUtf8Lossy(logon->domain) << '\\' << text::Utf16ToUtf8Lossy(logon->user);
  }
  std::cout << '\n';
  return tools::kExitOk;
}

// The Win32 number of a refused logon, for its words.
torven::platform::Win32Error RefusalNumber(const torven::platform::lsa::LogonOutcome& outcome) {
  namespace platform = torven::platform;
  for (const platform::Win32Error error :
       {platform::kErrorLogonFailure, platform::kErrorPasswordExpired, platform::kErrorAccountDisabled,
        platform::kErrorPasswordMustChange, platform::kErrorAccountLockedOut, platform::kErrorLogonTypeNotGranted,
        platform::kErrorNoLogonServers, platform::kErrorInvalidParameter, platform::kErrorAccessDenied}) {
    const auto pair = platform::lsa::StatusFromAccountError(error);
    if (pair.status == outcome.status && (pair.substatus == outcome.substatus || pair.substatus == 0)) return error;
  }
  return platform::kErrorInternal;
}

// Opens a logon of NAME in the calling session, its password read from
// standard input.
int Logon(const std::string& name) {
  namespace lsa = torven::platform::lsa;
  namespace text = torven::platform::text;
  if (!tools::PrepareMachineRoot("trvsession", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  const auto password = tools::ReadSecretLine(std::cin);
  if (!password) {
    std::cerr << "trvsession: the password is " << tools::kSecretRefused << '\n';
    return tools::kExitUsage;
  }
  const auto slash = name.find('\\');
  const std::u16string domain = slash == std::string::npos ? u"" : text::Utf8ToUtf16Lossy(name.substr(0, slash));
  const std::u16string user = text::Utf8ToUtf16Lossy(slash == std::string::npos ? name : name.substr(slash + 1));
  const std::uint32_t session_id = torven::platform::CurrentSessionId();
  const lsa::LogonOutcome outcome =
      lsa::LogonInteractive(domain, user, std::u16string_view(password->data(), password->size()));
  if (outcome.status != lsa::STATUS_SUCCESS) {
    std::cerr << "trvsession: cannot log " << name << " on to session " << session_id << ": "
              << tools::DescribeWriteError(RefusalNumber(outcome)) << '\n';
    return tools::kExitFailed;
  }
  std::cout << "session " << session_id << " logged on: " << name << '\n';
  return tools::kExitOk;
}

// Ends the logon of the calling session, if any.
int Logoff() {
  if (!tools::PrepareMachineRoot("trvsession", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  const std::uint32_t session_id = torven::platform::CurrentSessionId();
  if (const auto ended = torven::platform::lsa::Logoff(session_id); !ended) {
    std::cerr << "trvsession: cannot log session " << session_id << " off: " << tools::DescribeWriteError(ended.error())
              << '\n';
    return tools::kExitFailed;
  }
  std::cout << "session " << session_id << " logged off\n";
  return tools::kExitOk;
}

int Run(const std::vector<std::string>& args) {
  if (const auto answered =
          tools::AnswerHelpOrUnknownOption("trvsession", args, kUsage, {"--wait-client"}, std::cout, std::cerr)) {
    return *answered;
  }
  if (args.size() == 1 && args[0] == "lock") return Lock();
  if (args.size() == 1 && args[0] == "logoff") return Logoff();
  if (args.size() == 2 && args[0] == "logon") return Logon(args[1]);
  if (args.empty() || args[0] != "run") return Usage();
  bool wait_client = false;
  std::size_t at = 1;
  for (; at < args.size() && args[at] != "--"; ++at) {
    if (args[at] != "--wait-client") return Usage();
    wait_client = true;
  }
  if (at + 1 >= args.size()) return Usage();
  if (!tools::PrepareMachineRoot("trvsession", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  auto host = torven::platform::remote_desktop::SessionHost::Create();
  if (!host) {
    std::cerr << "trvsession: cannot make a session: " << tools::DescribeError(host.error()) << '\n';
    return tools::kExitFailed;
  }
  std::cout << "session " << (*host)->session_id() << "\nclient socket " << (*host)->client_socket_path().string()
            << std::endl;
  while (wait_client && !(*host)->WaitForClient(1000)) {
  }
  return RunInSession((*host)->session_id(), std::vector<std::string>(args.begin() + at + 1, args.end()));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::cerr << "trvsession: " << failure.what() << '\n';
    return tools::kExitFailed;
  }
}
