// The driver framework stand-in: the services a framework-based driver core
// (written for the kernel-mode driver framework) is given here. A driver's
// DriverEntry fills in its driver object with a device-add callback; for
// each device the device manager binds the driver to, the framework asks
// that callback to create the device object (its typed context, PnP and
// power callbacks, default I/O queue and device interfaces), then prepares
// the hardware and brings the device into its working power state D0. The
// device manager's power changes and removals run the matching callbacks:
//
//   arrival:        device add -> prepare hardware -> D0 entry (from D3-final)
//   machine sleeps: D0 exit (to D3)      machine wakes: D0 entry (from D3)
//   removal:        D0 exit (to D3-final, when in D0) -> release hardware
//
// A failed prepare or first D0 entry releases the hardware and drops the
// device (its interfaces are never listed). I/O control requests reach the
// default queue's handler one at a time (sequential dispatch) and end when
// the driver completes them. The queue is power-managed: a request waits
// while the device is out of D0, and the device leaves D0 (or is removed)
// only once the request under way has ended. A request to a removed device
// fails with STATUS_DELETE_PENDING without reaching the driver. The idle and
// wake policy a driver assigns is recorded (there is no selective suspend
// here).
//
// Kernel objects come from the platform's own (platform::Mutex, Event,
// Thread); the USB target is in driver_usb_target.h, trace output in
// driver_trace.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "platform/device_manager.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/nt_status.h"
#include "platform/result.h"
#include "platform/usb.h"

