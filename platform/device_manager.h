// The device manager: our stand-in for Plug and Play and the device-interface
// calls of SetupAPI. USB devices (a UsbFunction each) are plugged into it; a
// driver registered for their vendor and product id adds them and registers
// device interfaces; programs list the present interfaces of a class GUID,
// open one by its path and send it I/O control requests, which go to the
// driver's object for that device.
//
// Interface paths have the form of Windows USB device interface paths:
//   \\?\usb#vid_xxxx&pid_yyyy#<instance id, 8 hex digits>#{class guid}
// The instance id is the device's serial number. Paths compare
// case-insensitively.
//
// Device life cycle: present (driver bound, interfaces listed) -> removed
// (unplugged; handles still open reach the driver's object, whose device is
// gone) or away (re-enumerating: back, as a new arrival on the same paths,
// once its absence time has passed on the injectable clock). Bus changes that
// a device asks for itself take effect on the wire at once and reach the
// drivers at the manager's next call (every public call first applies them);
// so do re-enumerations scheduled for later, once their time has come.
//
// The machine may sleep: every present device's object hears EnterSleep;
// on waking each device is powered on the bus again and its object hears
// LeaveSleep. Arrivals while the machine sleeps start as usual.
//
// A process's programs reach its devices through the system device manager
// (SystemDeviceManager), which whoever sets the process's devices up
// installs: a test, or a tool that plugs simulated sensors.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/io_request.h"
#include "platform/nt_status.h"
#include "platform/result.h"
#include "platform/usb.h"

namespace torven::platform::devices {

// A driver's object for one arrival of one device. Its calls may come from
// several threads at once; serialising them is the driver's affair.
//
// Its destruction is the device's removal: the manager drops the object once
// the device has left (Removed) or was disabled (QueryRemove), and the last
// handle open on it has closed.
class TORVEN_PLATFORM_API DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  // A handle is being opened; a failure refuses the open. `file_name` is
  // what the opened path holds after the interface path ("\\name"), empty
  // when the device itself is opened.
  virtual NtStatus Create(std::string_view /*file_name*/) { return kStatusSuccess; }
  // A handle opened by Create was closed (its requests under way were
  // cancelled first).
  virtual void Close() {}
  // An I/O control request from a handle; the object completes it now or
  // later (io_request.h). The default runs IoControl and completes it.
  virtual void StartIoControl(std::shared_ptr<IoRequest> request);
  // A request that ends at once (used by the default StartIoControl).
  virtual IoResult IoControl(std::uint32_t /*code*/, std::span<const std::uint8_t> /*input*/,
                             std::span<std::uint8_t> /*output*/) {
    return {kStatusInvalidDeviceRequest, 0};
  }
  // The device has left the bus (unplug or re-enumeration).
  virtual void Removed() {}
  // Orderly Plug and Play changes of a device that stays on the bus. A
  // failed query vetoes the change and is followed by its cancel.
  //   disable:   QueryRemove -> (the object is destroyed once unused)
  //   rebalance: QueryStop -> Stop -> Restart
  virtual NtStatus QueryRemove() { return kStatusSuccess; }
  virtual void CancelRemove() {}
  virtual NtStatus QueryStop() { return kStatusSuccess; }
  virtual void CancelStop() {}
  virtual void Stop() {}
  virtual NtStatus Restart() { return kStatusSuccess; }
  // The machine goes to sleep: the device leaves its working state.
  virtual void EnterSleep() {}
  // The machine woke and the device has bus power again: it returns to its
  // working state.
  virtual void LeaveSleep() {}
};

// Lets a driver register the interfaces of the device it is adding.
class InterfaceRegistrar {
 public:
  virtual ~InterfaceRegistrar() = default;
  // Registers an interface of `interface_class`; returns its path.
  virtual std::string Register(const Guid& interface_class) = 0;
};

class DeviceDriver {
 public:
  virtual ~DeviceDriver() = default;
  // A device with the driver's ids arrived. Returns the driver's object for
  // it, or null when the driver does not take it (its registrations are
  // then dropped).
  virtual std::unique_ptr<DeviceObject> AddDevice(std::shared_ptr<usb::UsbDevice> device,
                                                  InterfaceRegistrar& interfaces) = 0;
};

// The interface path of a device interface.
TORVEN_PLATFORM_API std::string DeviceInterfacePath(std::uint16_t vendor_id, std::uint16_t product_id,
                                                    std::uint32_t instance_id, const Guid& interface_class);

class DeviceManager;
struct DeviceNode;  // the manager's record of one arrival of a device

