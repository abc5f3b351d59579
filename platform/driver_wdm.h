// The WDM stand-in: the services a WDM function driver core is given here,
// beside the framework stand-in (driver_framework.h). A driver's
// DriverEntry fills in its driver object (dispatch table, AddDevice, StartIo,
// Unload). For each device the device manager binds the driver to, the
// stand-in builds a device stack: the USB bus driver's physical device object
// (PDO) at the bottom, over the usb::UsbDevice, and whatever the driver's
// AddDevice creates and attaches above it. The stand-in then sends the IRPs
// the Plug and Play and power managers would, from the manager's calls:
//
//   arrival:           AddDevice -> start -> query capabilities
//   Removed():         surprise removal
//   the object goes:   remove (after the last handle closed)
//   QueryRemove/CancelRemove/QueryStop/CancelStop/Stop: the IRPs of that name
//   Restart:           start
//   EnterSleep:        set system power S3   LeaveSleep: set system power S0
//   Create/Close/StartIoControl: create, close, device control
//
// IRPs complete as in the kernel: IoCompleteRequest runs the completion
// routines set on the way down, newest first; one that answers
// STATUS_MORE_PROCESSING_REQUIRED stops the completion, and its owner
// completes the IRP again later. Device-control IRPs wrap the handle's
// IoRequest (io_request.h): completing the IRP completes the request, and a
// cancel from the program cancels the IRP. A cancel routine runs with the
// cancel spin lock held and must release it (IoReleaseCancelSpinLock).
//
// The bus driver below answers internal USB requests (descriptors, select
// and deselect configuration, bulk transfers, abort and reset pipe) and the
// bus's part of PnP and power: it reports the device capabilities (which
// tests can replace), records the device power state, and holds wait-wake
// requests until the device signals wake or goes. A bulk transfer that the
// device does not answer stays pending in the bus until it is cancelled or
// its pipe aborted; CallDriverAndWait waits for such an IRP with a time-out
// on the injectable clock (under a FakeClock the time-out passes at once, as
// in the USB stand-in) and cancels it.
//
// Spin locks, kernel events and system threads are the platform's own
// (SpinLock below, platform::Event, platform::Thread). Pool allocations can
// be made to fail in tests.
#pragma once

#include <array>
#include <atomic>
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
#include <vector>

#include "platform/device_manager.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/io_request.h"
#include "platform/nt_status.h"
#include "platform/result.h"
#include "platform/usb.h"

namespace torven::platform::wdm {

inline constexpr NtStatus kStatusTimeout = 0x00000102;
inline constexpr NtStatus kStatusMoreProcessingRequired = 0xC0000016;
inline constexpr NtStatus kStatusNotSupported = 0xC00000BB;

// ---------------------------------------------------------------------------
// Pool

// Makes `count` pool allocations fail (0: none) after the next `skip`, for
// tests of STATUS_INSUFFICIENT_RESOURCES.
TORVEN_PLATFORM_API void FailPoolAllocationsForTesting(int count, int skip = 0);
// True when the next pool allocation may go ahead (it counts one failure off
// the test's budget when not).
TORVEN_PLATFORM_API bool PoolAllocationAllowed();

// A pool block of bytes, zeroed when made and wiped when freed.
class TORVEN_PLATFORM_API PoolBuffer final {
 public:
  PoolBuffer() = default;
  // Null block when the pool (or memory) refuses.
  static PoolBuffer Allocate(std::size_t size, std::uint32_t tag);
  ~PoolBuffer();
  PoolBuffer(PoolBuffer&& other) noexcept;
  PoolBuffer& operator=(PoolBuffer&& other) noexcept;

