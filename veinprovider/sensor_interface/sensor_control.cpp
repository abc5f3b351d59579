// SensorControl: the library's numbered control requests. Arguments are
// numbers or the addresses of the request's buffers and out values; a
// missing buffer or out value gives 26.
#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"
#include "veinprovider/sensor_common/camera_chip.h"
#include "veinprovider/sensor_interface/sensor_commands.h"
#include "veinprovider/sensor_interface/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kRegisterPairHigh = 0x04006004;
constexpr std::uint32_t kRegisterPairLow = 0x04006000;

template <class T>
T* Out(std::uintptr_t argument) {
  return reinterpret_cast<T*>(argument);
}

std::uint8_t Byte(std::uintptr_t argument) { return static_cast<std::uint8_t>(argument); }

// The camera chip's registers through the record's commands.
CameraRegisters RegistersOf(SensorDevice& record) {
  return {[&record](std::uint8_t address, std::uint8_t* value) { return SensorReadRegister(record, address, value); },
          [&record](std::uint8_t address, std::uint8_t value) { return SensorWriteRegister(record, address, value); }};
}

// Requests 22 and 23: a raw pipe request; the system call's success flag.
int RawPipe(SensorDevice& record, std::uint32_t code, std::uintptr_t buffer, std::uintptr_t size) {
  const std::size_t length = buffer == 0 ? 0 : size;
  auto* bytes = Out<std::uint8_t>(buffer);
  const auto result = code == sensor::IOCTL_SENSOR_READ_PIPE
                          ? SensorDeviceRequest(record, code, {}, std::span(bytes, length))
                          : SensorDeviceRequest(record, code, std::span<const std::uint8_t>(bytes, length), {});
  return platform::NtSuccess(result.status) ? 1 : 0;
}

int RegisterPairRead(SensorDevice& record, std::uintptr_t high, std::uintptr_t low) {
  if (high == 0 || low == 0) return kSensorResultBadArgument;
  const int first = SensorReadRegister32(record, kRegisterPairHigh, Out<std::uint32_t>(high));
  return first != kSensorResultOk ? first : SensorReadRegister32(record, kRegisterPairLow, Out<std::uint32_t>(low));
}

int RegisterPairWrite(SensorDevice& record, std::uintptr_t a, std::uintptr_t b) {
  const int first = SensorWriteRegister32(record, kRegisterPairHigh, 0x00FF0000u | Byte(a));
  return first != kSensorResultOk ? first : SensorWriteRegister32(record, kRegisterPairLow, 0x008D0000u | Byte(b));
}

int OnRecord(SensorDevice& record, int request, std::uintptr_t a, std::uintptr_t b) {
  switch (request) {
    case 1:
      if (b == 0) return kSensorResultBadArgument;
      return SensorReadMemory(record, static_cast<std::uint32_t>(a), Out<std::uint8_t>(b));
    case 2:
      if (b == 0) return kSensorResultBadArgument;
      return SensorWriteMemory(record, static_cast<std::uint32_t>(a), Out<const std::uint8_t>(b));
    case 3: return SensorAuthenticateKey(record.session, RecordSender(record), static_cast<int>(a));
    case 5: return static_cast<int>(record.last_system_error);
    case 6: {
      if (a == 0) return kSensorResultBadArgument;
      std::uint16_t* out = Out<std::uint16_t>(a);
      out[0] = static_cast<std::uint16_t>(record.session.key_number);
      out[1] = record.sensor_type;
      return kSensorResultOk;
    }
    case 7: return SensorWriteStepValue(RegistersOf(record), record.chip_id, static_cast<int>(a));
    case 8: return SensorWriteSplitValue(RegistersOf(record), record.chip_id, static_cast<int>(a));
    case 9: return SensorReadStepValue(RegistersOf(record), record.chip_id, Out<int>(a));
    case 10: return SensorReadSplitValue(RegistersOf(record), record.chip_id, Out<int>(a));
    case 11: return SensorAuthConfirm(record.session, RecordSender(record), static_cast<int>(a));
    case 12: {
      const std::uintptr_t previous = record.notification_window;
      record.notification_window = a;
      record.message_number = static_cast<std::uint32_t>(b);
      return static_cast<int>(static_cast<std::uint32_t>(previous));
    }
    case 13: {
      const std::uintptr_t previous = record.notification_callback;
      record.notification_callback = a;
      record.callback_data = b;
      return static_cast<int>(static_cast<std::uint32_t>(previous));
    }
    case 14: return RegisterPairRead(record, a, b);
    case 15: return RegisterPairWrite(record, a, b);
    case 16: return SensorReadRegister32(record, static_cast<std::uint32_t>(a), Out<std::uint32_t>(b));
    case 17: return SensorWriteRegister32(record, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    case 20:
      if (b == 0) return kSensorResultBadArgument;
      return SensorReadRegister(record, Byte(a), Out<std::uint8_t>(b));
    case 21: return SensorWriteRegister(record, Byte(a), Byte(b));
    case 22: return RawPipe(record, sensor::IOCTL_SENSOR_READ_PIPE, a, b);
    case 23: return RawPipe(record, sensor::IOCTL_SENSOR_WRITE_PIPE, a, b);
    case 24: return static_cast<int>(SensorReadChipId(record));
    case 25:
      if (a == 0) return kSensorResultBadArgument;
      return SensorSetKeyTable(Out<const std::uint8_t>(a));
    default: return kSensorResultUnknownRequest;
  }
}

}  // namespace

int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2) {
  switch (request) {
    case 18: return SensorOpen(Out<SensorDevice*>(argument1), kSensorOpenUnauthenticated, nullptr);
    case 19: return kSensorLibraryVersion;
    default: break;
  }
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return OnRecord(*record, request, argument1, argument2);
}

}  // namespace torven::veinprovider
