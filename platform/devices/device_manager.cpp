// Plug and Play for the USB stand-in: arrivals bind drivers and list their
// interfaces, removals tell the drivers' objects, opens and I/O control
// requests reach them. Driver calls are made without the table lock, so a
// driver may transfer, and even ask the bus for changes, from any of them.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "platform/clock.h"
#include "platform/device_manager.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/simulated_sensor_setting.h"
#include "platform/text.h"

namespace torven::platform::devices {

// Keeps a table of USB devices by serial number and, for each arrival, a node joining the device
// on the wire to its driver's object. Plug leads to Arrive, which makes the node, then to
// BindDriver, which gets the object and lists its interfaces. Open turns a listed path into a
// handle that shares the node, so the object outlasts a removal while handles remain. Devices' own
// bus requests are queued and applied by Poll, which the public calls run. A change holds
// pnp_mutex_ throughout and takes the table mutex inside it for short steps.
struct DeviceNode {
  std::shared_ptr<usb::UsbDevice> usb;
  std::shared_ptr<DeviceDriver> driver;  // kept while its object lives: the object's code may be the driver's
  // Declared after `usb` and `driver`, so it is destroyed before them and its destructor can still
  // use both.
  std::unique_ptr<DeviceObject> object;  // set once the driver has added the device
  // Disable refuses while this is above zero. Atomic because handles come and go without
  // pnp_mutex_.
  std::atomic<int> open_handles{0};
};

// The request has ended by the time this returns, so the handle's IoControl finds the result at
// once.
void DeviceObject::StartIoControl(std::shared_ptr<IoRequest> request) {
  const IoResult result = IoControl(request->Code(), request->Input(), request->Output());
  request->Complete(result.status, result.information);
}

namespace {

// A re-enumeration goes from kPresent to kAway and back; Disable and Enable move between kPresent
// and kDisabled. An unplugged device has no state, as its entry is erased.
enum class DeviceState {
  kPresent,   // on the bus, its driver bound when one is registered
  kAway,      // re-enumerating: off the bus until returns_at_ms
  kDisabled,  // on the bus without a driver until enabled
};

constexpr Win32Error kErrorDeviceInUse = 2404;  // ERROR_DEVICE_IN_USE

// One serial number's entry. It outlives the separate nodes of its re-enumerations. `node` is null
// while the device is away, so the state must be tested before the node is followed.
struct Device {
  std::shared_ptr<usb::UsbFunction> function;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint32_t port = 0;  // the hub port, kept across re-enumerations
  DeviceState state = DeviceState::kPresent;
  std::uint64_t returns_at_ms = 0;             // kAway
  std::shared_ptr<DeviceNode> node;            // kPresent, kDisabled (without object)
  std::optional<std::uint64_t> leaves_at_ms;   // kPresent: a re-enumeration to come
  // How long the device stays away once leaves_at_ms has passed; without meaning while that is
  // empty.
  std::uint32_t leave_absent_ms = 0;
};

// Remove and Unbind erase the entries of their instance id together with the node's place in the
// table, which lets Open go from an entry to its device.
struct InterfaceEntry {
  Guid interface_class;
  std::string path;
  std::uint32_t instance_id = 0;
};

// 0x1234 and 0x00ab give 0x123400ab. The cast comes before the shift because a 16-bit id would
// otherwise be promoted to int, where ids from 0x8000 up reach the sign bit.
std::uint32_t DriverKey(std::uint16_t vendor_id, std::uint16_t product_id) {
  return static_cast<std::uint32_t>(vendor_id) << 16 | product_id;
}

}  // namespace

struct DeviceManager::State {
  std::mutex mutex;  // guards the tables below
  std::map<std::uint32_t, Device> devices;
  bool asleep = false;
  std::vector<InterfaceEntry> interfaces;
  std::map<std::uint32_t, std::shared_ptr<DeviceDriver>> drivers;

