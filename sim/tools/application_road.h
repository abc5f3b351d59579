// trvsim's application road: with a simulated sensor plugged into the
// machine, plays a BioAPI application against the registered finger-vein
// provider through NvBioAPI.dll (from the machine's modules folder): load
// (the provider reports the sensor as inserted), attach, unit query, the
// evaluation switch and its result (unit control 0x201 and 0x202), detach
// and unload. The provider is the x64 build on the kmdf road, the x86 build
// on the wdm road. trvsim must be provisioned for the security wrapper.
#pragma once

#include <filesystem>
#include <ostream>

#include "sim/tools/sensor_session.h"

namespace torven::sim::tools {

// Returns 0 when every step worked, 1 otherwise (the failing step is told on `err`).
int RunApplicationRoad(const SessionOptions& options, std::ostream& out, std::ostream& err);

// The same application with people at the sensor: enrols a person's
// finger (the provider's prompts and guide dialog answered by the person),
// verifies it, refuses another finger, enrols three more people and
// identifies the person among them, telling each step's result and FMR.
// With snapshots set, the first picture of each prompt and guide dialog
// goes there. Returns as RunApplicationRoad.
int RunPersonRoad(const SessionOptions& options, std::ostream& out, std::ostream& err);

// People in a remote session whose client PC has the sensor (its
// machine root is `client_root`, its sensor the options' serial number):
// the application follows the provider's guide states through its state
// callback and prints them, the person lays fingers on the client PC's
// sensor: a finger enrolled, verified, another refused; then one
// verification in a new attachment without a state callback shows its
// guide dialog on the client PC, where `trvsim rdpclient` has its own
// person.
// No sensor is plugged here. Returns as RunApplicationRoad.
int RunRemotePersonRoad(const SessionOptions& options, const std::filesystem::path& client_root, std::ostream& out,
                        std::ostream& err);

}  // namespace torven::sim::tools
