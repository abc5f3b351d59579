// Driver objects of the framework stand-in and their binding to the device
// manager: a driver module's DriverEntry fills in a driver object, which then
// adds and starts a device object for each arrival of a device with its ids.
#include <new>

#include "platform/driver_framework.h"
#include "platform/module_loader.h"

namespace torven::platform::wdf {

// The device manager's driver: one framework driver object (and the module
// whose code it runs, kept loaded while the driver lives).
class FrameworkDriver final : public devices::DeviceDriver {
 public:
  explicit FrameworkDriver(std::unique_ptr<Module> module) : module_(std::move(module)) {}
  ~FrameworkDriver() override {
    if (driver_.created_ && driver_.config_.cleanup) driver_.config_.cleanup(driver_);
  }
  FrameworkDriver(const FrameworkDriver&) = delete;
  FrameworkDriver& operator=(const FrameworkDriver&) = delete;

  Driver& Object() { return driver_; }
  bool Created() const { return driver_.created_; }

  std::unique_ptr<devices::DeviceObject> AddDevice(std::shared_ptr<usb::UsbDevice> device,
                                                   devices::InterfaceRegistrar& interfaces) override {
    try {
      DeviceInit init(std::move(device), interfaces);
      const NtStatus status = driver_.config_.device_add(driver_, init);
      if (!NtSuccess(status) || !init.device_) return nullptr;
      std::unique_ptr<Device> added = std::move(init.device_);
      added->registrar_ = nullptr;  // interfaces are registered while the device is added only
      if (!added->Start()) return nullptr;
      return added;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

 private:
  std::unique_ptr<Module> module_;  // declared first: unloaded last
  Driver driver_;
};

NtStatus Driver::Create(DriverConfig config) {
  if (created_) return kStatusInvalidDeviceState;
  if (!config.device_add) return kStatusInvalidParameter;
  config_ = std::move(config);
  created_ = true;
  return kStatusSuccess;
}

namespace {

Status Bind(devices::DeviceManager& manager, std::uint16_t vendor_id, std::uint16_t product_id,
            DriverEntryFunction entry, std::unique_ptr<Module> module) {
  if (entry == nullptr) return kErrorInvalidParameter;
  std::shared_ptr<FrameworkDriver> driver;
  try {
    driver = std::make_shared<FrameworkDriver>(std::move(module));
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
  if (const NtStatus status = entry(&driver->Object()); !NtSuccess(status)) return Win32FromNtStatus(status);
  if (!driver->Created()) return Win32FromNtStatus(kStatusInvalidDeviceState);
  return manager.RegisterDriver(vendor_id, product_id, std::move(driver));
}

}  // namespace

Status BindFrameworkDriver(devices::DeviceManager& manager, std::uint16_t vendor_id, std::uint16_t product_id,
                           DriverEntryFunction entry) {
  return Bind(manager, vendor_id, product_id, entry, nullptr);
}

Status LoadFrameworkDriver(devices::DeviceManager& manager, const std::filesystem::path& module_path,
                           std::uint16_t vendor_id, std::uint16_t product_id) {
  Result<std::unique_ptr<Module>> module = Module::Load(module_path);
  if (!module) return module.error();
  auto* entry = reinterpret_cast<DriverEntryFunction>((*module)->Resolve(kDriverEntryName));
  if (entry == nullptr) return kErrorProcNotFound;
  return Bind(manager, vendor_id, product_id, entry, std::move(*module));
}

// ---------------------------------------------------------------------------
// DeviceInit

void DeviceInit::SetPnpPowerCallbacks(PnpPowerCallbacks callbacks) { callbacks_ = std::move(callbacks); }

NtStatus DeviceInit::CreateDevice(Device** device) {
  if (device_) return kStatusInvalidDeviceState;
  try {
    device_.reset(new Device(usb_, callbacks_, registrar_));
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  *device = device_.get();
  return kStatusSuccess;
}

ObjectContextSlot& DeviceInit::ContextOf(Device& device) { return device.context_; }

}  // namespace torven::platform::wdf