  // Separate from `mutex`, so a device asking for a change never waits on the tables. The sink and
  // Poll hold it just long enough to append or swap.
  std::mutex requests_mutex;
  // Instance id and request, applied in the order they were asked for.
  std::vector<std::pair<std::uint32_t, usb::BusRequest>> requests;
};

std::string DeviceInterfacePath(std::uint16_t vendor_id, std::uint16_t product_id, std::uint32_t instance_id,
                                const Guid& interface_class) {
  char head[40];
  std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#%08x#", vendor_id, product_id, instance_id);
  return head + GuidText(interface_class);
}

// ---------------------------------------------------------------------------
// DeviceHandle

DeviceHandle::DeviceHandle(std::shared_ptr<DeviceNode> node, std::string path)
    : node_(std::move(node)), path_(std::move(path)) {
  ++node_->open_handles;
}

// As a handle's cleanup does: its requests under way are cancelled, and the
// driver hears the close once they have ended.
DeviceHandle::~DeviceHandle() {
  // Cancel only asks, so each request is also waited for: until it ends, the driver's object may
  // still write to the caller's output. An object that never completes a cancelled request blocks
  // the close here.
  for (const auto& request : RequestsUnderWay()) {
    request->Cancel();
    (void)request->Wait();
  }
  node_->object->Close();
  // Lowered only after Close has returned, so Disable does not take the device for unused while
  // the driver is still closing. The node itself is released after this body, with the members.
  --node_->open_handles;
}

namespace {

// An expired pointer counts as ended too: no owner is left to complete the request or read its
// result.
bool HasEnded(const std::weak_ptr<IoRequest>& issued) {
  const auto request = issued.lock();
  return !request || request->IsComplete();
}

}  // namespace

// Prunes the list and returns owning pointers, so callers can cancel and wait without holding
// requests_mutex_, and the requests live on meanwhile.
std::vector<std::shared_ptr<IoRequest>> DeviceHandle::RequestsUnderWay() {
  std::lock_guard lock(requests_mutex_);
  std::erase_if(requests_, HasEnded);
  std::vector<std::shared_ptr<IoRequest>> under_way;
  for (const auto& issued : requests_) {
    // Locked again because a request may lose its last owner after the pruning.
    if (auto request = issued.lock()) under_way.push_back(std::move(request));
  }
  return under_way;
}

// The waiting form is the overlapped one on a local Overlapped. Blocking to the end keeps the
// caller's buffers valid for as long as the driver may use them.
IoResult DeviceHandle::IoControl(std::uint32_t code, std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output) {
  Overlapped overlapped;
  // A request that could not be created also leaves here, before its null pointer could be waited
  // on.
  if (const IoResult started = IoControl(code, input, output, overlapped); started.status != kStatusPending) {
    return started;
  }
  return overlapped.request->Wait();
}

IoResult DeviceHandle::IoControl(std::uint32_t code, std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output, Overlapped& overlapped) {
  // Reset before the request starts; done later, it could wipe out the signal of a request that
  // ended at once.
  if (overlapped.event) overlapped.event->Reset();
  overlapped.request = IoRequest::Create(code, input, output, overlapped.event);
  if (!overlapped.request) return {kStatusInsufficientResources, 0};
  {
    std::lock_guard lock(requests_mutex_);
    std::erase_if(requests_, HasEnded);
    // Listed before the driver sees it, so CancelIo on another thread can find it while
    // StartIoControl is still running.
    requests_.push_back(overlapped.request);
  }
  node_->object->StartIoControl(overlapped.request);
  // No result yet means under way. The object may have completed the request inside the call, or
  // another thread may have done so since.
  return overlapped.request->Result().value_or(IoResult{kStatusPending, 0});
}

IoResult DeviceHandle::OverlappedResult(Overlapped& overlapped, bool wait) {
  if (!overlapped.request) return {kStatusInvalidParameter, 0};
  if (wait) return overlapped.request->Wait();
  return overlapped.request->Result().value_or(IoResult{kStatusPending, 0});
}

// True means that a matching request was asked to end, not that it ended as cancelled. An
// `overlapped` that holds no request matches none and gives false.
bool DeviceHandle::CancelIo(const Overlapped* overlapped) {
  bool any = false;
  for (const auto& request : RequestsUnderWay()) {
    if (overlapped != nullptr && request != overlapped->request) continue;
    request->Cancel();
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------
// DeviceManager

DeviceManager::DeviceManager() : state_(std::make_shared<State>()) {}

DeviceManager::~DeviceManager() {
  std::lock_guard pnp(pnp_mutex_);
  std::vector<std::uint32_t> present;
  {
    std::lock_guard lock(state_->mutex);
    // Ids are copied first because Remove takes this same mutex and erases from the map. Away and
    // disabled devices are in the table too, so they are removed as well.
    for (const auto& [id, device] : state_->devices) present.push_back(id);
  }
  for (std::uint32_t id : present) Remove(id, false, 0);
}

Status DeviceManager::RegisterDriver(std::uint16_t vendor_id, std::uint16_t product_id,
                                     std::shared_ptr<DeviceDriver> driver) {
  if (!driver) return kErrorInvalidParameter;
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  std::vector<std::uint32_t> waiting;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->drivers.emplace(DriverKey(vendor_id, product_id), std::move(driver)).second) {
      return kErrorAlreadyExists;
    }
    for (const auto& [id, device] : state_->devices) {
      if (device.vendor_id == vendor_id && device.product_id == product_id) waiting.push_back(id);
    }
  }
  // Done after the table lock is released, as BindDriver takes it itself. Devices that are away or
  // disabled may be in the list; BindDriver passes over them, and they are bound when they return
  // or are enabled.
  for (std::uint32_t id : waiting) BindDriver(id);
  return {};
}

Result<std::uint32_t> DeviceManager::Plug(std::shared_ptr<usb::UsbFunction> function) {
  if (!function) return Result<std::uint32_t>::Error(kErrorInvalidParameter);
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  const std::uint32_t id = function->SerialNumber();
  {
    std::lock_guard lock(state_->mutex);
    // Away and disabled devices keep their entry, so their serial number stays taken.
    if (state_->devices.contains(id)) return Result<std::uint32_t>::Error(kErrorAlreadyExists);
  }
  Arrive(std::move(function), id);
  return id;
}

Status DeviceManager::Unplug(std::uint32_t instance_id) {
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->devices.contains(instance_id)) return kErrorFileNotFound;
  }
  Remove(instance_id, false, 0);
  return {};
}

