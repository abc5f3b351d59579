// TRVSVC: the password check service.
//   TRVSVC /RegServer | -RegServer     registers the COM local server
//   TRVSVC /Service                    registers it as the service TRVSVC
//   TRVSVC /UnregServer                removes both
//   TRVSVC                             serves: as the service when its AppID
//                                      names it, else as a local server that
//                                      ends with its last object; run so
//                                      only by the service manager, which
//                                      makes it the leader of its own session
//   TRVSVC -Embedding                  serves, as COM starts it
// SIGTERM (the service manager's stop) ends it either way.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "passwordservice/TRVSVC/service_module.h"
#include "passwordservice/TRVSVC/trvsvc_resources.h"
#include "platform/com/server_exports.h"
#include "platform/event_log.h"
#include "platform/service.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace {

using namespace torven;

enum class Mode { kServe, kRegServer, kService, kUnregServer, kUnknown };

constexpr std::string_view kUsage =
    "usage: TRVSVC /RegServer | /Service | /UnregServer\n"
    "  (the service manager and COM start it to serve)\n";

// With no command the service manager starts it, as the leader of a session
// of its own; anyone else running it so would see it wait without a word.
bool StartedByTheServiceManager() { return ::getsid(0) == ::getpid(); }

Mode ModeOf(int argc, char** argv) {
  if (argc == 1 && !StartedByTheServiceManager()) return Mode::kUnknown;
  Mode mode = Mode::kServe;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) return Mode::kUnknown;
    const std::string_view word = arg.substr(1);
    if (platform::text::EqualsIgnoringAsciiCase(word, "RegServer")) {
      mode = Mode::kRegServer;
    } else if (platform::text::EqualsIgnoringAsciiCase(word, "Service")) {
      mode = Mode::kService;
    } else if (platform::text::EqualsIgnoringAsciiCase(word, "UnregServer")) {
      mode = Mode::kUnregServer;
    } else if (!platform::text::EqualsIgnoringAsciiCase(word, "Embedding")) {
      return Mode::kUnknown;
    }
  }
  return mode;
}

void Log(platform::EventType type, const std::string& text) {
  // The message table's entries are "%1": the inserted string is the text.
  // The event source is the service name, string 100.
  const std::uint32_t id = type == platform::EventType::kError ? 0xC0000000u : 0x40000000u;
  const std::string source = platform::text::Utf16ToUtf8Lossy(
      trvsvc::TrvsvcResources().LoadString(trvsvc::kIdsServiceName).value_or(trvsvc::kServiceName));
  (void)platform::ReportEvent({.source = source, .type = type, .category = 0, .event_id = id, .user = {}},
                              std::span(&text, 1));
  if (type == platform::EventType::kError) std::cerr << "TRVSVC: " << text << '\n';
}

std::string Hex(com::HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

int Serve(trvsvc::CServiceModule& module, com::LocalServer& server) {
  const bool as_service = module.RegisteredAsService();
  if (const com::HRESULT hr = module.Start(); com::FAILED(hr)) {
    Log(platform::EventType::kError, "The service could not start: " + Hex(hr));
    return 1;
  }
  if (as_service && !platform::service::ReportServiceRunning(trvsvc::kServiceName)) {
    Log(platform::EventType::kError, "The service could not report that it runs");
    return 1;
  }
  Log(platform::EventType::kInformation, "The service was started");
  server.Wait(/*end_with_last_object=*/!as_service);
  if (as_service) platform::service::ReportServiceStopped(trvsvc::kServiceName);
  Log(platform::EventType::kInformation, "The service was stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered =
          platform::tools::AnswerHelpOrUnknownOption("TRVSVC", argc, argv, kUsage, {}, std::cout, std::cerr)) {
    return *answered;
  }
  // The stop control arrives as SIGTERM: block it in every thread and take
  // it on one of our own.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  // Registering sets the machine up; serving and unregistering only use
  // what is there.
  const Mode mode = ModeOf(argc, argv);
  const bool registers = mode == Mode::kRegServer || mode == Mode::kService;
  if (mode != Mode::kUnknown &&
      !platform::tools::PrepareMachineRoot("TRVSVC", registers ? platform::tools::RootUse::kSetUp
                                                               : platform::tools::RootUse::kRead,
                                           std::cerr)) {
    return 1;
  }
  com::LocalServer server;
  trvsvc::CServiceModule module(server);
  const auto own_path = platform::ModulePathOf(&com::this_module_marker);
  const std::u16string program = own_path ? own_path->u16string() : platform::text::Utf8ToUtf16Lossy(argv[0]);
  switch (mode) {
    case Mode::kRegServer:
    case Mode::kService: {
      const com::HRESULT hr = module.RegisterServer(mode == Mode::kService, program);
      if (com::FAILED(hr)) std::cerr << "TRVSVC: registration failed: " << Hex(hr) << '\n';
      return com::FAILED(hr) ? 1 : 0;
    }
    case Mode::kUnregServer: {
      const com::HRESULT hr = module.UnregisterServer();
      if (com::FAILED(hr)) std::cerr << "TRVSVC: unregistration failed: " << Hex(hr) << '\n';
      return com::FAILED(hr) ? 1 : 0;
    }
    case Mode::kUnknown:
      std::cerr << kUsage;
      return platform::tools::kExitUsage;
    case Mode::kServe:
      break;
  }
  std::thread([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.Stop();
  }).detach();
  return Serve(module, server);
}
