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
  int result = kSensorResultRequestFailed;
  std::uint8_t status = 0;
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
  const auto output = sensor::ParseCommandOutput(buffer.first(information));
  if (!output) return failed;
  return {kSensorResultOk, output->status, output->data};
}

std::array<std::uint8_t, 4> BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

bool ValidMemoryAddress(std::uint32_t address) {
  return address % sensor::kMemoryBlockSize == 0 && address <= sensor::kMemoryLastAddress;
}

}  // namespace

int SensorSimpleCommand(SensorDevice& record, std::uint8_t code, std::span<const std::uint8_t> payload,
                        std::span<std::uint8_t> data) {
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  const HelperReply reply = RunHelper(record, code, payload, buffer);
  if (reply.result != kSensorResultOk) return reply.result;
  if (reply.status != sensor::kSensorStatusSuccess) return SensorStatusResult(reply.status);
  if (reply.data.size() != data.size()) return kSensorResultRequestFailed;
  std::ranges::copy(reply.data, data.begin());
  return kSensorResultOk;
}

int SensorReset(SensorDevice& record) {
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  const HelperReply reply = RunHelper(record, sensor::RESET, {}, buffer);
  if (reply.result != kSensorResultOk) return reply.result;
  if (reply.status != sensor::kSensorStatusSuccess || reply.data.size() != sensor::kResetReplySize) {
    return kSensorResultRequestFailed;
  }
  record.sensor_type = reply.data[0];
  return kSensorResultOk;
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
  if (result == kSensorResultOk) {
    *value = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
             static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  }
  return result;
}

int SensorWriteRegister32(SensorDevice& record, std::uint32_t address, std::uint32_t value) {
  std::array<std::uint8_t, 8> payload{};
  std::ranges::copy(BigEndian(address), payload.begin());
  std::ranges::copy(BigEndian(value), payload.begin() + 4);
  return SensorSimpleCommand(record, sensor::WRITE_REGISTER32, payload, {});
}

std::uint32_t SensorReadChipId(SensorDevice& record) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (SensorReadRegister(record, kChipIdHigh, &high) != kSensorResultOk) high = 0;
  if (SensorReadRegister(record, kChipIdLow, &low) != kSensorResultOk) low = 0;
  return static_cast<std::uint32_t>(high) << 8 | low;
}

int SensorControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                          std::uint8_t parameter2) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  const int result =
      SensorSimpleCommand(*record, sensor::CONTROL_PILOT_LED, std::array{mask, mode, parameter1, parameter2}, {});
  if (result != kSensorResultOk) return result;
  RememberLeds(record->led_memory, mask, mode, parameter1, parameter2);
  return result;
}

int SensorControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return SensorSimpleCommand(*record, sensor::CONTROL_BUZZER, std::array{mode, parameter1, parameter2}, {});
}

int SensorQueryInfo(SensorDevice* device, std::uint8_t* info) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  if (info == nullptr) return kSensorResultBadArgument;
  return SensorSimpleCommand(*record, sensor::GET_INFO, {}, std::span(info, sensor::kInfoReplySize));
}

}  // namespace torven::veinprovider
