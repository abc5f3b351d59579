// SensorRecover and its setting (see sensor_transaction.h).
#include <algorithm>

#include "platform/clock.h"
#include "platform/registry.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kSettleMs = 3000;
constexpr std::uint32_t kRetryPauseMs = 700;

// Tries to reopen the record in place `attempts` times.
bool Reopen(SensorDevice& record, std::uint32_t attempts) {
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    SensorDevice* reopened = nullptr;
    // The record is already recovering, so the open leaves its state alone and a failed read
    // inside it cannot start a nested recovery. An attempt that meets another open in progress
    // gets 28 and is used up like any other failure.
    const int opened = SensorOpen(&reopened, kSensorOpenInPlace, &record);
    SensorDebugPrint("NvVeinSP: sensor record %p: reopen %u of %u gave %d\n", static_cast<void*>(&record),
                     attempt + 1, attempts, opened);
    if (opened == kSensorResultOk) return true;
    // Also runs after the last failure: with 4 attempts the waits add up to 3000 + 4 * 700 = 5800
    // ms, besides the opens themselves.
    platform::clock::Sleep(kRetryPauseMs);
  }
  return false;
}

}  // namespace

std::uint32_t SensorRecoveryCount() {
  std::uint32_t count = kDefaultRecoveryCount;
  if (auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kRecoverySettingsKey,
                                               platform::registry::Access::kRead)) {
    // A failed read sets the default again, whatever it left in `count`.
    if (!key->GetDword(kRecoveryCountValue, &count).ok()) count = kDefaultRecoveryCount;
  }
  // The value is unsigned, so only the top needs a bound: 25 becomes 10, and 0 stays 0 and means
  // no reopen.
  return std::min(count, kMostRecoveryCount);
}

int SensorRecover(SensorDevice& record, int error) {
  if (!ChangeSensorRecordState(record, SensorRecordState::kOpen, SensorRecordState::kRecovering)) return error;
  const std::uint32_t attempts = SensorRecoveryCount();
  // Moved out before the close, which would otherwise replace the buffer and lose its contents.
  platform::SecureBytes frames = std::move(record.frame_buffer);
  CloseSensorDevice(record);
  if (attempts != 0) platform::clock::Sleep(kSettleMs);  // no wait for a sensor that is not tried again
  if (!Reopen(record, attempts)) {
    // Needed above all with 0 attempts, where only the close has run and the session and device
    // ids are still in the record.
    ClearSensorRecord(record);
    SetSensorRecordState(record, SensorRecordState::kLost);
    return error;  // the set-aside frame buffer is wiped as it goes
  }
  record.frame_buffer = std::move(frames);
  for (std::size_t led = 0; led < record.led_memory.size(); ++led) {
    const SensorLedMemory memory = record.led_memory[led];
    if (memory.valid) {
      // The result is dropped, so an LED that does not take its setting does not undo the
      // recovery. The record is still recovering here, so a failed reply cannot start another one.
      static_cast<void>(SensorControlPilotLed(&record, LedMaskOf(led), memory.mode, memory.parameter1,
                                              memory.parameter2));
    }
  }
  SetSensorRecordState(record, SensorRecordState::kOpen);
  return kSensorResultReopened;
}

}  // namespace torven::veinprovider
