/*
 * Routes a numbered control request to the shared command builders or the camera chip functions.
 * The two arguments arrive as pointer-sized integers and, depending on the request, are cut down
 * to numbers or taken as addresses. Results come back as the called function gave them.
 */
#include "veinprovider/sensor_common/sensor_control_requests.h"

#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {
namespace {

// Request 15: the two 32-bit registers, each with its fixed upper bytes.
int RegisterPairWrite(const SensorCommands& commands, std::uintptr_t a, std::uintptr_t b) {
  // Only the low byte of each argument is used: 0x1234 for `a` writes 0x00FF0034.
  const int first = commands.WriteRegister32(kSensorRegisterPairHigh, 0x00FF0000u | ControlByte(a));
  // The low register is written only after the high one succeeded; if this second write fails, the
  // first stays in effect.
  return first != kSensorResultOk ? first : commands.WriteRegister32(kSensorRegisterPairLow, 0x008D0000u | ControlByte(b));
}

// Request 6: the key number that authenticated and the sensor type.
int WriteIdentity(const SensorRequestTarget& target, std::uintptr_t a) {
  if (a == 0) return kSensorResultBadArgument;
  // The caller's buffer must hold two 16-bit values, 4 bytes in all; the key number is cut to its
  // low 16 bits.
  std::uint16_t* out = ControlOut<std::uint16_t>(a);
  out[0] = static_cast<std::uint16_t>(target.commands.session().key_number);
  out[1] = target.sensor_type;
  return kSensorResultOk;
}

}  // namespace

int SensorCommonRequest(const SensorRequestTarget& target, int request, std::uintptr_t a, std::uintptr_t b) {
  const SensorCommands& commands = target.commands;
  switch (request) {
    case 1:
      // The memory commands use the data pointer unchecked, so a missing buffer has to be caught
      // here. Request 16 needs no such test, as ReadRegister32 makes its own.
      if (b == 0) return kSensorResultBadArgument;
      return commands.ReadMemory(static_cast<std::uint32_t>(a), ControlOut<std::uint8_t>(b));
    case 2:
      if (b == 0) return kSensorResultBadArgument;
      return commands.WriteMemory(static_cast<std::uint32_t>(a), ControlOut<const std::uint8_t>(b));
    case 6: return WriteIdentity(target, a);
    // The cast takes the low 32 bits, so a negative number passed through the unsigned argument
    // comes out negative again and falls outside the accepted range.
    case 7: return SensorWriteStepValue(commands.ChipRegisters(), target.chip_id, static_cast<int>(a));
    case 8: return SensorWriteSplitValue(commands.ChipRegisters(), target.chip_id, static_cast<int>(a));
    case 9: return SensorReadStepValue(commands.ChipRegisters(), target.chip_id, ControlOut<int>(a));
    case 10: return SensorReadSplitValue(commands.ChipRegisters(), target.chip_id, ControlOut<int>(a));
    case 15: return RegisterPairWrite(commands, a, b);
    case 16: return commands.ReadRegister32(static_cast<std::uint32_t>(a), ControlOut<std::uint32_t>(b));
    case 17: return commands.WriteRegister32(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    default: return kSensorResultUnknownRequest;
  }
}

}  // namespace torven::veinprovider
