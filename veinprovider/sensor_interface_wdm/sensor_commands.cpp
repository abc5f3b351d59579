/*
 * Runs sensor commands on a record that is first checked to be usable. The functions taking a
 * caller's handle resolve it through UsableRecord, then use the shared builders or
 * SensorSimpleCommand, which encodes a packet, hands it to SensorTransact and checks the reply's
 * length. SensorReset stays outside the transaction: it writes its packet with SensorTransfer and
 * reads the reply itself.
 */
#include "veinprovider/sensor_interface_wdm/sensor_commands.h"

#include <algorithm>
#include <array>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

// A usable record from a caller's handle; null otherwise.
SensorDevice* UsableRecord(SensorDevice* device) {
  SensorDevice* record = SensorRecordOf(device);
  return SensorRecordUsable(record) ? record : nullptr;
}

}  // namespace

int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data) {
  if (!SensorRecordUsable(&record)) return kSensorResultBadDevice;
  const auto packet = sensor::EncodeSensorPacket(code, payload);
  if (!packet) return kSensorResultBadArgument;
  std::size_t length = 0;
  const int result = SensorTransact(record, packet->Bytes(), data, &length);
  // Success promises that all of `data` was filled, so a word query answered with 3 bytes instead
  // of 4 fails here. Other results pass through unchanged, whatever their length.
  if (result == kSensorResultOk && length != data.size()) return kSensorResultRequestFailed;
  return result;
}

int SensorReset(SensorDevice& record) {
  if (!SensorRecordUsable(&record)) return kSensorResultBadDevice;
  const auto packet = sensor::EncodeSensorPacket(sensor::RESET, {});
  if (const int written = SensorTransfer(record, packet->Bytes()); written != kSensorResultOk) return written;
  // Set before the read, so that a reply without its data byte leaves the type unknown instead of
  // keeping the one from before the reset.
  record.sensor_type = kSensorTypeUnknown;
  return SensorReadReply(record, std::span(&record.sensor_type, 1), nullptr);
}

int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  // Kept before the reply is read: a recovery on the way replays it too.
  RememberLeds(record->led_memory, mask, mode, parameter1, parameter2);
  return CommandsOf(*record).PilotLed(mask, mode, parameter1, parameter2);
}

int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  return CommandsOf(*record).Buzzer(mode, parameter1, parameter2);
}

int SensorQueryInfo(SensorDevice* device, std::uint8_t* info) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  return CommandsOf(*record).QueryInfo(info);
}

int SensorQueryWord(SensorDevice* device, const std::uint8_t bytes[4], std::uint32_t value, std::uint32_t* word) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  if (bytes == nullptr || word == nullptr) return kSensorResultBadArgument;
  std::array<std::uint8_t, sensor::kQueryWordPayloadSize> payload{bytes[0], bytes[1], bytes[2], bytes[3]};
  // The value follows the four single bytes, highest byte first: 0x01020304 puts 01 02 03 04 at
  // offsets 4 to 7.
  std::ranges::copy(BigEndianBytes(value), payload.begin() + 4);
  std::array<std::uint8_t, 4> reply{};
  const int result = SensorSimpleCommand(*record, sensor::QUERY_WORD, payload, reply);
  // The caller's word is written only on success and keeps its old value otherwise.
  if (result == kSensorResultOk) *word = FromBigEndianBytes(reply);
  return result;
}

}  // namespace torven::veinprovider
