// SensorControl of the WDM-side library: requests 1 to 19. Arguments are
// numbers or the addresses of the request's buffers and out values; a
// missing buffer or out value gives 26.
#include "sensor/sensor_device_interface.h"
#include "veinprovider/sensor_common/sensor_control_requests.h"
#include "veinprovider/sensor_interface_wdm/sensor_commands.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr int kLastRequest = 19;

// Request 14: the low byte of each of the two 32-bit registers.
int RegisterPairRead(SensorDevice& record, std::uintptr_t high, std::uintptr_t low) {
  if (high == 0 || low == 0) return kSensorResultBadArgument;
  std::uint32_t value = 0;
  if (const int first = SensorReadRegister32(record, kSensorRegisterPairHigh, &value); first != kSensorResultOk) {
    return first;
  }
  *ControlOut<std::uint8_t>(high) = static_cast<std::uint8_t>(value);
  const int second = SensorReadRegister32(record, kSensorRegisterPairLow, &value);
  if (second == kSensorResultOk) *ControlOut<std::uint8_t>(low) = static_cast<std::uint8_t>(value);
  return second;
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
  const SensorCommands commands = CommandsOf(record);
  switch (request) {
    case 3: return AsThisLibrarysResult(SensorAuthenticateKey(record.session, RecordSender(record), static_cast<int>(a)));
    case 5: return static_cast<int>(record.last_system_error);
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
    // The shared requests; this library always uses camera chip 0x7660's layout.
    default: return SensorCommonRequest({commands, kCameraChip7660, record.sensor_type}, request, a, b);
  }
}

}  // namespace

int SensorControl(SensorDevice* device, int request, std::uintptr_t argument1, std::uintptr_t argument2) {
  switch (request) {
    case 18: return SensorOpen(ControlOut<SensorDevice*>(argument1), kSensorOpenUnauthenticated, nullptr);
    case 19: return kSensorLibraryVersion;
    default: break;
  }
  if (request < 1 || request > kLastRequest || request == 4) return kSensorResultUnknownRequest;
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  return OnRecord(*record, request, argument1, argument2);
}

}  // namespace torven::veinprovider
