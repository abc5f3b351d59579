// The provider's sensors: the unit list found through the sensor library,
// the probe made at attach and the pilot-LED signal, each noting the
// connection changes and unit events it causes.
#pragma once

#include <cstdint>
#include <functional>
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
PendingEvents RefreshUnitList(std::vector<BioAPI_UNIT_ID> &unit_list, const std::vector<BioAPI_UNIT_ID> &found);

// Opens the sensor of `unit_id` and closes it again: true when it opened.
bool ProbeSensor(BioAPI_UNIT_ID unit_id);

// Whether a sensor library failure leaves the sensor counted as connected
// (its result 35, judged by the low 16 bits).
bool StillConnectedAfter(int sensor_result);

// Opens the sensor of `unit_id` ("%08x" as its instance id): the library's
// result, and the device when it is 1.
int OpenSensorById(BioAPI_UNIT_ID unit_id, SensorDevice *&device);

// A sensor library result as the provider returns it.
BioAPI_RETURN SensorError(int sensor_result);

// One command on the session's sensor: the one kept open by unit control 1,
// or one opened for this call and closed after it. The outcome is recorded
// as the session's connection state; a failed command closes a kept sensor
// and forgets it. 0, a session error, or the library's code as SensorError.
using SensorCommand = std::function<int(SensorDevice *)>;
BioAPI_RETURN SendSensorCommand(SessionList &sessions, PendingEvents &events, BioAPI_HANDLE attach_handle,
                                const SensorCommand &command);

// Unit control 1: opens the session's sensor and keeps it (0 when one is
// kept already). Unit control 2: closes and forgets the kept sensor (0
// without one). Both record the connection state.
BioAPI_RETURN KeepSensorOpen(SessionList &sessions, PendingEvents &events, BioAPI_HANDLE attach_handle);
BioAPI_RETURN CloseKeptSensor(SessionList &sessions, PendingEvents &events, BioAPI_HANDLE attach_handle);

// SetPilotLeds: the pilot-LED command (mask, mode, 75, 75) on the session's
// sensor, through the sensor kept open by unit control 1 or one opened for
// this call; the outcome is recorded as the session's connection state. A
// failed command closes the sensor and forgets it.
void SetPilotLeds(SessionList &sessions, PendingEvents &events, BioAPI_HANDLE attach_handle, std::uint8_t mask,
                  std::uint8_t mode);

}  // namespace torven::veinprovider