namespace torven::platform::wdf {

enum class DevicePowerState { kInvalid, kD0, kD1, kD2, kD3, kD3Final, kPrepareForHibernation, kMaximum };

// Typed storage the framework keeps with an object and frees with it (an
// object's "context"). The type is the caller's; asking for another type
// than the one created is a programming error.
class ObjectContextSlot {
 public:
  // Makes a value-initialised T; null when memory is short or a context
  // exists already.
  template <class T>
  T* Create() {
    if (holder_) return nullptr;
    try {
      auto typed = std::make_unique<Typed<T>>();
      T* value = &typed->value;
      holder_ = std::move(typed);
      tag_ = Tag<T>();
      return value;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // The context; null when none was made.
  template <class T>
  T* Get() const {
    if (!holder_ || tag_ != Tag<T>()) return nullptr;
    return &static_cast<Typed<T>*>(holder_.get())->value;
  }

 private:
  struct Holder {
    virtual ~Holder() = default;
  };
  template <class T>
  struct Typed final : Holder {
    T value{};
  };
  template <class T>
  static const void* Tag() {
    static const char tag = 0;
    return &tag;
  }

  std::unique_ptr<Holder> holder_;
  const void* tag_ = nullptr;
};

class Device;
class DeviceInit;
class UsbTargetDevice;
class Driver;
class Queue;
class Request;

// ---------------------------------------------------------------------------
// The driver object

struct DriverConfig {
  std::function<NtStatus(Driver&, DeviceInit&)> device_add;
  std::function<void(Driver&)> cleanup;  // the driver object goes (optional)
};

class TORVEN_PLATFORM_API Driver final {
 public:
  // Fills in the driver object made for a DriverEntry, with a context of
  // type T (null `context`: none). STATUS_INVALID_PARAMETER without a
  // device-add callback; STATUS_INVALID_DEVICE_STATE when called twice;
  // STATUS_INSUFFICIENT_RESOURCES when the context cannot be made.
  template <class T>
  NtStatus Create(DriverConfig config, T** context) {
    if (const NtStatus status = Create(std::move(config)); !NtSuccess(status)) return status;
    if (context == nullptr) return kStatusSuccess;
    *context = context_.Create<T>();
    return *context != nullptr ? kStatusSuccess : kStatusInsufficientResources;
  }
  NtStatus Create(DriverConfig config);

  template <class T>
  T* Context() const {
    return context_.Get<T>();
  }

 private:
  friend class FrameworkDriver;
  Driver() = default;

  DriverConfig config_;
  bool created_ = false;
  ObjectContextSlot context_;
};

// A driver's entry point, exported by a driver module as "DriverEntry".
using DriverEntryFunction = NtStatus (*)(Driver* driver);
inline constexpr char kDriverEntryName[] = "DriverEntry";

// Runs `entry` on a new driver object and binds the driver it made to the
// devices with these ids (our INF). The Win32 form of the entry's failure;
// 31 when it succeeded without creating its driver object; the device
// manager's errors (183: a driver is bound to these ids already).
TORVEN_PLATFORM_API Status BindFrameworkDriver(devices::DeviceManager& manager, std::uint16_t vendor_id,
                                               std::uint16_t product_id, DriverEntryFunction entry);

// Loads the driver module at `module_path` (the module loader's rules: a
// bare name is looked for in the machine's modules folder) and binds its
// DriverEntry as above. The module stays loaded while the driver or any of
// its devices lives. Module::Load's errors; 127 without a DriverEntry.
TORVEN_PLATFORM_API Status LoadFrameworkDriver(devices::DeviceManager& manager, const std::filesystem::path& module_path,
                                               std::uint16_t vendor_id, std::uint16_t product_id);

// ---------------------------------------------------------------------------
// Creating a device

struct PnpPowerCallbacks {
  std::function<NtStatus(Device&)> prepare_hardware;
  std::function<NtStatus(Device&)> release_hardware;
  std::function<NtStatus(Device&, DevicePowerState previous)> d0_entry;
  std::function<NtStatus(Device&, DevicePowerState target)> d0_exit;
};

// What the device-add callback is given: the device to be, before it
// exists.
class TORVEN_PLATFORM_API DeviceInit final {
 public:
  void SetPnpPowerCallbacks(PnpPowerCallbacks callbacks);

  // Creates the device object with a value-initialised context of type T
  // (once: STATUS_INVALID_DEVICE_STATE after; STATUS_INSUFFICIENT_RESOURCES
  // when memory is short). The framework owns the device.
  template <class T>
  NtStatus CreateDevice(Device** device, T** context);

 private:
  friend class FrameworkDriver;
  DeviceInit(std::shared_ptr<usb::UsbDevice> usb, devices::InterfaceRegistrar& registrar)
      : usb_(std::move(usb)), registrar_(&registrar) {}
  NtStatus CreateDevice(Device** device);
  ObjectContextSlot& ContextOf(Device& device);

  std::shared_ptr<usb::UsbDevice> usb_;
  devices::InterfaceRegistrar* registrar_;
  PnpPowerCallbacks callbacks_;
  std::unique_ptr<Device> device_;
};

// ---------------------------------------------------------------------------
// Requests and the default queue

// One I/O control request (buffered: the driver sees the caller's input and
// output bytes). The driver completes it exactly once.
class TORVEN_PLATFORM_API Request final {
 public:
  // The input / output buffer when it holds at least `minimum` bytes;
  // STATUS_BUFFER_TOO_SMALL when it is shorter, or when the request has
  // none (length 0).
  NtStatus RetrieveInputBuffer(std::size_t minimum, std::span<const std::uint8_t>* buffer) const;
  NtStatus RetrieveOutputBuffer(std::size_t minimum, std::span<std::uint8_t>* buffer) const;

  // Ends the request with its status and the number of output bytes filled.
  void CompleteWithInformation(NtStatus status, std::size_t information);

 private:
  friend class Device;
  Request(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) : input_(input), output_(output) {}
  devices::IoResult WaitForCompletion();

  std::span<const std::uint8_t> input_;
  std::span<std::uint8_t> output_;
  std::mutex mutex_;
  std::condition_variable completed_;
  std::optional<devices::IoResult> result_;
};

// (queue, request, output length, input length, control code)
using IoDeviceControlCallback =
    std::function<void(Queue&, Request&, std::size_t output_length, std::size_t input_length, std::uint32_t code)>;

class TORVEN_PLATFORM_API Queue final {
 public:
  Device& GetDevice() const { return device_; }

 private:
  friend class Device;
  explicit Queue(Device& device, IoDeviceControlCallback handler) : device_(device), handler_(std::move(handler)) {}

  Device& device_;
  IoDeviceControlCallback handler_;
};

// ---------------------------------------------------------------------------
// The device object

enum class DeviceProperty { kFriendlyName, kDeviceDescription, kLocationInformation };

struct IdleSettings {
  bool usb_selective_suspend = true;
  std::uint32_t idle_timeout_ms = 0;
  DevicePowerState dx_state = DevicePowerState::kMaximum;  // kMaximum: the framework chooses
  bool user_control_allowed = true;
  bool enabled = true;
};

struct WakeSettings {
  DevicePowerState dx_state = DevicePowerState::kMaximum;
  bool user_control_allowed = true;
  bool enabled = true;
};

// What a driver assigned of the idle and wake policy.
struct PowerPolicy {
  std::optional<IdleSettings> idle;
  std::optional<WakeSettings> wake;
};

// The recorder of idle and wake policies: what the driver of the device
// with this instance id assigned, while its device object lives; nothing
// when there is no such device object.
TORVEN_PLATFORM_API std::optional<PowerPolicy> RecordedPowerPolicy(std::uint32_t instance_id);

class TORVEN_PLATFORM_API Device final : public devices::DeviceObject {
 public:
  ~Device() override;

  template <class T>
  T* Context() const {
    return context_.Get<T>();
  }

  // The device's text property: STATUS_OBJECT_NAME_NOT_FOUND when the device
  // has none (it has no friendly name; the description is its product text;
  // the location names its hub port).
  NtStatus QueryProperty(DeviceProperty property, std::u16string* text) const;

  void SetSurpriseRemovalOk(bool ok);
  bool SurpriseRemovalOk() const;

  // Registers a device interface of `interface_class` (no reference string).
  // Only while the device is being added: else STATUS_INVALID_DEVICE_STATE.
  NtStatus CreateDeviceInterface(const Guid& interface_class);

  // Creates the default queue, with sequential dispatch to `handler`; once
  // (STATUS_INVALID_DEVICE_STATE after; STATUS_INVALID_PARAMETER for an
  // empty handler).
  NtStatus CreateDefaultQueue(IoDeviceControlCallback handler);

  // Record the policy (see RecordedPowerPolicy).
  NtStatus AssignS0IdleSettings(const IdleSettings& settings);
  NtStatus AssignSxWakeSettings(const WakeSettings& settings);

  // The USB device underneath (for its USB target).
  const std::shared_ptr<usb::UsbDevice>& BusDevice() const { return usb_; }

  // devices::DeviceObject: the device manager's calls.
  devices::IoResult IoControl(std::uint32_t code, std::span<const std::uint8_t> input,
                              std::span<std::uint8_t> output) override;
  void Removed() override;
  void EnterSleep() override;
  void LeaveSleep() override;

 private:
  friend class DeviceInit;
  friend class FrameworkDriver;
  friend class UsbTargetDevice;
  enum class PowerStage { kAdded, kWorking, kAsleep, kGone };

  Device(std::shared_ptr<usb::UsbDevice> usb, PnpPowerCallbacks callbacks, devices::InterfaceRegistrar* registrar);
  // Prepares the hardware and enters D0 from D3-final; false when either
  // failed (the hardware is released again then).
  bool Start();
  // Leaves D0 for good (when the device was in `was`) and releases the
  // hardware.
  void Shutdown(PowerStage was);
  void ReleaseHardware();

  const std::shared_ptr<usb::UsbDevice> usb_;
  const PnpPowerCallbacks callbacks_;
  devices::InterfaceRegistrar* registrar_;  // while being added
  std::atomic<bool> surprise_removal_ok_{false};
  std::unique_ptr<Queue> queue_;


  // Takes the queue for one request: false when the device is gone.
  bool BeginRequest();
  void EndRequest();
  // Waits until no request is under way and sets the stage (requests then
  // wait or fail as the stage says).
  void SetStageWhenIdle(PowerStage stage);
  PowerStage Stage();

  std::mutex power_mutex_;  // one power change at a time
  std::mutex state_mutex_;  // guards the three below
  std::condition_variable state_changed_;
  PowerStage stage_ = PowerStage::kAdded;
  bool request_under_way_ = false;

  // Freed once the hardware was released (the destructor releases it
  // first): the driver's context before the USB target it points into.
  std::unique_ptr<UsbTargetDevice> usb_target_;
  ObjectContextSlot context_;
};

template <class T>
NtStatus DeviceInit::CreateDevice(Device** device, T** context) {
  Device* created = nullptr;
  if (const NtStatus status = CreateDevice(&created); !NtSuccess(status)) return status;
  T* made = ContextOf(*created).template Create<T>();
  if (made == nullptr) return kStatusInsufficientResources;
  *device = created;
  *context = made;
  return kStatusSuccess;
}

}  // namespace torven::platform::wdf
