// SensorControl of the WDM-side library: requests 1 to 19. Arguments are
// numbers or the addresses of the request's buffers and out values; a
// missing buffer or out value gives 26.
#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_common/camera_chip.h"
#include "veinprovider/sensor_interface_wdm/sensor_commands.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kRegisterPairHigh = 0x04006004;
constexpr std::uint32_t kRegisterPairLow = 0x04006000;
constexpr int kLastRequest = 19;

template <class T>
T* Out(std::uintptr_t argument) {
  return reinterpret_cast<T*>(argument);
}

std::uint8_t Byte(std::uintptr_t argument) { return static_cast<std::uint8_t>(argument); }

// This library always uses the register layout of camera chip 0x7660.
int OnCameraChip(SensorDevice& record, int request, std::uintptr_t a) {
  const CameraRegisters registers{
      [&record](std::uint8_t address, std::uint8_t* value) { return SensorReadRegister(record, address, value); },
      [&record](std::uint8_t address, std::uint8_t value) { return SensorWriteRegister(record, address, value); }};
  switch (request) {
    case 7: return SensorWriteStepValue(registers, kCameraChip7660, static_cast<int>(a));
    case 8: return SensorWriteSplitValue(registers, kCameraChip7660, static_cast<int>(a));
    case 9: return SensorReadStepValue(registers, kCameraChip7660, Out<int>(a));
    default: return SensorReadSplitValue(registers, kCameraChip7660, Out<int>(a));
  }
}

// Request 14: the low byte of each of the two 32-bit registers.
int RegisterPairRead(SensorDevice& record, std::uintptr_t high, std::uintptr_t low) {
  if (high == 0 || low == 0) return kSensorResultBadArgument;
  std::uint32_t value = 0;
  if (const int first = SensorReadRegister32(record, kRegisterPairHigh, &value); first != kSensorResultOk) {
    return first;
  }
  *Out<std::uint8_t>(high) = static_cast<std::uint8_t>(value);
  const int second = SensorReadRegister32(record, kRegisterPairLow, &value);
  if (second == kSensorResultOk) *Out<std::uint8_t>(low) = static_cast<std::uint8_t>(value);
  return second;
}

int RegisterPairWrite(SensorDevice& record, std::uintptr_t a, std::uintptr_t b) {
  const int first = SensorWriteRegister32(record, kRegisterPairHigh, 0x00FF0000u | Byte(a));
  return first != kSensorResultOk ? first : SensorWriteRegister32(record, kRegisterPairLow, 0x008D0000u | Byte(b));
}

// The sensor authentication gives the x64 library's results; this library
// answers a failed authentication with 33 and a status s as s * 65536 + 1.
int AsThisLibrarysResult(int result) {
  if (result == kSensorResultNotGenuine) return kSensorResultRequestFailed;
  const int status = result >> 16;
  if (status > 0 && result == SensorStatusResult(static_cast<std::uint8_t>(status))) {
    return SensorReplyResult(static_cast<std::uint8_t>(status));
  }
  return result;
}

int OnRecord(SensorDevice& record, int request, std::uintptr_t a, std::uintptr_t b) {
  switch (request) {
    case 1:
      if (b == 0) return kSensorResultBadArgument;
      return SensorReadMemory(record, static_cast<std::uint32_t>(a), Out<std::uint8_t>(b));
    case 2:
      if (b == 0) return kSensorResultBadArgument;
      return SensorWriteMemory(record, static_cast<std::uint32_t>(a), Out<const std::uint8_t>(b));
    case 3: return AsThisLibrarysResult(SensorAuthenticateKey(record.session, RecordSender(record), static_cast<int>(a)));
    case 5: return static_cast<int>(record.last_system_error);
    case 6: {
      if (a == 0) return kSensorResultBadArgument;
      std::uint16_t* out = Out<std::uint16_t>(a);
      out[0] = static_cast<std::uint16_t>(record.session.key_number);
      out[1] = record.sensor_type;
      return kSensorResultOk;
    }
    case 7:
    case 8:
    case 9:
    case 10: return OnCameraChip(record, request, a);
    case 11: return AsThisLibrarysResult(SensorAuthConfirm(record.session, RecordSender(record), static_cast<int>(a)));
    case 12: {
      record.message_number = static_cast<std::uint32_t>(b);
      const std::uintptr_t previous = record.notification_window.exchange(a);
      return static_cast<int>(static_cast<std::uint32_t>(previous));
    }
    case 13: {
      record.callback_data = b;
      const std::uintptr_t previous = record.notification_callback.exchange(a);
      return static_cast<int>(static_cast<std::uint32_t>(previous));
    }
    case 14: return RegisterPairRead(record, a, b);
    case 15: return RegisterPairWrite(record, a, b);
    case 16: return SensorReadRegister32(record, static_cast<std::uint32_t>(a), Out<std::uint32_t>(b));
    default: return SensorWriteRegister32(record, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  }
}

}  // namespace

int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2) {
  switch (request) {
    case 18: return SensorOpen(Out<SensorDevice*>(argument1), kSensorOpenUnauthenticated, nullptr);
    case 19: return kSensorLibraryVersion;
    default: break;
  }
  if (request < 1 || request > kLastRequest || request == 4) return kSensorResultUnknownRequest;
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return OnRecord(*record, request, argument1, argument2);
}

}  // namespace torven::veinprovider
