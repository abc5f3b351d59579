/*
 * Runs single commands on a sensor record and turns the replies into result codes. RunHelper
 * encodes the packet, sends it through SensorCommand and splits the output into status and data;
 * SensorSimpleCommand and SensorReset then judge that reply in their own ways. The LED, buzzer and
 * info functions take a caller's handle instead, so they look it up in the record table and check
 * that it is usable before using the shared builders.
 */
#include "veinprovider/sensor_interface/sensor_commands.h"

#include <algorithm>
#include <array>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_interface/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr std::size_t kReplyBufferSize = 512;
constexpr std::uint8_t kChipIdHigh = 10;
constexpr std::uint8_t kChipIdLow = 11;

// The outcome of one helper transaction: its result code and reply.
struct HelperReply {
  // The result tells whether the transaction worked, and status and data mean something only when
  // it is kSensorResultOk; a failed transaction also carries status 0.
  int result = kSensorResultRequestFailed;
  std::uint8_t status = 0;
  // Points into the buffer given to RunHelper, so that buffer must outlive the reply.
  std::span<const std::uint8_t> data;
};

// Runs the command into `buffer`; result 1 when the transaction completed
// with a well-formed output.
HelperReply RunHelper(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                      std::span<std::uint8_t> buffer) {
  if (!SensorRecordUsable(&record)) return {kSensorResultBadDevice, 0, {}};
  const auto packet = sensor::EncodeSensorPacket(code, payload);
  std::size_t information = 0;
  const HelperReply failed{kSensorResultRequestFailed, 0, {}};
  if (!packet || !SensorCommand(record, packet->Bytes(), buffer, &information)) return failed;
  // Only the bytes the driver reported are parsed; the rest of the buffer is not part of the
  // reply.
  const auto output = sensor::ParseCommandOutput(buffer.first(information));
  if (!output) return failed;
  return {kSensorResultOk, output->status, output->data};
}

}  // namespace

int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data) {
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  const HelperReply reply = RunHelper(record, code, payload, buffer);
  if (reply.result != kSensorResultOk) return reply.result;
  if (reply.status != sensor::kSensorStatusSuccess) return SensorStatusResult(reply.status);
  // The size of the caller's span is the expected reply length: a shorter or longer reply fails
  // and leaves the span unwritten.
  if (reply.data.size() != data.size()) return kSensorResultRequestFailed;
  std::ranges::copy(reply.data, data.begin());
  return kSensorResultOk;
}

int SensorReset(SensorDevice& record) {
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  const HelperReply reply = RunHelper(record, sensor::RESET, {}, buffer);
  if (reply.result != kSensorResultOk) return reply.result;
  // Unlike SensorSimpleCommand, a refusing status is not encoded into the result here; it gives
  // the same code as a wrong length.
  if (reply.status != sensor::kSensorStatusSuccess || reply.data.size() != sensor::kResetReplySize) {
    return kSensorResultRequestFailed;
  }
  record.sensor_type = reply.data[0];
  return kSensorResultOk;
}

std::uint32_t SensorReadChipId(SensorDevice& record) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  // A half that cannot be read becomes 0, so the caller gets no error but an odd id: 0x76 with a
  // failed low byte gives 0x7600, which the exposure and gain functions refuse as unknown.
  if (SensorReadRegister(record, kChipIdHigh, &high) != kSensorResultOk) high = 0;
  if (SensorReadRegister(record, kChipIdLow, &low) != kSensorResultOk) low = 0;
  return static_cast<std::uint32_t>(high) << 8 | low;
}

int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  const int result = CommandsOf(*record).PilotLed(mask, mode, parameter1, parameter2);
  if (result != kSensorResultOk) return result;
  // Reached only after the command succeeded, so the memory never holds a setting the sensor
  // refused.
  RememberLeds(record->led_memory, mask, mode, parameter1, parameter2);
  return result;
}

int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return CommandsOf(*record).Buzzer(mode, parameter1, parameter2);
}

int SensorQueryInfo(SensorDevice* device, std::uint8_t* info) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return CommandsOf(*record).QueryInfo(info);
}

}  // namespace torven::veinprovider
