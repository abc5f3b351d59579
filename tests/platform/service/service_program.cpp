// A service for the service manager's tests. TORVEN_TEST_SERVICE says what
// it does: "run" reports running as TestSvc and stops at SIGTERM; "fail"
// ends at once with status 3, as a service whose start-up fails.
#include <signal.h>

#include <cstdlib>
#include <string_view>

#include "platform/service.h"

int main() {
  const char* mode = std::getenv("TORVEN_TEST_SERVICE");
  if (mode == nullptr || std::string_view(mode) != "run") return 3;
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  if (!torven::platform::service::ReportServiceRunning(u"TestSvc")) return 4;
  int signal = 0;
  sigwait(&stops, &signal);
  torven::platform::service::ReportServiceStopped(u"TestSvc");
  return 0;
}
