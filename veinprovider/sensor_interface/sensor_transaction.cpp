/*
 * Sends requests to the driver and brings the device back once when a command fails. SensorCommand
 * sends a packet, and on a system failure closes the handle, lets Recover reopen the same path and
 * sends the packet again. RecordSender wraps that for the authentication code, whose packets thus
 * get the same recovery. A status reported by the sensor itself is no failure here; callers judge
 * it from the output.
 */
#include "veinprovider/sensor_interface/sensor_transaction.h"

#include <array>

#include "platform/clock.h"
#include "platform/nt_status.h"
#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_interface/sensor_listing.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kPollMs = 500;
constexpr std::uint64_t kLongestAbsenceWaitMs = 35'000;
constexpr std::uint32_t kSettleMs = 1500;
constexpr int kReopenTries = 3;
constexpr std::uint32_t kReopenPauseMs = 500;
constexpr std::size_t kAuthenticationReplySize = 512;

// Sensors whose info bytes say they drop off the bus after a failure.
bool ReenumeratesAfterFailure(const std::array<std::uint8_t, 2>& info) {
  // Info bytes {2, 5} and {0, 0} match, {2, 4} does not. The record's info stays {0, 0} when
  // GET_INFO failed at open, so such a sensor is waited for as well.
  return (info[0] == 2 && info[1] >= 5) || (info[0] == 0 && info[1] == 0);
}

// Waits while the record's path stays listed, for at most 35 s.
void AwaitDeparture(const std::string& path) {
  const std::uint64_t start = platform::clock::MonotonicMs();
  for (;;) {
    // Sleeps before the first look, so the sensor has time to drop off the list.
    platform::clock::Sleep(kPollMs);
    const std::vector<std::string> paths = SensorListInterfaces();
    if (paths.empty() || !PathListed(paths, path)) return;
    if (platform::clock::MonotonicMs() - start > kLongestAbsenceWaitMs) return;
  }
}

// Brings the record's device back; false when it stays away.
bool Recover(SensorDevice& record) {
  // The old handle is released first, before the path is looked up and opened again.
  record.device.reset();
  const std::vector<std::string> paths = SensorListInterfaces();
  // A path already missing from the list is given up at once, without any waiting.
  if (paths.empty() || !PathListed(paths, record.path)) return false;
  if (ReenumeratesAfterFailure(record.info)) AwaitDeparture(record.path);
  platform::clock::Sleep(kSettleMs);
  // The tries come about 1.5, 2 and 2.5 seconds after the wait for departure ends.
  for (int attempt = 0; attempt < kReopenTries; ++attempt) {
    if (auto reopened = OpenSensorPath(record.path)) {
      record.device = std::move(reopened);
      return true;
    }
    platform::clock::Sleep(kReopenPauseMs);
  }
  return false;
}

}  // namespace

platform::devices::IoResult SensorDeviceRequest(SensorDevice& record, std::uint32_t code,
                                                std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // Needs a record with an open device; the handle is not checked here.
  const platform::devices::IoResult result = record.device->IoControl(code, input, output);
  if (!platform::NtSuccess(result.status)) record.last_system_error = platform::Win32FromNtStatus(result.status);
  return result;
}

bool SensorCommand(SensorDevice& record, std::span<const std::uint8_t> packet, std::span<std::uint8_t> output,
                   std::size_t* information) {
  auto send = [&] {
    const auto result = SensorDeviceRequest(record, sensor::IOCTL_SENSOR_COMMAND, packet, output);
    *information = result.information;
    return platform::NtSuccess(result.status);
  };
  if (send()) return true;
  record.flags |= kSensorRecovering;
  const bool recovered = Recover(record);
  record.flags &= ~kSensorRecovering;
  if (!recovered) {
    // SensorRecordUsable now refuses the record, which keeps later operations from reaching the
    // empty device handle.
    record.unusable = 1;  // the sensor is gone; only SensorClose is left to do
    return false;
  }
  // The second result is final: another failure returns false without a new recovery, and the
  // record stays usable.
  return send();
}

SensorSendCommand RecordSender(SensorDevice& record) {
  // Captures the record by reference, so the sender must not outlive it. An empty result means a
  // failed transaction or a malformed output, while a refusal by the sensor comes back as its
  // status.
  return [&record](std::span<const std::uint8_t> packet, platform::SecureBytes& reply) -> std::optional<std::uint8_t> {
    platform::SecureBytes output(kAuthenticationReplySize);
    std::size_t information = 0;
    if (!SensorCommand(record, packet, output, &information)) return std::nullopt;
    const auto parsed = sensor::ParseCommandOutput(std::span(output).first(information));
    if (!parsed) return std::nullopt;
    reply.assign(parsed->data.begin(), parsed->data.end());
    return parsed->status;
  };
}

}  // namespace torven::veinprovider
