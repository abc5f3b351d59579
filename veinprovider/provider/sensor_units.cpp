/*
 * Finds the sensors, opens and closes them, and runs commands on a session's sensor. Unit ids and
 * the library's instance ids are converted both ways as hexadecimal text. A command uses the
 * device kept in the session if there is one, else a device opened for that call. Session
 * operations pass the result to SetSensorConnection, which may add unit events to the caller's
 * list. KeepSensorOpen and CloseKeptSensor manage the kept device, whose pointer lives in the
 * session list.
 */
#include "veinprovider/provider/sensor_units.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/sensor_port.h"

namespace torven::veinprovider {
namespace {

// What the sensor library may list into: instance-id texts and their pointers.
constexpr std::uint32_t kEnumerationBufferSize = 1024;
constexpr int kSensorStillConnected = 35;

// The whole text must be hexadecimal digits: "00001a2b" gives 6699, while an empty text, trailing
// characters or a value too large for the id type give nullopt.
std::optional<BioAPI_UNIT_ID> UnitIdOf(std::string_view instance_id) {
  BioAPI_UNIT_ID unit_id = 0;
  const auto [end, error] = std::from_chars(instance_id.data(), instance_id.data() + instance_id.size(), unit_id, 16);
  if (instance_id.empty() || error != std::errc{} || end != instance_id.data() + instance_id.size()) {
    return std::nullopt;
  }
  return unit_id;
}

// The listed text at `pointer`, when it lies wholly inside the buffer.
std::optional<std::string_view> ListedText(const char* buffer, const char* pointer) {
  // The pointer comes out of the library's listing, so it is checked against the buffer before
  // anything is read through it.
  if (pointer < buffer || pointer >= buffer + kEnumerationBufferSize) return std::nullopt;
  const std::size_t room = static_cast<std::size_t>(buffer + kEnumerationBufferSize - pointer);
  // The search stops at the buffer's end, so a text without a terminator is rejected instead of
  // being read past the buffer.
  const void* end = std::memchr(pointer, '\0', room);
  if (end == nullptr) return std::nullopt;
  return std::string_view(pointer, static_cast<const char*>(end) - pointer);
}

// Owns a device for one scope and closes it at the end if the open succeeded. Copying is barred
// because two owners would close the same device twice.
class OpenSensor {
 public:
  explicit OpenSensor(BioAPI_UNIT_ID unit_id) : result_(OpenSensorById(unit_id, device_)) {}
  ~OpenSensor() {
    if (device_ != nullptr) (void)Sensor().Close(device_);
  }
  OpenSensor(const OpenSensor&) = delete;
  OpenSensor& operator=(const OpenSensor&) = delete;

  int result() const { return result_; }
  SensorDevice* get() const { return device_; }

 private:
  // Must stay declared before result_. Members are initialised in this order, and result_'s
  // initialiser fills device_; the other way round, the nullptr here would overwrite the opened
  // device and it would never be closed.
  SensorDevice* device_ = nullptr;
  int result_ = 0;
};

}  // namespace

std::optional<std::vector<BioAPI_UNIT_ID>> ListSensorUnits() {
  // The buffer starts with an array of pointers to the id texts, hence the pointer alignment.
  alignas(char*) char buffer[kEnumerationBufferSize] = {};
  std::uint32_t count = 0;
  const int result = SensorEnumDevices(buffer, sizeof buffer, &count);
  if (result == kSensorResultNoSensor) return std::vector<BioAPI_UNIT_ID>{};
  // Bounds the pointer array to the buffer: with 8-byte pointers, at most 1024 / 8 = 128 entries.
  if (result != kSensorOk || count > kEnumerationBufferSize / sizeof(char*)) return std::nullopt;
  std::vector<BioAPI_UNIT_ID> units;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* pointer = nullptr;
    std::memcpy(&pointer, buffer + i * sizeof pointer, sizeof pointer);
    const auto text = ListedText(buffer, pointer);
    const auto unit_id = text ? UnitIdOf(*text) : std::nullopt;
    // An entry that cannot be read is skipped without failing the whole list, and a repeated id is
    // kept once.
    if (unit_id && std::find(units.begin(), units.end(), *unit_id) == units.end()) units.push_back(*unit_id);
  }
  return units;
}

// Compares against the old list before replacing it. With {1, 2} known and {2, 3} found, the
// events are remove 1, insert 2, insert 3; unit 2 is announced again although it was known.
PendingEvents RefreshUnitList(std::vector<BioAPI_UNIT_ID>& unit_list, const std::vector<BioAPI_UNIT_ID>& found) {
  PendingEvents events;
  for (const BioAPI_UNIT_ID unit_id : unit_list) {
    if (std::find(found.begin(), found.end(), unit_id) == found.end()) {
      events.push_back({unit_id, BioAPI_NOTIFY_REMOVE});
    }
  }
  for (const BioAPI_UNIT_ID unit_id : found) events.push_back({unit_id, BioAPI_NOTIFY_INSERT});
  unit_list = found;
  return events;
}

