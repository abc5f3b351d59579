// Device stacks of the WDM stand-in: the bus's PDO with the driver's device
// objects attached above it, built when the device manager hands the driver
// an arrival, and the IRPs the Plug and Play and power managers send it for
// the manager's calls. Stacks are listed by instance id for what tests
// observe (the bus power state, wait-wake).
#include <map>

#include "platform/devices/wdm_internal.h"

namespace torven::platform::wdm {
namespace {

// Both fields are guarded by the mutex. The map doesn't own the stacks: Build adds an entry once
// the driver's AddDevice has succeeded, and the stack's destructor takes it out before the stack's
// memory goes.
struct Stacks {
  std::mutex mutex;
  std::map<std::uint32_t, DeviceStack*> by_instance;
  // Empty means DefaultBusCapabilities applies.
  std::optional<DeviceCapabilities> capabilities;  // a test's
};

// Allocated once and not freed, so a stack destroyed during process exit can still lock the mutex
// and take itself off the list.
Stacks& AllStacks() {
  static Stacks* stacks = new Stacks();  // used until the process ends
  return *stacks;
}

// The PDO of the stack that holds this instance; null when none does.
DeviceObject* PdoOf(std::uint32_t instance_id) {
  Stacks& stacks = AllStacks();
  std::lock_guard lock(stacks.mutex);
  auto found = stacks.by_instance.find(instance_id);
  // The lock ends here, so the pointer is good for as long as the stack itself lives; the list
  // does not prolong that.
  return found == stacks.by_instance.end() ? nullptr : &found->second->Pdo();
}

// Build reads this when it creates a PDO, which keeps its own copy; a later change of the test's
// value leaves existing stacks as they are.
DeviceCapabilities CurrentCapabilities() {
  Stacks& stacks = AllStacks();
  std::lock_guard lock(stacks.mutex);
  return stacks.capabilities.value_or(DefaultBusCapabilities());
}

}  // namespace

// The entries of device_state follow WDM's order of system power states: working maps to D0, the
// three sleeping states to D2, hibernate and shutdown to D3. This agrees with the wake fields,
// which let a device in D2 wake the system from the third sleeping state.
DeviceCapabilities DefaultBusCapabilities() {
  DeviceCapabilities capabilities;
  capabilities.device_state = {DevicePowerState::kUnspecified, DevicePowerState::kD0, DevicePowerState::kD2,
                               DevicePowerState::kD2,          DevicePowerState::kD2, DevicePowerState::kD3,
                               DevicePowerState::kD3};
  capabilities.device_wake = DevicePowerState::kD2;
  capabilities.system_wake = SystemPowerState::kSleeping3;
  return capabilities;
}

// Passing nullopt brings the defaults back for stacks built from then on.
void SetBusCapabilitiesForTesting(std::optional<DeviceCapabilities> capabilities) {
  Stacks& stacks = AllStacks();
  std::lock_guard lock(stacks.mutex);
  stacks.capabilities = capabilities;
}

DeviceStack::DeviceStack(std::shared_ptr<void> keep_driver, devices::InterfaceRegistrar& registrar)
    : keep_driver_(std::move(keep_driver)), registrar_(&registrar) {}

// From the first line on, the stack belongs to the unique_ptr, so an early return runs the
// destructor, which uses added_ to decide whether the driver must see a remove.
std::unique_ptr<DeviceStack> DeviceStack::Build(std::shared_ptr<void> keep_driver, DriverObject& driver,
                                                std::shared_ptr<usb::UsbDevice> usb,
                                                devices::InterfaceRegistrar& registrar) {
  std::unique_ptr<DeviceStack> stack(new DeviceStack(std::move(keep_driver), registrar));
  // The serial number is read first because the next statement moves `usb` into the PDO.
  stack->instance_id_ = usb->SerialNumber();
  stack->pdo_ = stack->Adopt(UsbBus::CreatePdo(*stack, std::move(usb), CurrentCapabilities()));
  if (!driver.add_device) return nullptr;
  // While add_device runs, AddingStack gives this pointer out, which is how a device object
  // created in that call can find the stack that is to own it.
  driver.adding_ = stack.get();
  const NtStatus added = driver.add_device(driver, *stack->pdo_);
  driver.adding_ = nullptr;
  // A driver that reports success but attached nothing above the PDO counts as failed. added_ is
  // still false here, so no remove is sent.
  if (!NtSuccess(added) || &stack->Top() == stack->pdo_) return nullptr;
  // Set before the start, so that a driver whose start fails still gets its remove from the
  // destructor.
  stack->added_ = true;
  {
    Stacks& stacks = AllStacks();
    std::lock_guard lock(stacks.mutex);
    // Listed before the start is sent, because IoSetDeviceInterfaceState searches this list and a
    // driver may enable its interface while it handles the start. An older entry with the same id
    // is replaced.
    stacks.by_instance[stack->instance_id_] = stack.get();
  }
  const NtStatus started = stack->SendPnp(PnpMinor::kStartDevice);
  if (NtSuccess(started)) {
    // The answer is dropped here. The query matters because it passes through the driver's
    // objects, which can read the capabilities on the way. The local outlives the IRP since
    // SendAndWait returns after its end.
    DeviceCapabilities capabilities;
    auto query = Irp::ForManager(MajorFunction::kPnp);
    query->SetPnp(PnpMinor::kQueryCapabilities);
    query->SetCapabilities(&capabilities);
    static_cast<void>(stack->SendAndWait(*query));
  }
  stack->registrar_ = nullptr;  // interfaces are registered while the device is added and started only
  if (!NtSuccess(started)) return nullptr;  // the stack's end sends the remove
  return stack;
}

DeviceStack::~DeviceStack() {
  // Sent while the stack is still listed and its objects exist, so the driver can still disable
  // its interfaces by link during the remove.
  if (added_) static_cast<void>(SendPnp(PnpMinor::kRemoveDevice));
  {
    Stacks& stacks = AllStacks();
    std::lock_guard lock(stacks.mutex);
    auto found = stacks.by_instance.find(instance_id_);
    // A newer stack with the same instance id may have replaced this entry; it must stay.
    if (found != stacks.by_instance.end() && found->second == this) stacks.by_instance.erase(found);
  }
  while (!objects_.empty()) objects_.pop_back();  // the driver's objects before the bus's
}

// Walks up from the PDO on each call, so attaching or detaching takes effect with the next IRP.
// With nothing attached, the PDO itself is the top.
wdm::DeviceObject& DeviceStack::Top() const {
  wdm::DeviceObject* top = pdo_;
  while (top->attached_above_ != nullptr) top = top->attached_above_;
  return *top;
}

// Objects are kept in the order they were adopted. Build adopts the PDO first, so the destructor,
// which pops from the back, frees it last.
wdm::DeviceObject* DeviceStack::Adopt(std::unique_ptr<wdm::DeviceObject> device) {
  objects_.push_back(std::move(device));
  return objects_.back().get();
}

// There is one link per interface class: registering a class again returns the link it already
// has, even after the start, when the registrar is no longer there.
NtStatus DeviceStack::RegisterInterface(const Guid& interface_class, std::string* link) {
  std::lock_guard lock(links_mutex_);
  const std::string key = GuidText(interface_class);
  if (auto found = link_of_class_.find(key); found != link_of_class_.end()) {
    *link = found->second;
    return kStatusSuccess;
  }
  if (registrar_ == nullptr) return kStatusInvalidDeviceState;
  std::string path = registrar_->Register(interface_class);
  // A new link starts disabled until the driver turns it on through IoSetDeviceInterfaceState.
  links_[path] = false;
  link_of_class_[key] = path;
  *link = std::move(path);
  return kStatusSuccess;
}

// Waits without a time-out, so the call lasts until the IRP is completed; a driver that keeps it
// pending blocks the device manager's calling thread.
NtStatus DeviceStack::SendAndWait(Irp& irp) { return CallDriverAndWait(Top(), irp, kInfinite); }

NtStatus DeviceStack::SendPnp(PnpMinor minor) {
  auto irp = Irp::ForManager(MajorFunction::kPnp);
  irp->SetPnp(minor);
  return SendAndWait(*irp);
}

// The bus completes a system power IRP without changing its recorded device state. The driver
// moves the device itself, with a device power IRP from PoRequestPowerIrp.
NtStatus DeviceStack::SendSystemPower(SystemPowerState state) {
  auto irp = Irp::ForManager(MajorFunction::kPower);
  irp->SetPower(PowerMinor::kSetPower, {PowerType::kSystem, state, DevicePowerState::kUnspecified});
  return SendAndWait(*irp);
}

NtStatus DeviceStack::Create(std::string_view file_name) {
  auto irp = Irp::ForManager(MajorFunction::kCreate);
  irp->SetFileName(std::string(file_name));
  return SendAndWait(*irp);
}

void DeviceStack::Close() {
  auto irp = Irp::ForManager(MajorFunction::kClose);
  static_cast<void>(SendAndWait(*irp));
}

// Returns without waiting: the request ends when the IRP is completed, on whichever thread does
// that.
void DeviceStack::StartIoControl(std::shared_ptr<devices::IoRequest> request) {
  std::shared_ptr<Irp> irp;
  try {
    irp = Irp::ForIoRequest(request);
  } catch (const std::bad_alloc&) {
    // ForIoRequest was given a copy of the pointer, so the request is still here to be completed;
    // otherwise its caller would wait for an end that does not come.
    request->Complete(kStatusInsufficientResources, 0);
    return;
  }
  // The status can be dropped because IoCompleteRequest passes the final one to the request.
  // IoCallDriver makes the IRP hold itself, so it outlives this local pointer.
  static_cast<void>(IoCallDriver(Top(), *irp));
}

// The remove itself follows from the destructor. The bus gets DeviceGone again when these IRPs
// reach it, and ignores the repeat.
void DeviceStack::Removed() {
  UsbBus::DeviceGone(*pdo_);  // the hub saw it go: the bus fails what it held first
  static_cast<void>(SendPnp(PnpMinor::kSurpriseRemoval));
}

NtStatus DeviceStack::QueryRemove() { return SendPnp(PnpMinor::kQueryRemoveDevice); }
void DeviceStack::CancelRemove() { static_cast<void>(SendPnp(PnpMinor::kCancelRemoveDevice)); }
NtStatus DeviceStack::QueryStop() { return SendPnp(PnpMinor::kQueryStopDevice); }
void DeviceStack::CancelStop() { static_cast<void>(SendPnp(PnpMinor::kCancelStopDevice)); }
void DeviceStack::Stop() { static_cast<void>(SendPnp(PnpMinor::kStopDevice)); }
// The bus sets its power state back to D0 on this start too. The registrar has been cleared by
// now, so the driver can get links for classes it registered earlier but not for new ones.
NtStatus DeviceStack::Restart() { return SendPnp(PnpMinor::kStartDevice); }
void DeviceStack::EnterSleep() { static_cast<void>(SendSystemPower(SystemPowerState::kSleeping3)); }
void DeviceStack::LeaveSleep() { static_cast<void>(SendSystemPower(SystemPowerState::kWorking)); }

// ---------------------------------------------------------------------------
// Device objects in the stack

DeviceObject::~DeviceObject() = default;

// Null except while Build is inside the driver's add_device.
DeviceStack* AddingStack(DriverObject& driver) { return driver.adding_; }

DeviceObject* AdoptDeviceObject(DeviceStack& stack, std::unique_ptr<DeviceObject> device) {
  return stack.Adopt(std::move(device));
}

// Attaches above the current top of the stack, not directly above `target`. With F already on the
// PDO, attaching G to the PDO puts G above F and returns F, which is where G must send its IRPs.
DeviceObject* IoAttachDeviceToDeviceStack(DeviceObject& source, DeviceObject& target) {
  DeviceObject* top = &target;
  while (top->attached_above_ != nullptr) top = top->attached_above_;
  // A top marked deleted accepts nothing above it; `source` stays unattached and the caller gets
  // null.
  if (top->deleted_) return nullptr;
  top->attached_above_ = &source;
  source.attached_to_ = top;
  return top;
}

// Takes the lower device, the one IoAttachDeviceToDeviceStack returned, and unlinks what sits
// directly above it. Top then stops at the lower device.
void IoDetachDevice(DeviceObject& target) {
  if (target.attached_above_ == nullptr) return;
  target.attached_above_->attached_to_ = nullptr;
  target.attached_above_ = nullptr;
}

// Marks the object only; the stack that adopted it frees it at its own end, so pointers to it stay
// valid until then.
void IoDeleteDevice(DeviceObject& device) { device.deleted_ = true; }

NtStatus IoRegisterDeviceInterface(DeviceObject& physical_device, const Guid& interface_class, std::string* link) {
  try {
    return physical_device.Stack().RegisterInterface(interface_class, link);
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
}

// A link does not tell its stack, so the listed stacks are asked in turn. This takes the list's
// mutex first and then a stack's links_mutex_; code that holds a links_mutex_ must not lock the
// list.
NtStatus IoSetDeviceInterfaceState(const std::string& link, bool enable) {
  Stacks& stacks = AllStacks();
  std::lock_guard lock(stacks.mutex);
  for (auto& [instance, stack] : stacks.by_instance) {
    if (stack->SetInterfaceState(link, enable)) return kStatusSuccess;
  }
  return kStatusObjectNameNotFound;
}

bool DeviceStack::SetInterfaceState(const std::string& link, bool enable) {
  std::lock_guard lock(links_mutex_);
  auto found = links_.find(link);
  if (found == links_.end()) return false;
  found->second = enable;
  return true;
}

// ---------------------------------------------------------------------------
// Power requests

NtStatus PoRequestPowerIrp(DeviceObject& physical_device, PowerMinor minor, DevicePowerState state,
                           PowerCompletion done) {
  std::shared_ptr<Irp> irp = Irp::Allocate(MajorFunction::kPower);
  if (!irp) return kStatusInsufficientResources;
  PowerParameters parameters;
  // A wait-wake ignores `state` and carries the system state from the PDO's capabilities, the
  // deepest sleep the device can wake the system from.
  if (minor == PowerMinor::kWaitWake) {
    parameters.type = PowerType::kSystem;
    parameters.system_state = UsbBus::SystemWake(physical_device);
  } else {
    parameters.device_state = state;
  }
  irp->SetPower(minor, parameters);
  // The callback gets the parameters as they were sent, not as a driver may have changed them. The
  // PDO is captured by reference and must outlive the IRP.
  irp->SetFinished([&physical_device, minor, parameters, done = std::move(done)](Irp& finished) {
    if (done) done(physical_device, minor, parameters, finished.Status());
  });
  static_cast<void>(IoCallDriver(physical_device.Stack().Top(), *irp));
  // Pending is returned even when the IRP has already ended inside IoCallDriver; `done` may
  // therefore run before this returns, and it alone carries the result.
  return kStatusPending;
}

// ---------------------------------------------------------------------------
// What tests observe

std::optional<DevicePowerState> BusDevicePowerState(std::uint32_t instance_id) {
  // The lock is held while the PDO is read: a stack must take this lock to leave the list before
  // it frees its objects, so the PDO cannot go away meanwhile.
  Stacks& stacks = AllStacks();
  std::lock_guard lock(stacks.mutex);
  auto found = stacks.by_instance.find(instance_id);
  if (found == stacks.by_instance.end()) return std::nullopt;
  return UsbBus::PowerState(found->second->Pdo());
}

// `done` runs only if this returns kStatusPending; when no stack has the id or the IRP cannot be
// allocated, the return value is the whole answer.
NtStatus RequestWaitWake(std::uint32_t instance_id, std::function<void(NtStatus)> done) {
  DeviceObject* pdo = PdoOf(instance_id);
  if (pdo == nullptr) return kStatusNoSuchDevice;
  return PoRequestPowerIrp(*pdo, PowerMinor::kWaitWake, DevicePowerState::kUnspecified,
                           [done = std::move(done)](DeviceObject&, PowerMinor, PowerParameters, NtStatus status) {
                             if (done) done(status);
                           });
}

// False both when no stack has the id and when the bus holds no wait-wake for it.
bool SignalWake(std::uint32_t instance_id) {
  DeviceObject* pdo = PdoOf(instance_id);
  return pdo != nullptr && UsbBus::SignalWake(*pdo);
}

}  // namespace torven::platform::wdm
