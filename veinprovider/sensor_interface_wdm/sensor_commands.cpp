#include "veinprovider/sensor_interface_wdm/sensor_commands.h"

#include <algorithm>
#include <array>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

std::array<std::uint8_t, 4> BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::uint32_t FromBigEndian(const std::array<std::uint8_t, 4>& bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool ValidMemoryAddress(std::uint32_t address) {
  return address % sensor::kMemoryBlockSize == 0 && address <= sensor::kMemoryLastAddress;
}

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
  if (result == kSensorResultOk && length != data.size()) return kSensorResultRequestFailed;
  return result;
}

int SensorReset(SensorDevice& record) {
  if (!SensorRecordUsable(&record)) return kSensorResultBadDevice;
  const auto packet = sensor::EncodeSensorPacket(sensor::RESET, {});
  if (const int written = SensorTransferOut(record, packet->Bytes()); written != kSensorResultOk) return written;
  record.sensor_type = kSensorTypeUnknown;
  return SensorReadReply(record, std::span(&record.sensor_type, 1), nullptr);
}

int SensorReadMemory(SensorDevice& record, std::uint32_t address, std::uint8_t* data) {
  if (!ValidMemoryAddress(address)) return kSensorResultBadAddress;
  return SensorSimpleCommand(record, sensor::READ_MEMORY, BigEndian(address),
                             std::span(data, sensor::kMemoryBlockSize));
}

int SensorWriteMemory(SensorDevice& record, std::uint32_t address, const std::uint8_t* data) {
  if (!ValidMemoryAddress(address)) return kSensorResultBadAddress;
  // The packet's first 16 bytes are sealed under the session key into its
  // check value, so it is built whole here: 08 16, 2 zero bytes, address,
  // data, check value.
  std::array<std::uint8_t, sensor::kSensorPacketHeader + sensor::kWriteMemoryPayloadSize> packet{
      sensor::WRITE_MEMORY, static_cast<std::uint8_t>(sensor::kWriteMemoryPayloadSize)};
  std::ranges::copy(BigEndian(address), packet.begin() + 4);
  std::copy_n(data, sensor::kMemoryBlockSize, packet.begin() + 8);
  if (const int sealed = SensorWriteMemoryCheck(record.session, packet); sealed != kAesOk) return sealed;
  return SensorSimpleCommand(record, sensor::WRITE_MEMORY, std::span(packet).subspan(sensor::kSensorPacketHeader),
                             {});
}

int SensorReadRegister(SensorDevice& record, std::uint8_t address, std::uint8_t* value) {
  return SensorSimpleCommand(record, sensor::READ_REGISTER, std::array{address}, std::span(value, 1));
}

int SensorWriteRegister(SensorDevice& record, std::uint8_t address, std::uint8_t value) {
  return SensorSimpleCommand(record, sensor::WRITE_REGISTER, std::array{address, value}, {});
}

int SensorReadRegister32(SensorDevice& record, std::uint32_t address, std::uint32_t* value) {
  if (value == nullptr) return kSensorResultBadArgument;
  std::array<std::uint8_t, 4> bytes{};
  const int result = SensorSimpleCommand(record, sensor::READ_REGISTER32, BigEndian(address), bytes);
  if (result == kSensorResultOk) *value = FromBigEndian(bytes);
  return result;
}

int SensorWriteRegister32(SensorDevice& record, std::uint32_t address, std::uint32_t value) {
  std::array<std::uint8_t, 8> payload{};
  std::ranges::copy(BigEndian(address), payload.begin());
  std::ranges::copy(BigEndian(value), payload.begin() + 4);
  return SensorSimpleCommand(record, sensor::WRITE_REGISTER32, payload, {});
}

int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  // Kept before the reply is read: a recovery on the way replays it too.
  RememberLeds(record->led_memory, mask, mode, parameter1, parameter2);
  return SensorSimpleCommand(*record, sensor::CONTROL_PILOT_LED, std::array{mask, mode, parameter1, parameter2}, {});
}

int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  return SensorSimpleCommand(*record, sensor::CONTROL_BUZZER, std::array{mode, parameter1, parameter2}, {});
}

int SensorQueryInfo(SensorDevice* device, std::uint8_t* info) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  if (info == nullptr) return kSensorResultBadArgument;
  return SensorSimpleCommand(*record, sensor::GET_INFO, {}, std::span(info, sensor::kInfoReplySize));
}

int SensorQueryWord(SensorDevice* device, const std::uint8_t bytes[4], std::uint32_t value, std::uint32_t* word) {
  SensorDevice* record = UsableRecord(device);
  if (record == nullptr) return kSensorResultBadDevice;
  if (bytes == nullptr || word == nullptr) return kSensorResultBadArgument;
  std::array<std::uint8_t, sensor::kQueryWordPayloadSize> payload{bytes[0], bytes[1], bytes[2], bytes[3]};
  std::ranges::copy(BigEndian(value), payload.begin() + 4);
  std::array<std::uint8_t, 4> reply{};
  const int result = SensorSimpleCommand(*record, sensor::QUERY_WORD, payload, reply);
  if (result == kSensorResultOk) *word = FromBigEndian(reply);
  return result;
}

}  // namespace torven::veinprovider
