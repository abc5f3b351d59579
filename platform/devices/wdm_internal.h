// Inside the WDM stand-in: the device stack the device manager holds for one
// arrival of a device, and the USB bus driver at its bottom.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device_manager.h"
#include "platform/driver_wdm.h"

namespace torven::platform::wdm {

// The bus driver's physical device objects: what the bus answers of PnP,
// power and internal USB requests for one device.
class UsbBus {
 public:
  static std::unique_ptr<DeviceObject> CreatePdo(DeviceStack& stack, std::shared_ptr<usb::UsbDevice> usb,
                                                 const DeviceCapabilities& capabilities);
  // The device left the bus: transfers it held fail, wait-wakes end.
  static void DeviceGone(DeviceObject& pdo);
  static DevicePowerState PowerState(const DeviceObject& pdo);
  static bool SignalWake(DeviceObject& pdo);
  static SystemPowerState SystemWake(const DeviceObject& pdo);
  // The bus holds `irp` for a device that does not answer.
  static void MarkHeld(Irp& irp) { irp.held_by_bus_.store(true); }

 private:
  static DriverObject& Driver();
};

// One device's stack: the bus's PDO and the driver's device objects above it.
// The device manager's object for the arrival: its calls become IRPs to the
// top of the stack.
class DeviceStack final : public devices::DeviceObject {
 public:
  // Runs the driver's AddDevice and the start; null when either failed.
  static std::unique_ptr<DeviceStack> Build(std::shared_ptr<void> keep_driver, DriverObject& driver,
                                            std::shared_ptr<usb::UsbDevice> usb,
                                            devices::InterfaceRegistrar& registrar);
  ~DeviceStack() override;

  wdm::DeviceObject& Pdo() const { return *pdo_; }
  wdm::DeviceObject& Top() const;
  wdm::DeviceObject* Adopt(std::unique_ptr<wdm::DeviceObject> device);
  NtStatus RegisterInterface(const Guid& interface_class, std::string* link);
  // False when the link is not one of this stack's.
  bool SetInterfaceState(const std::string& link, bool enable);
  // Sends a stand-in IRP to the top of the stack and waits for its end.
  NtStatus SendAndWait(Irp& irp);

  // devices::DeviceObject
  NtStatus Create(std::string_view file_name) override;
  void Close() override;
  void StartIoControl(std::shared_ptr<devices::IoRequest> request) override;
  void Removed() override;
  NtStatus QueryRemove() override;
  void CancelRemove() override;
  NtStatus QueryStop() override;
  void CancelStop() override;
  void Stop() override;
  NtStatus Restart() override;
  void EnterSleep() override;
  void LeaveSleep() override;

 private:
  DeviceStack(std::shared_ptr<void> keep_driver, devices::InterfaceRegistrar& registrar);
  NtStatus SendPnp(PnpMinor minor);
  NtStatus SendSystemPower(SystemPowerState state);

  std::shared_ptr<void> keep_driver_;  // the driver (and its module) outlive the stack
  devices::InterfaceRegistrar* registrar_;  // while being added and started
  std::vector<std::unique_ptr<wdm::DeviceObject>> objects_;
  wdm::DeviceObject* pdo_ = nullptr;
  std::uint32_t instance_id_ = 0;
  bool added_ = false;  // AddDevice succeeded: the stack's end sends the remove
  std::mutex links_mutex_;
  std::map<std::string, bool> links_;  // registered interface links and whether enabled
  std::map<std::string, std::string> link_of_class_;  // class GUID text -> link
};

}  // namespace torven::platform::wdm
