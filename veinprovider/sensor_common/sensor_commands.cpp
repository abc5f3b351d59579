/*
 * Turns typed operations into payload bytes and hands them to the runner, which fills the reply
 * span it is given. An empty reply span stands for a command that returns no data. Arguments that
 * fail a check here return before the runner is called, and the runner's own result is passed on
 * unchanged.
 */
#include "veinprovider/sensor_common/sensor_commands.h"

#include <algorithm>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {
namespace {

// Both conditions together keep a whole 8-byte block within 16-bit addresses: the last one,
// 0xFFF8, ends at 0xFFFF.
bool ValidMemoryAddress(std::uint32_t address) {
  return address % sensor::kMemoryBlockSize == 0 && address <= sensor::kMemoryLastAddress;
}

}  // namespace

// The casts keep only the low byte of each shifted value, so 0x04006004 becomes 04 00 60 04.
std::array<std::uint8_t, 4> BigEndianBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::uint32_t FromBigEndianBytes(const std::array<std::uint8_t, 4>& bytes) {
  // The bytes are widened before shifting because they would otherwise promote to signed int,
  // where a top byte of 0x80 or more would reach the sign bit.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

int SensorCommands::ReadMemory(std::uint32_t address, std::uint8_t* data) const {
  if (!ValidMemoryAddress(address)) return kSensorResultBadAddress;
  return run_(sensor::READ_MEMORY, BigEndianBytes(address), std::span(data, sensor::kMemoryBlockSize));
}

int SensorCommands::WriteMemory(std::uint32_t address, const std::uint8_t* data) const {
  if (!ValidMemoryAddress(address)) return kSensorResultBadAddress;
  // The packet's first 16 bytes are sealed under the session key into its
  // check value, so it is built whole here: 08 16, 2 zero bytes, address,
  // data, check value.
  std::array<std::uint8_t, sensor::kSensorPacketHeader + sensor::kWriteMemoryPayloadSize> packet{
      sensor::WRITE_MEMORY, static_cast<std::uint8_t>(sensor::kWriteMemoryPayloadSize)};
  std::ranges::copy(BigEndianBytes(address), packet.begin() + 4);
  std::copy_n(data, sensor::kMemoryBlockSize, packet.begin() + 8);
  // Sealing has to follow both copies, since the check value covers the address and data. If it
  // fails, nothing is sent.
  if (const int sealed = SensorWriteMemoryCheck(*session_, packet); sealed != kAesOk) return sealed;
  // The runner takes the command code and payload separately, so the header, needed only for the
  // sealing, is cut off again.
  return run_(sensor::WRITE_MEMORY, std::span(packet).subspan(sensor::kSensorPacketHeader), {});
}

// `value` must point at a byte, because the one-byte reply span is laid directly over it.
int SensorCommands::ReadRegister(std::uint8_t address, std::uint8_t* value) const {
  return run_(sensor::READ_REGISTER, std::array{address}, std::span(value, 1));
}

int SensorCommands::WriteRegister(std::uint8_t address, std::uint8_t value) const {
  return run_(sensor::WRITE_REGISTER, std::array{address, value}, {});
}

int SensorCommands::ReadRegister32(std::uint32_t address, std::uint32_t* value) const {
  if (value == nullptr) return kSensorResultBadArgument;
  std::array<std::uint8_t, 4> bytes{};
  const int result = run_(sensor::READ_REGISTER32, BigEndianBytes(address), bytes);
  // The reply is collected in a local array first, so `*value` keeps its old content when the
  // command fails.
  if (result == kSensorResultOk) *value = FromBigEndianBytes(bytes);
  return result;
}

int SensorCommands::WriteRegister32(std::uint32_t address, std::uint32_t value) const {
  std::array<std::uint8_t, 8> payload{};
  std::ranges::copy(BigEndianBytes(address), payload.begin());
  std::ranges::copy(BigEndianBytes(value), payload.begin() + 4);
  return run_(sensor::WRITE_REGISTER32, payload, {});
}

int SensorCommands::PilotLed(std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                             std::uint8_t parameter2) const {
  return run_(sensor::CONTROL_PILOT_LED, std::array{mask, mode, parameter1, parameter2}, {});
}

int SensorCommands::Buzzer(std::uint8_t mode, std::uint8_t parameter1, std::uint8_t parameter2) const {
  return run_(sensor::CONTROL_BUZZER, std::array{mode, parameter1, parameter2}, {});
}

int SensorCommands::QueryInfo(std::uint8_t* info) const {
  if (info == nullptr) return kSensorResultBadArgument;
  return run_(sensor::GET_INFO, {}, std::span(info, sensor::kInfoReplySize));
}

CameraRegisters SensorCommands::ChipRegisters() const {
  // Each callback captures a copy of this object, not its address, so it still works after a
  // temporary SensorCommands is gone. The copy holds the same session pointer, so the session must
  // still outlive the callbacks.
  return {[*this](std::uint8_t address, std::uint8_t* value) { return ReadRegister(address, value); },
          [*this](std::uint8_t address, std::uint8_t value) { return WriteRegister(address, value); }};
}

}  // namespace torven::veinprovider