  explicit operator bool() const { return data_ != nullptr; }
  std::span<std::uint8_t> Bytes() const { return {data_.get(), size_}; }
  std::uint32_t Tag() const { return tag_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::uint32_t tag_ = 0;
};

// A value-initialised object from the pool; null when the pool refuses.
template <class T, class... Args>
std::unique_ptr<T> PoolNew(Args&&... args) {
  if (!PoolAllocationAllowed()) return nullptr;
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Locks

// A spin lock (a plain lock here: our threads may sleep).
class SpinLock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// The system's one cancel spin lock: held while a cancel routine runs (the
// routine releases it) and while a device queue hands out its next IRP.
TORVEN_PLATFORM_API void IoAcquireCancelSpinLock();
TORVEN_PLATFORM_API void IoReleaseCancelSpinLock();

// ---------------------------------------------------------------------------
// Power and capabilities

enum class DevicePowerState : std::uint8_t { kUnspecified, kD0, kD1, kD2, kD3 };
enum class SystemPowerState : std::uint8_t {
  kUnspecified, kWorking, kSleeping1, kSleeping2, kSleeping3, kHibernate, kShutdown
};

// What the bus reports of a device (IRP_MN_QUERY_CAPABILITIES).
struct DeviceCapabilities {
  // The deepest device state the device may be in for each system state
  // (indexed by SystemPowerState).
  std::array<DevicePowerState, 7> device_state{};
  DevicePowerState device_wake = DevicePowerState::kUnspecified;
  SystemPowerState system_wake = SystemPowerState::kUnspecified;
  bool removable = true;
  bool surprise_removal_ok = false;
};

// What the bus reports when a test has set nothing: S0 -> D0, S1..S3 -> D2,
// S4 and S5 -> D3; wakes from D2 and S3.
TORVEN_PLATFORM_API DeviceCapabilities DefaultBusCapabilities();
// Replaces what the bus reports for devices that arrive from now on (nullopt:
// the default again).
TORVEN_PLATFORM_API void SetBusCapabilitiesForTesting(std::optional<DeviceCapabilities> capabilities);

// ---------------------------------------------------------------------------
// IRPs

enum class MajorFunction : std::uint8_t {
  kCreate, kClose, kDeviceControl, kInternalDeviceControl, kPower, kSystemControl, kPnp, kCount
};
enum class PnpMinor : std::uint8_t {
  kStartDevice, kQueryRemoveDevice, kRemoveDevice, kCancelRemoveDevice, kStopDevice, kQueryStopDevice,
  kCancelStopDevice, kQueryCapabilities, kSurpriseRemoval
};
enum class PowerMinor : std::uint8_t { kWaitWake, kSetPower, kQueryPower };
enum class PowerType : std::uint8_t { kSystem, kDevice };

struct PowerParameters {
  PowerType type = PowerType::kDevice;
  SystemPowerState system_state = SystemPowerState::kUnspecified;  // kSystem (wait-wake: the system wake state)
  DevicePowerState device_state = DevicePowerState::kUnspecified;  // kDevice
};

// USB pipe handles name a pipe of the selected configuration; 0 is none.
using UsbPipeHandle = std::uint32_t;
enum class UsbPipeType : std::uint8_t { kControl, kIsochronous, kBulk, kInterrupt };

struct UsbPipeInformation {
  std::uint8_t endpoint_address = 0;
  UsbPipeType type = UsbPipeType::kBulk;
  std::uint16_t maximum_packet_size = 0;
  std::uint32_t maximum_transfer_size = 0;
  UsbPipeHandle handle = 0;
};

struct UsbInterfaceInformation {
  std::uint8_t number = 0;
  std::vector<UsbPipeInformation> pipes;
};

// An internal USB request (a URB) for the bus driver.
struct Urb {
  enum class Function : std::uint8_t {
    kGetDeviceDescriptor,         // into `buffer`
    kGetConfigurationDescriptor,  // into `buffer` (cut to its size)
    kSelectConfiguration,         // `configuration` (empty: deselect) -> `interfaces`
    kBulkTransfer,                // `pipe`, `transfer_in`, `buffer` (IN) or `out` (OUT), `short_transfer_ok`
    kAbortPipe,                   // `pipe`: its pending transfers end cancelled
    kResetPipe,                   // `pipe`
  };
  Function function = Function::kGetDeviceDescriptor;
  std::span<std::uint8_t> buffer;              // read into (descriptors, IN transfers)
  std::span<const std::uint8_t> out;           // sent (OUT transfers)
  std::size_t transferred = 0;                 // bytes moved
  std::span<const std::uint8_t> configuration;  // the configuration descriptor to select
  std::uint32_t maximum_transfer_size = 0;     // for every pipe of the selection
  std::vector<UsbInterfaceInformation> interfaces;
  UsbPipeHandle pipe = 0;
  bool transfer_in = false;  // the direction asked for: it must be the pipe's
  bool short_transfer_ok = false;
};

class DeviceObject;
class Irp;

// A completion routine: kStatusMoreProcessingRequired stops the completion.
using CompletionRoutine = std::function<NtStatus(DeviceObject& device, Irp& irp)>;
// A cancel routine: runs with the cancel spin lock held and releases it.
using CancelRoutine = std::function<void(DeviceObject& device, Irp& irp)>;

class TORVEN_PLATFORM_API Irp final {
 public:
  // What the IRP's issuer hears once the IRP has completed for good.
  using Finished = std::function<void(Irp& irp)>;

  // A new IRP (as IoAllocateIrp); null when the pool refuses.
  static std::shared_ptr<Irp> Allocate(MajorFunction major);
  // An internal USB request for `urb`, which must outlive the IRP.
  static std::shared_ptr<Irp> BuildUsbRequest(Urb& urb);
  // A device-control IRP around a handle's request.
  static std::shared_ptr<Irp> ForIoRequest(std::shared_ptr<devices::IoRequest> request);
  // An IRP the I/O, PnP or power manager sends (never refused by the pool).
  static std::shared_ptr<Irp> ForManager(MajorFunction major);

  ~Irp();
  Irp(const Irp&) = delete;
  Irp& operator=(const Irp&) = delete;

  // ---- the current stack location
  MajorFunction Major() const { return major_; }
  PnpMinor Pnp() const { return pnp_minor_; }
  PowerMinor Power() const { return power_minor_; }
  void SetPnp(PnpMinor minor) { pnp_minor_ = minor; }
  void SetPower(PowerMinor minor, PowerParameters parameters) {
    power_minor_ = minor;
    power_ = parameters;
  }
  const PowerParameters& PowerParams() const { return power_; }
  // Create: what the opened path holds after the device path ("\\name").
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  // Query capabilities: the structure the bus fills and the stack edits.
  DeviceCapabilities* Capabilities() { return capabilities_; }
  void SetCapabilities(DeviceCapabilities* capabilities) { capabilities_ = capabilities; }
  // Internal device control: the URB.
  Urb* UsbRequest() const { return urb_; }

  // Device control (buffered): code, lengths and the system buffer (the
  // input, then room for the output; both start at its first byte).
  std::uint32_t IoControlCode() const;
  std::size_t InputBufferLength() const;
  std::size_t OutputBufferLength() const;
  std::span<const std::uint8_t> InputBuffer() const;
  std::span<std::uint8_t> OutputBuffer() const;

  // ---- status
  NtStatus Status() const { return status_; }
  std::size_t Information() const { return information_; }
  void SetStatus(NtStatus status, std::size_t information = 0) {
    status_ = status;
    information_ = information;
  }
  void MarkPending() { pending_ = true; }
  bool PendingReturned() const { return pending_; }

  // ---- cancellation (the kernel's rule)
  // False when the IRP was cancelled already (the routine is not kept; the
  // caller completes the IRP with STATUS_CANCELLED itself).
  [[nodiscard]] bool SetCancelRoutine(CancelRoutine routine);
  // True when the routine was taken back (or none was set) before a cancel
  // took it: the caller may complete the IRP.
  [[nodiscard]] bool ClearCancelRoutine();
  bool Cancelled() const;

  // The issuer's hook, run once the IRP has completed for good.
  void SetFinished(Finished finished) { finished_ = std::move(finished); }
  // A reference that keeps the IRP alive.
  std::shared_ptr<Irp> Shared() const { return self_.lock(); }
  bool IsFinished() const { return finished_for_good_.load(); }

 private:
  friend class DeviceObject;
  friend TORVEN_PLATFORM_API NtStatus IoCallDriver(DeviceObject& device, Irp& irp);
  friend TORVEN_PLATFORM_API void IoSetCompletionRoutine(Irp& irp, CompletionRoutine routine);
  friend TORVEN_PLATFORM_API void IoCompleteRequest(Irp& irp);
  friend TORVEN_PLATFORM_API bool IoCancelIrp(Irp& irp);
  friend TORVEN_PLATFORM_API NtStatus CallDriverAndWait(DeviceObject& device, Irp& irp, std::uint32_t timeout_ms);
  friend class UsbBus;

  explicit Irp(MajorFunction major) : major_(major) {}

  struct Completion {
    DeviceObject* device;
    CompletionRoutine routine;
  };

  const MajorFunction major_;
  PnpMinor pnp_minor_ = PnpMinor::kStartDevice;
  PowerMinor power_minor_ = PowerMinor::kSetPower;
  PowerParameters power_;
  std::string file_name_;
  DeviceCapabilities* capabilities_ = nullptr;
  Urb* urb_ = nullptr;
  std::shared_ptr<devices::IoRequest> request_;

  NtStatus status_ = kStatusNotSupported;
  std::size_t information_ = 0;
  bool pending_ = false;

  DeviceObject* device_ = nullptr;  // where the IRP is now
  CompletionRoutine pending_routine_;  // set for the next IoCallDriver
  std::vector<Completion> completions_;
  Finished finished_;
  std::atomic<bool> finished_for_good_{false};

  std::atomic<bool> held_by_bus_{false};  // a transfer the device did not answer

  mutable std::mutex cancel_mutex_;
  CancelRoutine cancel_routine_;
  DeviceObject* cancel_device_ = nullptr;
  bool routine_taken_ = false;  // a cancel took the routine: it completes the IRP
  bool cancelled_ = false;
  std::weak_ptr<Irp> self_;
  std::shared_ptr<Irp> keep_alive_;  // from the first IoCallDriver to the completion for good
};

// ---------------------------------------------------------------------------
// Driver and device objects

class DriverObject;
class DeviceStack;  // the stand-in's stack of one device

using DispatchRoutine = std::function<NtStatus(DeviceObject& device, Irp& irp)>;
using AddDeviceRoutine = std::function<NtStatus(DriverObject& driver, DeviceObject& physical_device)>;
using StartIoRoutine = std::function<void(DeviceObject& device, Irp& irp)>;
using UnloadRoutine = std::function<void(DriverObject& driver)>;

enum class DeviceType : std::uint32_t { kUnknown = 0x22, kBus = 0x2A };

// Device object flags.
inline constexpr std::uint32_t kDoDirectIo = 0x10;
inline constexpr std::uint32_t kDoDeviceInitializing = 0x80;
inline constexpr std::uint32_t kDoPowerPagable = 0x2000;

class TORVEN_PLATFORM_API DriverObject final {
 public:
  std::array<DispatchRoutine, static_cast<std::size_t>(MajorFunction::kCount)> major_function;
  AddDeviceRoutine add_device;
  StartIoRoutine start_io;
  UnloadRoutine unload;

  // The driver-object extension found by `key`: made (value-initialised) by
  // CreateExtension, null when the driver has one already or the pool
  // refuses.
  template <class T>
  T* CreateExtension(std::uint32_t key) {
    if (extension_) return nullptr;
    auto made = PoolNew<Typed<T>>();
    if (!made) return nullptr;
    T* value = &made->value;
    extension_ = std::move(made);
    extension_key_ = key;
    return value;
  }
  template <class T>
  T* Extension(std::uint32_t key) const {
    if (!extension_ || extension_key_ != key) return nullptr;
    return &static_cast<Typed<T>*>(extension_.get())->value;
  }

 private:
  friend class WdmDriver;
  friend class UsbBus;
  friend class DeviceStack;
  friend TORVEN_PLATFORM_API DeviceStack* AddingStack(DriverObject& driver);
  DriverObject() = default;
  struct Holder {
    virtual ~Holder() = default;
  };
  template <class T>
  struct Typed final : Holder {
    T value{};
  };

  std::unique_ptr<Holder> extension_;
  std::uint32_t extension_key_ = 0;
  DeviceStack* adding_ = nullptr;  // the stack whose AddDevice runs
};

class TORVEN_PLATFORM_API DeviceObject final {
 public:
  ~DeviceObject();
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;

  template <class T>
  T* Extension() const {
    return extension_ ? &static_cast<Typed<T>*>(extension_.get())->value : nullptr;
  }
  DriverObject& Driver() const { return *driver_; }
  DeviceType Type() const { return type_; }
  DeviceStack& Stack() const { return *stack_; }
  std::atomic<std::uint32_t> flags{0};

 private:
  friend class DeviceStack;
  friend class UsbBus;
  friend TORVEN_PLATFORM_API NtStatus IoCallDriver(DeviceObject& device, Irp& irp);
  friend TORVEN_PLATFORM_API DeviceObject* IoAttachDeviceToDeviceStack(DeviceObject& source, DeviceObject& target);
  friend TORVEN_PLATFORM_API void IoDetachDevice(DeviceObject& target);
  friend TORVEN_PLATFORM_API void IoDeleteDevice(DeviceObject& device);
  friend TORVEN_PLATFORM_API void IoStartPacket(DeviceObject& device, Irp& irp, CancelRoutine cancel);
  friend TORVEN_PLATFORM_API void IoStartNextPacket(DeviceObject& device);
  friend TORVEN_PLATFORM_API bool KeRemoveEntryDeviceQueue(DeviceObject& device, Irp& irp);
  friend TORVEN_PLATFORM_API NtStatus IoRegisterDeviceInterface(DeviceObject& physical_device,
                                                                const Guid& interface_class, std::string* link);
  template <class T>
  friend NtStatus IoCreateDevice(DriverObject& driver, DeviceType type, DeviceObject** device);
  friend TORVEN_PLATFORM_API DeviceStack* AddingStack(DriverObject& driver);
  struct Holder {
    virtual ~Holder() = default;
  };
  template <class T>
  struct Typed final : Holder {
    T value{};
  };

  DeviceObject(DriverObject& driver, DeviceType type, DeviceStack& stack)
      : driver_(&driver), type_(type), stack_(&stack) {}
  void RunStartIo(Irp& irp);

  DriverObject* driver_;
  const DeviceType type_;
  DeviceStack* stack_;
  std::unique_ptr<Holder> extension_;
  DeviceObject* attached_above_ = nullptr;  // the device attached on top of this one
  DeviceObject* attached_to_ = nullptr;     // the device this one is attached to
  bool deleted_ = false;

  mutable std::mutex queue_mutex_;
  std::vector<std::shared_ptr<Irp>> queue_;
  std::shared_ptr<Irp> current_;
  std::shared_ptr<Irp> deferred_start_;  // the next IRP, when StartIo itself started it
};

// The stack whose AddDevice is running for `driver`; null outside AddDevice.
TORVEN_PLATFORM_API DeviceStack* AddingStack(DriverObject& driver);
// Registers a made device object with its stack (which owns it).
TORVEN_PLATFORM_API DeviceObject* AdoptDeviceObject(DeviceStack& stack, std::unique_ptr<DeviceObject> device);

// IoCreateDevice: an unnamed device object with a value-initialised
// extension T, flagged initializing; only during AddDevice (else
// STATUS_INVALID_DEVICE_STATE); STATUS_INSUFFICIENT_RESOURCES when the pool
// refuses. The stack owns it until it goes.
template <class T>
NtStatus IoCreateDevice(DriverObject& driver, DeviceType type, DeviceObject** device) {
  DeviceStack* stack = AddingStack(driver);
  if (stack == nullptr) return kStatusInvalidDeviceState;
  if (!PoolAllocationAllowed()) return kStatusInsufficientResources;
  try {
    std::unique_ptr<DeviceObject> made(new DeviceObject(driver, type, *stack));
    made->extension_ = std::make_unique<DeviceObject::Typed<T>>();
    made->flags = kDoDeviceInitializing;
    *device = AdoptDeviceObject(*stack, std::move(made));
    return kStatusSuccess;
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
}

// Attaches `source` on top of the stack that `target` is in; returns the
// device it was attached to (null: the target is being deleted).
TORVEN_PLATFORM_API DeviceObject* IoAttachDeviceToDeviceStack(DeviceObject& source, DeviceObject& target);
TORVEN_PLATFORM_API void IoDetachDevice(DeviceObject& target);
// Marks the device deleted; the stack frees it when it goes.
TORVEN_PLATFORM_API void IoDeleteDevice(DeviceObject& device);

// Sends `irp` to `device`'s dispatch routine (the next stack location): the
// routine's status, STATUS_PENDING when it keeps the IRP.
TORVEN_PLATFORM_API NtStatus IoCallDriver(DeviceObject& device, Irp& irp);
// Sets a completion routine for the next IoCallDriver of `irp`.
TORVEN_PLATFORM_API void IoSetCompletionRoutine(Irp& irp, CompletionRoutine routine);
// Completes `irp` with the status it holds (see the top of this file).
TORVEN_PLATFORM_API void IoCompleteRequest(Irp& irp);
// Marks `irp` cancelled and runs its cancel routine; false when none was set.
TORVEN_PLATFORM_API bool IoCancelIrp(Irp& irp);

// Sends a driver-made IRP to `device` and waits for its completion at most
// `timeout_ms` on the injectable clock (kInfinite: no limit); on time-out
// cancels it and waits for the cancellation to end it. Returns the IRP's
// final status.
TORVEN_PLATFORM_API NtStatus CallDriverAndWait(DeviceObject& device, Irp& irp, std::uint32_t timeout_ms);

// The device queue: starts `irp` at once when StartIo is idle, else queues it
// (cancelable through `cancel` while it waits, when given; an IRP cancelled
// already goes to `cancel` at once).
TORVEN_PLATFORM_API void IoStartPacket(DeviceObject& device, Irp& irp, CancelRoutine cancel);
// StartIo's work is done: starts the next queued IRP that is not being
// cancelled.
TORVEN_PLATFORM_API void IoStartNextPacket(DeviceObject& device);
// Takes a queued IRP out of the queue; false when it is not queued.
TORVEN_PLATFORM_API bool KeRemoveEntryDeviceQueue(DeviceObject& device, Irp& irp);

// ---------------------------------------------------------------------------
// Device interfaces

// Registers an interface of `interface_class` for the device stack of
// `physical_device` and gives its symbolic link (the interface path). A
// class already registered gives its link again; a new class can be
// registered only while the device is being added and started
// (STATUS_INVALID_DEVICE_STATE otherwise).
TORVEN_PLATFORM_API NtStatus IoRegisterDeviceInterface(DeviceObject& physical_device, const Guid& interface_class,
                                                       std::string* link);
// Enables or disables a registered interface (STATUS_OBJECT_NAME_NOT_FOUND
// for an unknown link). The device manager lists an interface while its
// device is present; disabling is recorded, and the manager drops the path
// with the device.
TORVEN_PLATFORM_API NtStatus IoSetDeviceInterfaceState(const std::string& link, bool enable);

// ---------------------------------------------------------------------------
// Power requests

using PowerCompletion = std::function<void(DeviceObject& device, PowerMinor minor, PowerParameters state,
                                           NtStatus status)>;

// Asks the power manager for a device power IRP (set power or wait-wake) to
// the top of `physical_device`'s stack; `done` is called once it completed.
// STATUS_PENDING when sent; STATUS_INSUFFICIENT_RESOURCES when no IRP could
// be made.
TORVEN_PLATFORM_API NtStatus PoRequestPowerIrp(DeviceObject& physical_device, PowerMinor minor,
                                               DevicePowerState state, PowerCompletion done);

// ---------------------------------------------------------------------------
// Binding, and what tests observe

// A driver's entry point, exported by a driver module as "DriverEntry". The
// registry path names the driver's service key:
// "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\<service>".
using DriverEntryFunction = NtStatus (*)(DriverObject* driver, const std::string* registry_path);

// A DWORD value of a key named by its kernel path ("\\Registry\\Machine\\..."
// is HKLM); nothing when the key or value is missing or not a DWORD.
TORVEN_PLATFORM_API std::optional<std::uint32_t> QueryRegistryDword(std::string_view registry_path,
                                                                    std::string_view value_name);
inline constexpr char kDriverEntryName[] = "DriverEntry";

// Runs `entry` on a new driver object for the service `service_name` and
// binds the driver to the devices with these ids. The Win32 form of the
// entry's failure; 31 when it set no AddDevice; the device manager's errors.
TORVEN_PLATFORM_API Status BindWdmDriver(devices::DeviceManager& manager, std::uint16_t vendor_id,
                                         std::uint16_t product_id, DriverEntryFunction entry,
                                         std::string_view service_name);
// Loads the driver module at `module_path` and binds its DriverEntry as
// above; the service is named after the module's file name without its
// extension. Module::Load's errors; 127 without a DriverEntry.
TORVEN_PLATFORM_API Status LoadWdmDriver(devices::DeviceManager& manager, const std::filesystem::path& module_path,
                                         std::uint16_t vendor_id, std::uint16_t product_id);

// The device power state the bus last set for the device with this instance
// id; nothing while no WDM stack holds it.
TORVEN_PLATFORM_API std::optional<DevicePowerState> BusDevicePowerState(std::uint32_t instance_id);
// Sends a wait-wake request (for system state S3) to the device's stack;
// `done` hears its status. STATUS_NO_SUCH_DEVICE when no WDM stack holds it.
TORVEN_PLATFORM_API NtStatus RequestWaitWake(std::uint32_t instance_id, std::function<void(NtStatus)> done);
// The device signals wake: the bus completes its pending wait-wake requests
// with success. False when there was none.
TORVEN_PLATFORM_API bool SignalWake(std::uint32_t instance_id);

}  // namespace torven::platform::wdm
