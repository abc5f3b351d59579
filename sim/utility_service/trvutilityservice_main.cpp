// trvutilityservice: the settings web service's stand-in on loopback.
//
//   trvutilityservice --settings FILE (--cert PEM --key PEM | --plain) [--port N]
//
// Prints "listening on <url>" once it accepts connections, then a line per
// request and per uploaded log line (with its digest checked), until it is
// stopped (SIGINT or SIGTERM).
#include <charconv>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/tools/tool_messages.h"
#include "sim/utility_service/settings_service.h"

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened throws, and the catch in
// main turns that into a message and exit status 1.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

constexpr std::string_view kUsage =
    "usage: trvutilityservice --settings FILE (--cert PEM --key PEM | --plain) [--port N]\n";

int Usage() {
  std::cerr << kUsage;
  return torven::platform::tools::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = torven::platform::tools::AnswerHelpOrUnknownOption(
          "trvutilityservice", argc, argv, kUsage, {"--settings", "--cert", "--key", "--port", "--plain"}, std::cout,
          std::cerr)) {
    return *answered;
  }
  std::string settings_path, cert_path, key_path;
  bool plain = false;
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Without a following argument, an option that needs a value matches no branch and ends in
    // Usage, so argv is not read past its end.
    const bool has_value = i + 1 < argc;
    if (arg == "--settings" && has_value) settings_path = argv[++i];
    else if (arg == "--cert" && has_value) cert_path = argv[++i];
    else if (arg == "--key" && has_value) key_path = argv[++i];
    else if (arg == "--port" && has_value) {
      const std::string_view value = argv[++i];
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      // The whole text must be digits: "80x" stops at the x and is refused. A number such as 70000
      // passes here and falls to the range test below, before the cast to 16 bits.
      if (error != std::errc() || end != value.data() + value.size()) return Usage();
    }
    else if (arg == "--plain") plain = true;
    else return Usage();
  }
  // The comparison catches two cases: no mode chosen (false == false), and --plain together with a
  // certificate or key (true == true). One of --cert and --key alone slips past it and is caught
  // by the last condition.
  if (settings_path.empty() || port > 65535 || plain == !(cert_path.empty() && key_path.empty()) ||
      (!plain && (cert_path.empty() || key_path.empty()))) {
    return Usage();
  }
  try {
    std::size_t bad_line = 0;
    auto settings = torven::sim::ParseServiceSettings(ReadFile(settings_path), &bad_line);
    if (!settings) {
      std::cerr << "trvutilityservice: " << settings_path << ":" << bad_line << ": not a setting\n";
      return 1;
    }
    torven::sim::TlsIdentity identity;
    if (!plain) identity = {ReadFile(cert_path), ReadFile(key_path)};
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before Start so that the server's thread inherits the mask; otherwise a signal could
    // be delivered there and end the process instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Declared before `server`, whose handler refers to it: the server is destroyed first and
    // joins its thread while the service still exists.
    torven::sim::SettingsService service(std::move(*settings), &std::cout);
    auto server = torven::sim::HttpStandIn::Start(static_cast<std::uint16_t>(port), plain ? nullptr : &identity,
                                                  [&](const torven::sim::HttpRequest& request) { return service.Answer(request); });
    if (!server) {
      std::cerr << "trvutilityservice: cannot listen (error " << server.error() << ")\n";
      return 1;
    }
    std::cout << "listening on " << (plain ? "http" : "https") << "://localhost:" << (*server)->Port()
              << "/UtilityService.asmx" << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "trvutilityservice: " << failure.what() << '\n';
    return 1;
  }
}
