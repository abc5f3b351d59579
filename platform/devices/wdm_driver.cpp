// WDM driver objects and their binding to the device manager: a driver
// module's DriverEntry fills in a driver object, which then gets a device
// stack for each arrival of a device with its ids; the driver's Unload runs
// when the last of them has gone.
#include <new>

#include "platform/devices/wdm_internal.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace torven::platform::wdm {

// Must be owned by a shared_ptr, since AddDevice hands shared_from_this() to each stack. That
// share keeps the driver object and its module in place until the last stack has sent its remove.
class WdmDriver final : public devices::DeviceDriver, public std::enable_shared_from_this<WdmDriver> {
 public:
  // `module` is null for a driver linked into the program.
  explicit WdmDriver(std::unique_ptr<Module> module) : module_(std::move(module)) {}
  ~WdmDriver() override {
    // Runs in the destructor's body, before the members go, so the driver's code is still loaded
    // and its driver object intact.
    if (entered_ && driver_.unload) driver_.unload(driver_);
  }
  WdmDriver(const WdmDriver&) = delete;
  WdmDriver& operator=(const WdmDriver&) = delete;

  // For the service name "sample" the driver gets a path ending in \Services\sample, the form
  // QueryRegistryDword accepts. The string lives for this call only, so a driver that needs it
  // later must copy it.
  Status Enter(DriverEntryFunction entry, std::string_view service_name) {
    const std::string registry_path =
        "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\" + std::string(service_name);
    if (const NtStatus status = entry(&driver_, &registry_path); !NtSuccess(status)) return Win32FromNtStatus(status);
    // Set before the check for add_device: a driver that entered well but left that routine out is
    // refused, yet still gets its Unload.
    entered_ = true;
    if (!driver_.add_device) return Win32FromNtStatus(kStatusUnsuccessful);
    return {};
  }

  // Running out of memory gives null, the same answer as a failed AddDevice or start.
  std::unique_ptr<devices::DeviceObject> AddDevice(std::shared_ptr<usb::UsbDevice> device,
                                                   devices::InterfaceRegistrar& interfaces) override {
    try {
      return DeviceStack::Build(shared_from_this(), driver_, std::move(device), interfaces);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

 private:
  std::unique_ptr<Module> module_;  // declared first: unloaded last
  DriverObject driver_;
  bool entered_ = false;  // DriverEntry succeeded: Unload runs at the end
};

namespace {

// Registers the driver only after its entry has succeeded. On an earlier failure the last share
// goes here, which runs Unload if the entry succeeded and then unloads the module.
Status Bind(devices::DeviceManager& manager, std::uint16_t vendor_id, std::uint16_t product_id,
            DriverEntryFunction entry, std::string_view service_name, std::unique_ptr<Module> module) {
  if (entry == nullptr) return kErrorInvalidParameter;
  std::shared_ptr<WdmDriver> driver;
  try {
    driver = std::make_shared<WdmDriver>(std::move(module));
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
  if (const Status entered = driver->Enter(entry, service_name); !entered.ok()) return entered;
  return manager.RegisterDriver(vendor_id, product_id, std::move(driver));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

Status BindWdmDriver(devices::DeviceManager& manager, std::uint16_t vendor_id, std::uint16_t product_id,
                     DriverEntryFunction entry, std::string_view service_name) {
  return Bind(manager, vendor_id, product_id, entry, service_name, nullptr);
}

// Without the entry point the module is unloaded again as `module` goes out of scope.
Status LoadWdmDriver(devices::DeviceManager& manager, const std::filesystem::path& module_path,
                     std::uint16_t vendor_id, std::uint16_t product_id) {
  Result<std::unique_ptr<Module>> module = Module::Load(module_path);
  if (!module) return module.error();
  auto* entry = reinterpret_cast<DriverEntryFunction>((*module)->Resolve(kDriverEntryName));
  if (entry == nullptr) return kErrorProcNotFound;
  // The service is named after the file without its extension: drivers/sample.dll gives "sample".
  const std::string service = module_path.stem().string();
  return Bind(manager, vendor_id, product_id, entry, service, std::move(*module));
}

// Takes a kernel-style path and opens the rest of it under the local machine hive:
// \Registry\Machine\SYSTEM\Foo opens SYSTEM\Foo. The prefix matches in either case. Another root,
// a missing key and an unreadable value all give nullopt, so a caller cannot tell them apart.
std::optional<std::uint32_t> QueryRegistryDword(std::string_view registry_path, std::string_view value_name) {
  constexpr std::string_view kMachine = "\\Registry\\Machine\\";
  if (!StartsWithNoCase(registry_path, kMachine)) return std::nullopt;
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, registry_path.substr(kMachine.size()),
                                 registry::Access::kRead);
  if (!key) return std::nullopt;
  std::uint32_t value = 0;
  if (!key->GetDword(value_name, &value).ok()) return std::nullopt;
  return value;
}

}  // namespace torven::platform::wdm