// An open device interface (a CreateFile handle). Closing it (destruction)
// tells the driver's object. Usable from several threads.
class TORVEN_PLATFORM_API DeviceHandle final {
 public:
  ~DeviceHandle();
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  // Sends an I/O control request to the driver's object and waits for it
  // to end (DeviceIoControl without an OVERLAPPED).
  IoResult IoControl(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

  // Overlapped DeviceIoControl: STATUS_PENDING while the request is under
  // way (`overlapped` then holds it, and its event is set when it ends),
  // else the result at once (the event is set too). `output` must stay
  // valid until the request ends.
  IoResult IoControl(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                     Overlapped& overlapped);
  // GetOverlappedResult: the result of the request `overlapped` holds;
  // without `wait`, STATUS_PENDING while it is under way.
  // STATUS_INVALID_PARAMETER when it holds none.
  IoResult OverlappedResult(Overlapped& overlapped, bool wait);
  // CancelIoEx: asks the handle's requests under way to end (all of them, or
  // the one `overlapped` holds). False when there was none.
  bool CancelIo(const Overlapped* overlapped = nullptr);

  const std::string& Path() const { return path_; }

 private:
  friend class DeviceManager;
  DeviceHandle(std::shared_ptr<DeviceNode> node, std::string path);
  std::vector<std::shared_ptr<IoRequest>> RequestsUnderWay();

  std::shared_ptr<DeviceNode> node_;
  std::string path_;
  std::mutex requests_mutex_;
  std::vector<std::weak_ptr<IoRequest>> requests_;  // issued through this handle, pruned as they end
};

class TORVEN_PLATFORM_API DeviceManager final {
 public:
  DeviceManager();
  // Removes every device still plugged.
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Binds `driver` to the devices with these ids, those present now
  // included. 183 when a driver is already bound to them.
  Status RegisterDriver(std::uint16_t vendor_id, std::uint16_t product_id, std::shared_ptr<DeviceDriver> driver);

  // Plugs a device in; returns its instance id (its serial number). 183
  // when a device with that serial number is already on the bus.
  Result<std::uint32_t> Plug(std::shared_ptr<usb::UsbFunction> function);
  // Pulls a device out (surprise removal). 2 when it is not on the bus.
  Status Unplug(std::uint32_t instance_id);
  // The device drops off the bus `after_ms` from now (0: at once; later:
  // at the first call after that time, while until then it stays listed)
  // and comes back `absent_ms` after it left (on the injectable clock; 0: at
  // once). 2 when it is not present.
  Status Reenumerate(std::uint32_t instance_id, std::uint32_t absent_ms, std::uint32_t after_ms = 0);

  // The machine goes to sleep / wakes up (see above). Each is done once:
  // sleeping while asleep, or waking while awake, does nothing.
  void SleepMachine();
  void WakeMachine();

  // Orderly changes of a present device (see DeviceObject). Disable: the
  // driver lets the device go (2404 while a handle is open on it, or the
  // Win32 form of the driver's veto); it stays on the bus without a driver
  // until Enable binds one again. Rebalance: stop and restart (the driver's
  // veto, as above; a failed restart drops the device as a disable does).
  // 2 when the device is not present (Enable: not disabled).
  Status Disable(std::uint32_t instance_id);
  Status Enable(std::uint32_t instance_id);
  Status Rebalance(std::uint32_t instance_id);

  // Paths of the present interfaces of a class, in order of registration.
  std::vector<std::string> ListInterfaces(const Guid& interface_class);
  // Opens a present interface by path, or a name inside it (the interface
  // path, '\\' and the name: the driver is given "\\name"). 2 when no such
  // interface is present; the Win32 form of the driver's status when it
  // refuses the open.
  Result<std::unique_ptr<DeviceHandle>> Open(std::string_view path);

  // Applies bus changes that devices asked for and arrivals that are due.
  void Poll();

 private:
  struct State;
  void Arrive(std::shared_ptr<usb::UsbFunction> function, std::uint32_t instance_id);
  void Remove(std::uint32_t instance_id, bool come_back, std::uint32_t absent_ms);
  void BindDriver(std::uint32_t instance_id);
  std::vector<std::shared_ptr<DeviceNode>> PresentNodes();
  // The node of a present device its driver has added; null when none.
  std::shared_ptr<DeviceNode> BoundNode(std::uint32_t instance_id);
  // Takes the driver off a present device (its interfaces go too): disabled.
  void Unbind(std::uint32_t instance_id);

  std::shared_ptr<State> state_;
  std::recursive_mutex pnp_mutex_;  // one Plug-and-Play change at a time
};

// The device manager this process's programs reach (our SetupAPI and
// CreateFile of device paths); null while none is installed. Shared: the
// caller may keep it while it uses the devices.
TORVEN_PLATFORM_API std::shared_ptr<DeviceManager> SystemDeviceManager();
// Installs `manager` as the system device manager (null: none); returns the
// one it replaces.
TORVEN_PLATFORM_API std::shared_ptr<DeviceManager> SetSystemDeviceManager(std::shared_ptr<DeviceManager> manager);

}  // namespace torven::platform::devices
