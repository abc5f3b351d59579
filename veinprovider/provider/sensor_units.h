// The provider's sensors: the unit list found through the sensor library,
// the probe made at attach and the pilot-LED signal, each noting the
// connection changes and unit events it causes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

// The unit ids of the attached sensors (their instance ids read as
// hexadecimal), each once, in discovery order; nullopt when the sensor
// library could not list them (17, no sensor interface at all, is an empty
// list).
std::optional<std::vector<BioAPI_UNIT_ID>> ListSensorUnits();

// Replaces `unit_list` with `found`: an insert event for every unit found,
// a remove event for every unit that vanished.
PendingEvents RefreshUnitList(std::vector<BioAPI_UNIT_ID>& unit_list, const std::vector<BioAPI_UNIT_ID>& found);

// Opens the sensor of `unit_id` and closes it again: true when it opened.
bool ProbeSensor(BioAPI_UNIT_ID unit_id);

// Whether a sensor library failure leaves the sensor counted as connected
// (its result 35, judged by the low 16 bits).
bool StillConnectedAfter(int sensor_result);

// SetPilotLeds: the pilot-LED command (mask, mode, 75, 75) on the session's
// sensor, through the sensor kept open by unit control 1 or one opened for
// this call; the outcome is recorded as the session's connection state. A
// failed command closes the sensor and forgets it.
void SetPilotLeds(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE attach_handle, std::uint8_t mask,
                  std::uint8_t mode);

}  // namespace torven::veinprovider