Status DeviceManager::Reenumerate(std::uint32_t instance_id, std::uint32_t absent_ms, std::uint32_t after_ms) {
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  {
    std::lock_guard lock(state_->mutex);
    const auto device = state_->devices.find(instance_id);
    if (device == state_->devices.end() || device->second.state != DeviceState::kPresent) return kErrorFileNotFound;
    // Only noted here; Poll carries it out. With the clock at 1000, after_ms 500 and absent_ms
    // 200, the device leaves at the first call from 1500 on. If that call comes at 1800, it is due
    // back at 2000, as the absence counts from the actual leaving. A second call before then
    // replaces both values.
    if (after_ms != 0) {
      device->second.leaves_at_ms = clock::MonotonicMs() + after_ms;
      device->second.leave_absent_ms = absent_ms;
      return {};
    }
  }
  Remove(instance_id, true, absent_ms);
  Poll();  // a device away for 0 ms is back at once
  return {};
}

std::shared_ptr<DeviceNode> DeviceManager::BoundNode(std::uint32_t instance_id) {
  std::lock_guard lock(state_->mutex);
  const auto device = state_->devices.find(instance_id);
  // The state comes first: an away device has a null node.
  if (device == state_->devices.end() || device->second.state != DeviceState::kPresent ||
      !device->second.node->object) {
    return nullptr;
  }
  return device->second.node;
}

