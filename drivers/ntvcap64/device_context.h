// The device context of NtvCap64: what the driver keeps per device object,
// shared by the control-request path and the pilot-LED thread (which take
// turns under the device mutex), and the driver's fixed command packets
// (shared with NtvCap).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/common/driver_packets.h"
#include "platform/driver_usb_target.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/secure_bytes.h"
#include "platform/thread.h"
#include "sensor/sensor_device_interface.h"

namespace torven::drivers::ntvcap64 {

// Every pipe transfer of the driver ends after this long.
inline constexpr std::uint32_t kTransferTimeoutMs = 3000;

// The reply drain area: a whole reply of the largest legal size (a capture
// of 4 frames) with its SensorCommandOutput header.
inline constexpr std::size_t kReplyDrainSize = sensor::kSensorCommandOutputHeader + sensor::kSensorMaxReplyData;
static_assert(kReplyDrainSize == 145'413);

// Internal commands read their reply into a buffer of this size (output
// header included); a longer reply goes to the drain area.
inline constexpr std::size_t kInternalReplySize = 512;

// Operations of the pilot-LED thread (fnPLThreadOp).
enum PilotLedOperation : int {
  kPilotLedEnd = -1,
  kPilotLedPowerDown = 0,
  kPilotLedFirstPowerUp = 1,
  kPilotLedResume = 2,
};

// The driver's fixed command packets.
using drivers::kBuzzerStopPacket;
using drivers::kGreenOnPacket;
using drivers::kLedsOffPacket;
using drivers::kResetPacket;
using drivers::LedPacket;

// The last CONTROL_PILOT_LED packet sent for one LED, its mask narrowed to
// that LED's bit.
struct LedMemory {
  bool valid = false;
  LedPacket packet{};
};

struct DEVICE_CONTEXT {
  platform::wdf::UsbTargetDevice* usb_device = nullptr;
  platform::wdf::UsbInterface* usb_interface = nullptr;
  std::uint32_t traits = 0;
  platform::wdf::UsbTargetPipe* bulk_in_pipe = nullptr;
  platform::wdf::UsbTargetPipe* bulk_out_pipe = nullptr;
  std::u16string name;      // friendly name, else description; empty when unreadable
  std::u16string location;  // empty when unreadable
  platform::SecureBytes reply_drain;  // kReplyDrainSize bytes, from device add on
  std::uint32_t last_status = 0;      // SensorLastError
  std::uint32_t last_step = 0;

  // The pilot-LED thread and its hand-over (see pilot_led_thread.h).
  std::unique_ptr<platform::Thread> pktPLThread;
  std::unique_ptr<platform::Event> operation_request;  // synchronization event
  std::unique_ptr<platform::Event> kePLOpEnd;          // notification event
  std::mutex operation_handover;  // guards the two fields below
  int fnPLThreadOp = kPilotLedEnd;
  std::uint64_t operations_requested = 0;

  std::array<LedMemory, 2> led_memory{};  // LED 1 (mask bit 0), LED 2 (mask bit 1)
  std::unique_ptr<platform::Mutex> device_mutex;
};

// Holds the device mutex for a scope.
class DeviceMutexHold {
 public:
  explicit DeviceMutexHold(platform::Mutex& mutex);
  ~DeviceMutexHold();
  DeviceMutexHold(const DeviceMutexHold&) = delete;
  DeviceMutexHold& operator=(const DeviceMutexHold&) = delete;

 private:
  platform::Mutex& mutex_;
};

}  // namespace torven::drivers::ntvcap64
