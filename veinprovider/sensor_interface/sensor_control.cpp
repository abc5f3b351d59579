// SensorControl: the library's numbered control requests. Arguments are
// numbers or the addresses of the request's buffers and out values; a
// missing buffer or out value gives 26.
#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"
#include "veinprovider/sensor_common/sensor_control_requests.h"
#include "veinprovider/sensor_interface/sensor_commands.h"
#include "veinprovider/sensor_interface/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

// Requests 22 and 23: a raw pipe request; the system call's success flag.
int RawPipe(SensorDevice& record, std::uint32_t code, std::uintptr_t buffer, std::uintptr_t size) {
  // A null buffer forces the length to 0 whatever size was passed, so no span ever covers memory
  // at address 0.
  const std::size_t length = buffer == 0 ? 0 : size;
  auto* bytes = ControlOut<std::uint8_t>(buffer);
  // The buffer is the output of a read and the input of a write; the other direction stays empty.
  const auto result = code == sensor::IOCTL_SENSOR_READ_PIPE
                          ? SensorDeviceRequest(record, code, {}, std::span(bytes, length))
                          : SensorDeviceRequest(record, code, std::span<const std::uint8_t>(bytes, length), {});
  // The result is a flag, so a failure gives 0 and not one of the library's error codes; request 5
  // then tells the system error.
  return platform::NtSuccess(result.status) ? 1 : 0;
}

// Request 14: both 32-bit registers whole.
int RegisterPairRead(SensorDevice& record, std::uintptr_t high, std::uintptr_t low) {
  if (high == 0 || low == 0) return kSensorResultBadArgument;
  // The high register is read first, and when that fails the low out value is left as it was.
  const int first = SensorReadRegister32(record, kSensorRegisterPairHigh, ControlOut<std::uint32_t>(high));
  return first != kSensorResultOk
             ? first
             : SensorReadRegister32(record, kSensorRegisterPairLow, ControlOut<std::uint32_t>(low));
}

// Serves the requests that need an open sensor; SensorControl has already checked that the record
// is usable. What a result means depends on the request: some return result codes, others a stored
// value, a chip id or a flag.
int OnRecord(SensorDevice& record, int request, std::uintptr_t a, std::uintptr_t b) {
  const SensorCommands commands = CommandsOf(record);
  switch (request) {
    case 3: return SensorAuthenticateKey(record.session, RecordSender(record), static_cast<int>(a));
    // Holds the error of the last failed device request. A later success does not clear it, but a
    // capture sets it to 0 at its start.
    case 5: return static_cast<int>(record.last_system_error);
    case 11: return SensorAuthConfirm(record.session, RecordSender(record), static_cast<int>(a));
    case 12: {
      // The old value is taken before it is overwritten, because its low 32 bits are the result.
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
    case 20:
      if (b == 0) return kSensorResultBadArgument;
      return SensorReadRegister(record, ControlByte(a), ControlOut<std::uint8_t>(b));
    case 21: return SensorWriteRegister(record, ControlByte(a), ControlByte(b));
    case 22: return RawPipe(record, sensor::IOCTL_SENSOR_READ_PIPE, a, b);
    case 23: return RawPipe(record, sensor::IOCTL_SENSOR_WRITE_PIPE, a, b);
    // Asks the sensor again instead of returning the id stored at open, and leaves the stored one
    // as it is.
    case 24: return static_cast<int>(SensorReadChipId(record));
    case 25:
      if (a == 0) return kSensorResultBadArgument;
      return SensorSetKeyTable(ControlOut<const std::uint8_t>(a));
    // Requests without a case above go to the shared handler, with the chip id and sensor type as
    // the record holds them.
    default: return SensorCommonRequest({commands, record.chip_id, record.sensor_type}, request, a, b);
  }
}

}  // namespace

int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2) {
  // These two requests work without an open sensor, so they are answered before the handle is
  // looked at and accept any device argument. Request 18 stores the new handle through argument1,
  // and request 19 returns the version number itself.
  switch (request) {
    case 18: return SensorOpen(ControlOut<SensorDevice*>(argument1), kSensorOpenUnauthenticated, nullptr);
    case 19: return kSensorLibraryVersion;
    default: break;
  }
  // The handle comes from the caller, so it is matched against the record table before any field
  // is read.
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return OnRecord(*record, request, argument1, argument2);
}

}  // namespace torven::veinprovider