// The instance must be in the table, or at() throws; callers hold pnp_mutex_, so it cannot leave
// between their check and this call.
void DeviceManager::Unbind(std::uint32_t instance_id) {
  std::shared_ptr<DeviceNode> unbound;  // dropped after the lock: the driver's object may go with it
  std::lock_guard lock(state_->mutex);
  Device& device = state_->devices.at(instance_id);
  std::erase_if(state_->interfaces, [&](const InterfaceEntry& e) { return e.instance_id == instance_id; });
  // A new node replaces the old one instead of clearing it, because open handles go on using the
  // old node's object. The USB device carries over, since it is still on the bus.
  auto bare = std::make_shared<DeviceNode>();
  bare->usb = device.node->usb;
  unbound = std::exchange(device.node, std::move(bare));
  device.state = DeviceState::kDisabled;
}

Status DeviceManager::Disable(std::uint32_t instance_id) {
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  const auto node = BoundNode(instance_id);
  if (!node) return kErrorFileNotFound;
  const NtStatus status = node->object->QueryRemove();
  // Either refusal is followed by CancelRemove, so the object can undo what QueryRemove prepared.
  // A willing driver with one handle open gives 2404; when the driver refuses, its own error is
  // returned even if handles are open.
  if (!NtSuccess(status) || node->open_handles > 0) {
    node->object->CancelRemove();
    return NtSuccess(status) ? kErrorDeviceInUse : Win32FromNtStatus(status);
  }
  Unbind(instance_id);
  return {};
}

Status DeviceManager::Enable(std::uint32_t instance_id) {
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  {
    std::lock_guard lock(state_->mutex);
    const auto device = state_->devices.find(instance_id);
    if (device == state_->devices.end() || device->second.state != DeviceState::kDisabled) return kErrorFileNotFound;
    // Set before BindDriver, which passes over devices that are not present. When no driver takes
    // the device it stays present without an object, and the call still succeeds.
    device->second.state = DeviceState::kPresent;
  }
  BindDriver(instance_id);
  return {};
}

Status DeviceManager::Rebalance(std::uint32_t instance_id) {
  std::lock_guard pnp(pnp_mutex_);
  Poll();
  const auto node = BoundNode(instance_id);
  if (!node) return kErrorFileNotFound;
  if (const NtStatus status = node->object->QueryStop(); !NtSuccess(status)) {
    node->object->CancelStop();
    return Win32FromNtStatus(status);
  }
  node->object->Stop();
  // After a failed restart the device is disabled, so a later Enable can add it afresh. Handles
  // still open keep the old object alive.
  if (const NtStatus status = node->object->Restart(); !NtSuccess(status)) {
    Unbind(instance_id);
    return Win32FromNtStatus(status);
  }
  return {};
}

// A snapshot of owning pointers, so callers can call the objects without the table lock.
std::vector<std::shared_ptr<DeviceNode>> DeviceManager::PresentNodes() {
  std::lock_guard lock(state_->mutex);
  std::vector<std::shared_ptr<DeviceNode>> nodes;
  for (const auto& [id, device] : state_->devices) {
    if (device.state == DeviceState::kPresent && device.node->object) nodes.push_back(device.node);
  }
  return nodes;
}

void DeviceManager::SleepMachine() {
  std::lock_guard pnp(pnp_mutex_);
  // Due changes are applied first, so a device that is already gone hears no EnterSleep.
  Poll();
  {
    std::lock_guard lock(state_->mutex);
    if (std::exchange(state_->asleep, true)) return;
  }
  for (const auto& node : PresentNodes()) node->object->EnterSleep();
}

