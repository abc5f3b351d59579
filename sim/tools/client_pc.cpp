/*
 * Plugs the simulated sensor, connects the remote-desktop client host to the session's socket and
 * puts a person at the sensor, then polls until the connection ends or a signal sets the stop
 * flag. The sensor is started first and, as the first local, destroyed last, so it is there as
 * long as the host and the person are.
 */
#include "sim/tools/client_pc.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/remote_desktop/client_host.h"
#include "platform/tools/tool_messages.h"
#include "sim/tools/person_at_sensor.h"
#include "sim/tools/sensor_machine.h"

namespace torven::sim::tools {
namespace {

// The handler only sets this flag, which is what a signal handler may portably do; volatile makes
// the polling loop read it afresh on each pass.
volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

}  // namespace

int RunClientPc(const SessionOptions& options, const std::filesystem::path& socket, std::uint64_t finger,
                std::ostream& out, std::ostream& err) {
  auto machine = SensorMachine::Start(options.sensor, options.driver, out, err);
  if (!machine) return 1;
  auto host = platform::remote_desktop::ClientHost::Create();
  if (!host) {
    err << "trvsim: cannot start the remote-desktop client: " << platform::tools::DescribeError(host.error()) << '\n';
    return 1;
  }
  // Set before connecting, so a signal that arrives during Connect is remembered and ends the loop
  // at its first test.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  if (const auto connected = (*host)->Connect(socket); !connected.ok()) {
    err << "trvsim: cannot connect to " << socket.string() << ": "
        << platform::tools::DescribeError(connected.error()) << '\n';
    return 1;
  }
  out << "client PC connected with " << (*host)->addin_count() << " add-in(s)" << std::endl;
  {
    // Lives in a scope of its own, so the person is gone before Disconnect runs.
    PersonAtSensor person(machine->InstanceId(), options.snapshots, out);
    person.Offer(finger, "client-guide-126.png");
    // The host serves on its own threads; this one only waits for the end.
    while (stop_requested == 0 && (*host)->connected()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  (*host)->Disconnect();
  out << "client PC disconnected" << std::endl;
  return 0;
}

}  // namespace torven::sim::tools