bool ProbeSensor(BioAPI_UNIT_ID unit_id) { return OpenSensor(unit_id).result() == kSensorOk; }

// The high bits are masked off first, so 0x00010023 counts as 35 just as 0x00000023 does.
bool StillConnectedAfter(int sensor_result) { return (sensor_result & 0xFFFF) == kSensorStillConnected; }

// Runs `command` on the kept or a temporary device. Connection updates are best effort: their own
// result is dropped so that the caller gets the sensor's result.
BioAPI_RETURN SendSensorCommand(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE attach_handle,
                                const SensorCommand& command) {
  BioAPI_UNIT_ID unit_id = kNoSensor;
  SensorDevice* kept = nullptr;
  if (const BioAPI_RETURN read = sessions.GetUnitId(attach_handle, unit_id); read != BioAPI_OK) return read;
  if (const BioAPI_RETURN read = sessions.GetOpenSensor(attach_handle, kept); read != BioAPI_OK) return read;
  // Filled only when no device is kept; its destructor closes the temporary device on each way
  // out.
  std::optional<OpenSensor> opened;
  if (kept == nullptr) {
    opened.emplace(unit_id);
    if (opened->get() == nullptr) {
      (void)sessions.SetSensorConnection(attach_handle, StillConnectedAfter(opened->result()), events);
      return SensorError(opened->result());
    }
  }
  const int result = command(kept != nullptr ? kept : opened->get());
  if (result == kSensorOk) {
    (void)sessions.SetSensorConnection(attach_handle, true, events);
    return BioAPI_OK;
  }
  (void)sessions.SetSensorConnection(attach_handle, StillConnectedAfter(result), events);
  // A kept device is closed and cleared from the session after a failure, so the next command
  // opens a new one instead of reusing this pointer.
  if (kept != nullptr) {
    (void)Sensor().Close(kept);
    (void)sessions.SetOpenSensor(attach_handle, nullptr);
  }
  return SensorError(result);
}

BioAPI_RETURN KeepSensorOpen(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE attach_handle) {
  BioAPI_UNIT_ID unit_id = kNoSensor;
  SensorDevice* kept = nullptr;
  if (const BioAPI_RETURN read = sessions.GetUnitId(attach_handle, unit_id); read != BioAPI_OK) return read;
  if (const BioAPI_RETURN read = sessions.GetOpenSensor(attach_handle, kept); read != BioAPI_OK) return read;
  if (kept != nullptr) return BioAPI_OK;
  const int result = OpenSensorById(unit_id, kept);
  (void)sessions.SetSensorConnection(attach_handle, result == kSensorOk || StillConnectedAfter(result), events);
  if (result != kSensorOk) return SensorError(result);
  // If the session cannot store the device, for instance because it has been removed meanwhile,
  // nobody else would own it, so it is closed here.
  if (const BioAPI_RETURN kept_now = sessions.SetOpenSensor(attach_handle, kept); kept_now != BioAPI_OK) {
    (void)Sensor().Close(kept);
    return kept_now;
  }
  return BioAPI_OK;
}

BioAPI_RETURN CloseKeptSensor(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE attach_handle) {
  SensorDevice* kept = nullptr;
  if (const BioAPI_RETURN read = sessions.GetOpenSensor(attach_handle, kept); read != BioAPI_OK) return read;
  if (kept == nullptr) return BioAPI_OK;
  const int result = Sensor().Close(kept);
  (void)sessions.SetSensorConnection(attach_handle, result == kSensorOk || StillConnectedAfter(result), events);
  // After a failed close the session still holds the device; only a successful one clears it.
  if (result != kSensorOk) return SensorError(result);
  return sessions.SetOpenSensor(attach_handle, nullptr);
}

int OpenSensorById(BioAPI_UNIT_ID unit_id, SensorDevice*& device) {
  char id[16];
  // Eight zero-padded lower-case digits, so unit 0x1a2b opens as "00001a2b"; with the terminator
  // this needs 9 of the 16 bytes.
  std::snprintf(id, sizeof id, "%08x", unit_id);
  device = nullptr;
  const int result = Sensor().OpenById(id, device);
  // Callers test the device for null to see whether the open worked, so whatever a failed open
  // left behind is cleared.
  if (result != kSensorOk) device = nullptr;
  return result;
}

// Marks the code with the sensor library's origin bits; the library's number stays in the bits
// below, provided the two do not overlap.
BioAPI_RETURN SensorError(int sensor_result) {
  return kSensorLibraryOrigin | static_cast<BioAPI_RETURN>(sensor_result);
}

// A signal only: its result is dropped, so an LED failure does not stop the operation around it,
// though the connection state and a kept device are still updated by SendSensorCommand.
void SetPilotLeds(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE attach_handle, std::uint8_t mask,
                  std::uint8_t mode) {
  constexpr std::uint8_t kLedTiming = 75;
  (void)SendSensorCommand(sessions, events, attach_handle, [&](SensorDevice* device) {
    return Sensor().ControlPilotLed(device, mask, mode, kLedTiming, kLedTiming);
  });
}

}  // namespace torven::veinprovider