void DeviceManager::WakeMachine() {
  std::lock_guard pnp(pnp_mutex_);
  {
    std::lock_guard lock(state_->mutex);
    if (!std::exchange(state_->asleep, false)) return;
  }
  // Bus power comes back before LeaveSleep, in which the object may want to reach its device. An
  // object that was added during the sleep hears LeaveSleep without an EnterSleep before it.
  for (const auto& node : PresentNodes()) {
    node->usb->PowerUp();
    node->object->LeaveSleep();
  }
  // Run last, so changes that fell due during the sleep meet objects that are awake again.
  Poll();
}

std::vector<std::string> DeviceManager::ListInterfaces(const Guid& interface_class) {
  Poll();
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  for (const InterfaceEntry& entry : state_->interfaces) {
    if (entry.interface_class == interface_class) paths.push_back(entry.path);
  }
  return paths;
}

Result<std::unique_ptr<DeviceHandle>> DeviceManager::Open(std::string_view path) {
  using Opened = Result<std::unique_ptr<DeviceHandle>>;
  Poll();
  std::shared_ptr<DeviceNode> node;
  std::string listed_path;
  std::string_view file_name;
  {
    std::lock_guard lock(state_->mutex);
    const auto entry = std::ranges::find_if(state_->interfaces, [&](const InterfaceEntry& e) {
      // The listed path must be a prefix of `path` that ends there or at a backslash: the path
      // followed by \name matches, the path followed by x does not.
      return path.size() >= e.path.size() && text::EqualsIgnoringAsciiCase(e.path, path.substr(0, e.path.size())) &&
             (path.size() == e.path.size() || path[e.path.size()] == '\\');
    });
    if (entry == state_->interfaces.end()) return Opened::Error(kErrorFileNotFound);
    node = state_->devices.at(entry->instance_id).node;
    // The interface part takes the registered spelling, the name after it the caller's.
    listed_path = entry->path + std::string(path.substr(entry->path.size()));
    file_name = path.substr(entry->path.size());
  }
  // Asked before the handle exists, so a refused open is never followed by a Close.
  if (const NtStatus status = node->object->Create(file_name); !NtSuccess(status)) {
    return Opened::Error(Win32FromNtStatus(status));
  }
  return std::unique_ptr<DeviceHandle>(new DeviceHandle(std::move(node), std::move(listed_path)));
}

// Repeats until a pass finds nothing, since the driver calls made by Remove and Arrive may queue
// new requests. A pass picks at most one due device: both calls take the table lock and may change
// the map, so they cannot run inside the walk.
void DeviceManager::Poll() {
  // Recursive, because most callers already hold this mutex.
  std::lock_guard pnp(pnp_mutex_);
  for (;;) {
    std::vector<std::pair<std::uint32_t, usb::BusRequest>> requests;
    {
      std::lock_guard lock(state_->requests_mutex);
      // Taken out in one go, so requests made while these are applied go to the next pass.
      requests.swap(state_->requests);
    }
    for (const auto& [id, request] : requests) {
      Remove(id, request.kind == usb::BusRequest::Kind::kReenumerate, request.absent_ms);
    }
    std::optional<std::pair<std::uint32_t, std::shared_ptr<usb::UsbFunction>>> due;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> leaving;  // instance id, absence
    {
      std::lock_guard lock(state_->mutex);
      const std::uint64_t now = clock::MonotonicMs();
      for (auto& [id, device] : state_->devices) {
        if (device.state == DeviceState::kAway && device.returns_at_ms <= now) {
          due.emplace(id, device.function);
          break;
        }
        if (device.state == DeviceState::kPresent && device.leaves_at_ms && *device.leaves_at_ms <= now) {
          device.leaves_at_ms.reset();
          leaving.emplace(id, device.leave_absent_ms);
          break;
        }
      }
    }
    if (requests.empty() && !due && !leaving) return;
    if (leaving) Remove(leaving->first, true, leaving->second);
    if (due) Arrive(due->second, due->first);
  }
}

