// What NtvCap keeps: the driver-object extension (service key path, device
// object count; the trace level lives with the traces) and the device extension of each sensor, shared
// by the dispatch routines, StartIo, the power path and the pilot-LED thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/driver_wdm.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "sensor/sensor_device_interface.h"

namespace torven::drivers::ntvcap {

namespace wdm = platform::wdm;

// Pool allocations carry the tag "Wdm ".
inline constexpr std::uint32_t kPoolTag = 'W' | 'd' << 8 | 'm' << 16 | ' ' << 24;
// The key that finds the driver-object extension.
inline constexpr std::uint32_t kDriverExtensionKey = 0x4E747643;
// Every pipe transfer of the driver ends after this long.
inline constexpr std::uint32_t kTransferTimeoutMs = 3000;
// Each pipe's maximum transfer size: one image frame.
inline constexpr std::uint32_t kMaxTransferSize = 36'352;
static_assert(kMaxTransferSize == sensor::kFrameSize);
// The first read of the configuration descriptor.
inline constexpr std::size_t kConfigurationFirstRead = 521;
// "DebugInfo" when the service key has none.
inline constexpr std::uint32_t kDefaultDebugLevel = 7;

struct DRIVER_EXTENSION {
  wdm::PoolBuffer registry_path;  // a copy of the service key path
  std::atomic<std::uint32_t> device_count{0};
};

// The device's Plug and Play state. Requests are accepted (creates succeed)
// only when started.
enum class PnpState { kAdded, kStarted, kStopPending, kStopped, kRemovePending, kSurpriseRemoved, kRemoved };

// Operations of the pilot-LED thread.
enum class LedOperation { kNone = 0, kGreenOn = 1, kGreenOff = 2 };

// One pending IOCTL_SENSOR_WAIT_EVENT request.
struct WaitEntry {
  std::shared_ptr<wdm::Irp> irp;
};

struct DEVICE_EXTENSION {
  // stack
  wdm::DeviceObject* lower = nullptr;
  wdm::DeviceObject* pdo = nullptr;
  std::string interface_name;
  DRIVER_EXTENSION* driver = nullptr;

  // PnP state
  std::mutex state_lock;  // guards the fields below up to the I/O tracking
  PnpState pnp_state = PnpState::kAdded;
  bool interface_registered = false;
  wdm::DevicePowerState device_power = wdm::DevicePowerState::kD0;
  bool opened = false;
  int open_device_count = 0;  // 0 or 1

  // I/O tracking: the outstanding-request count starts at 1; the stop event
  // is set while it is 1, the remove event once it reaches 0.
  wdm::SpinLock io_count_lock;
  int outstanding = 1;
  std::unique_ptr<platform::Event> stop_event;
  std::unique_ptr<platform::Event> remove_event;

  // power
  wdm::DeviceCapabilities capabilities;
  wdm::DevicePowerState idle_power = wdm::DevicePowerState::kD0;  // D0: never lowered

  // USB (the pipe lists are read by StartIo and the pilot-LED thread)
  std::array<std::uint8_t, 18> device_descriptor{};
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t bcd_device = 0;
  std::mutex pipes_lock;
  wdm::PoolBuffer configuration_descriptor;
  std::vector<wdm::UsbInterfaceInformation> interfaces;

  // pending IOCTL_SENSOR_WAIT_EVENT requests
  wdm::SpinLock wait_lock;
  std::vector<std::unique_ptr<WaitEntry>> waits;

  // pilot-LED thread
  std::unique_ptr<platform::Thread> led_thread;
  std::mutex led_handover;  // one hand-over (or end of an operation) at a time; guards led_thread
  std::atomic<LedOperation> led_operation{LedOperation::kNone};
  std::unique_ptr<platform::Event> led_request;  // synchronization event
  std::unique_ptr<platform::Event> led_done;     // notification event
  std::atomic<bool> led_stop{false};
  std::atomic<bool> led_thread_ended{false};
  wdm::PoolBuffer scratch;  // kMaxTransferSize bytes for dropping reply data
};

inline DEVICE_EXTENSION& Extension(wdm::DeviceObject& device) { return *device.Extension<DEVICE_EXTENSION>(); }

}  // namespace torven::drivers::ntvcap
