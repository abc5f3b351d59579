// trvsim's client PC: the remote-desktop client host (with the add-ins
// registered for the user, RemoteSensorClient.dll among them) beside a
// simulated K-7 plugged into this process's device manager, so the
// provider that the add-in loads finds the sensor. A person sits at the
// sensor and lays the finger they were given whenever a guide dialog of
// the provider shows here (pictured once when a folder is given).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "sim/tools/sensor_session.h"

namespace torven::sim::tools {

// Connects to the session whose client socket is `socket` and serves it
// until the session ends or the program is told to stop (SIGINT, SIGTERM).
// 0 after a session, 1 when the sensor could not be plugged or the client
// could not connect.
int RunClientPc(const SessionOptions& options, const std::filesystem::path& socket, std::uint64_t finger,
                std::ostream& out, std::ostream& err);

}  // namespace torven::sim::tools