void DeviceManager::Arrive(std::shared_ptr<usb::UsbFunction> function, std::uint32_t instance_id) {
  // Weak, because the node in the table owns the USB device, which holds the sink; a strong
  // pointer would form a cycle. Once the manager is gone, requests from a device kept by an open
  // handle are dropped.
  std::weak_ptr<State> weak_state = state_;
  auto sink = [weak_state, instance_id](const usb::BusRequest& request) {
    if (const auto state = weak_state.lock()) {
      std::lock_guard lock(state->requests_mutex);
      state->requests.emplace_back(instance_id, request);
    }
  };
  std::uint32_t port = 0;
  {
    std::lock_guard lock(state_->mutex);
    // A returning device finds its entry and keeps its port. Away devices still hold theirs: with
    // 1 and 3 taken, a new device gets 2.
    if (const auto known = state_->devices.find(instance_id); known != state_->devices.end()) {
      port = known->second.port;
    } else {
      // The lowest hub port no other device holds.
      port = 1;
      while (std::ranges::any_of(state_->devices, [&](const auto& entry) { return entry.second.port == port; })) ++port;
    }
  }
  auto node = std::make_shared<DeviceNode>();
  node->usb = std::make_shared<usb::UsbDevice>(function, std::move(sink), port);
  const usb::DeviceDescriptor descriptor = function->Descriptor();
  // Powered before a driver is bound, since AddDevice may start transfers at once.
  function->PoweredUp();
  {
    std::lock_guard lock(state_->mutex);
    // Creates the entry on a first arrival and reuses it on a return.
    Device& device = state_->devices[instance_id];
    device.function = std::move(function);
    device.port = port;
    device.vendor_id = descriptor.id_vendor;
    device.product_id = descriptor.id_product;
    device.state = DeviceState::kPresent;
    device.node = std::move(node);
  }
  BindDriver(instance_id);
}

void DeviceManager::BindDriver(std::uint32_t instance_id) {
  // Collects the interfaces instead of listing them, so none can be opened before the driver has
  // taken the device. It copies the ids because the Device may be read only under the table lock.
  class Registrar final : public InterfaceRegistrar {
   public:
    Registrar(const Device& device, std::uint32_t instance_id)
        : vendor_id_(device.vendor_id), product_id_(device.product_id), instance_id_(instance_id) {}
    std::string Register(const Guid& interface_class) override {
      std::string path = DeviceInterfacePath(vendor_id_, product_id_, instance_id_, interface_class);
      entries.push_back({interface_class, path, instance_id_});
      return path;
    }
    std::vector<InterfaceEntry> entries;

   private:
    const std::uint16_t vendor_id_;
    const std::uint16_t product_id_;
    const std::uint32_t instance_id_;
  };

  std::shared_ptr<DeviceDriver> driver;
  std::shared_ptr<DeviceNode> node;
  std::optional<Registrar> registrar;
  {
    std::lock_guard lock(state_->mutex);
    const Device& device = state_->devices.at(instance_id);
    const auto bound = state_->drivers.find(DriverKey(device.vendor_id, device.product_id));
    // The order matters: an away device fails the state test before its null node is followed. A
    // device that already has an object is left alone.
    if (bound == state_->drivers.end() || device.state != DeviceState::kPresent || device.node->object) return;
    driver = bound->second;
    node = device.node;
    registrar.emplace(device, instance_id);
  }
  std::unique_ptr<DeviceObject> object = driver->AddDevice(node->usb, *registrar);
  // The collected registrations go with `registrar`; the device stays present but unbound.
  if (!object) return;
  node->driver = std::move(driver);
  node->object = std::move(object);
  // Listed last, because Open goes straight from an entry to node->object.
  std::lock_guard lock(state_->mutex);
  for (InterfaceEntry& entry : registrar->entries) state_->interfaces.push_back(std::move(entry));
}

void DeviceManager::Remove(std::uint32_t instance_id, bool come_back, std::uint32_t absent_ms) {
  std::shared_ptr<DeviceNode> node;
  {
    std::lock_guard lock(state_->mutex);
    const auto device = state_->devices.find(instance_id);
    if (device == state_->devices.end()) return;
    // Leaves null in the table, which marks the device as gone from the wire. A further Remove
    // then only moves the return time or erases the entry.
    node = std::move(device->second.node);
    std::erase_if(state_->interfaces, [&](const InterfaceEntry& e) { return e.instance_id == instance_id; });
    if (come_back) {
      device->second.state = DeviceState::kAway;
      device->second.leaves_at_ms.reset();
      device->second.returns_at_ms = clock::MonotonicMs() + absent_ms;
    } else {
      state_->devices.erase(device);
    }
  }
  if (!node) return;  // it was away already
  // Off the bus before the object is told, so transfers tried from Removed meet a disconnected
  // device. The object dies with the last owner of the node: this call, or a handle still open.
  node->usb->Disconnect();
  if (node->object) node->object->Removed();
}

namespace {

struct SystemManagerSlot {
  std::mutex mutex;
  std::shared_ptr<DeviceManager> manager;
};

SystemManagerSlot& SystemManager() {
  // Made on first use, so it is ready whatever the order in which other statics are initialised.
  static SystemManagerSlot slot;
  return slot;
}

// True when the machine names a simulated sensor in a key only root could
// have written.
bool MachineNamesSimulatedSensor() {
  // The key's presence is enough; no value is read from it.
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, kSimulatedSensorKey, registry::Access::kRead);
  if (!key) return false;
  auto open_to_users = key->UsersMaySetValues();
  // A failed query counts as no, just like a key that ordinary users may write.
  return open_to_users.ok() && !*open_to_users;
}

// Once per process, while it has no device manager: the machine's simulated
// sensor, when it names one. The module stays loaded for the process's life
// (it holds the sensor). Recursive: the module installs the manager it
// plugs through this same file.
void PlugMachineSimulatedSensorOnce() {
  SystemManager();  // made first, so it outlives the module that holds a manager
  static std::recursive_mutex mutex;
  static bool tried = false;
  static std::unique_ptr<Module> module;
  std::lock_guard lock(mutex);
  if (tried) return;
  // Set before the attempt, so a nested call from the module returns at once and a failed load is
  // not tried again.
  tried = true;
  {
    // Held only for this check: the module installs its manager through SetSystemDeviceManager,
    // which takes the same non-recursive mutex.
    std::lock_guard slot(SystemManager().mutex);
    if (SystemManager().manager) return;
  }
  if (!MachineNamesSimulatedSensor()) return;
  auto loaded = Module::Load(kSimulatedSensorModule);
  if (!loaded) {
    std::fprintf(stderr, "the simulated sensor's module %s does not load (%u): %s\n", kSimulatedSensorModule,
                 loaded.error(), Module::LastLoadError().c_str());
    return;
  }
  auto plug = reinterpret_cast<int (*)()>((*loaded)->Resolve(kPlugSimulatedSensorExport));
  // Kept only when the export exists and returns nonzero; otherwise `loaded` lets the module go on
  // return.
  if (plug != nullptr && plug() != 0) module = std::move(*loaded);
}

}  // namespace

// The first call settles the matter: a manager installed before it keeps the simulated sensor out
// for good, even if that manager is later replaced by null.
std::shared_ptr<DeviceManager> SystemDeviceManager() {
  PlugMachineSimulatedSensorOnce();
  std::lock_guard lock(SystemManager().mutex);
  return SystemManager().manager;
}

std::shared_ptr<DeviceManager> SetSystemDeviceManager(std::shared_ptr<DeviceManager> manager) {
  std::lock_guard lock(SystemManager().mutex);
  // The old manager goes to the caller, so if this was its last owner, its destructor and the
  // driver calls in it run after the lock is released.
  return std::exchange(SystemManager().manager, std::move(manager));
}

}  // namespace torven::platform::devices
