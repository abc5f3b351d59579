#include "platform/driver_wdm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/platform/devices/fake_usb_function.h"

namespace torven::platform::wdm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using usb::testing::EchoFunction;

// The interface that a started device offers; the tests build their device path from it.
constexpr Guid kClass{0x53D29EF7, 0x377C, 0x4D14, {0x86, 0x4B, 0xEB, 0x3A, 0x85, 0x76, 0x93, 0x59}};
// Used only by kLateInterface, so that the late registration is for a class the device does not
// have yet.
constexpr Guid kOtherClass{0x9B9E25DF, 0x9587, 0x4E21, {0xA8, 0x45, 0xB4, 0x2C, 0x54, 0xF1, 0x05, 0x52}};
constexpr std::uint16_t kVendor = 0x4E56;
constexpr std::uint16_t kProduct = 0x4B37;
constexpr std::uint32_t kSerial = 0x4B370001;

// Control codes of the fake function driver.
constexpr std::uint32_t kEcho = 1;             // output = input, at once
constexpr std::uint32_t kPassDown = 2;         // down to the bus (which has no such dispatch)
constexpr std::uint32_t kHoldCompletion = 3;   // down to the bus; its completion routine keeps the IRP
constexpr std::uint32_t kQueue = 4;            // to the device queue; StartIo keeps it
constexpr std::uint32_t kQueueAndFinish = 5;   // to the device queue; StartIo completes it at once
constexpr std::uint32_t kLateInterface = 6;    // registers a new interface class now

// What the fake driver does and what it saw.
struct FakeDriver {
  // The statuses in this group choose what the fake returns, and each is read when its routine
  // runs, so a test can change it between two steps.
  NtStatus entry = kStatusSuccess;
  bool set_add_device = true;
  NtStatus add = kStatusSuccess;
  NtStatus start = kStatusSuccess;
  NtStatus query_remove = kStatusSuccess;
  std::string registry_path;
  bool unloaded = false;

  std::mutex mutex;
  std::vector<std::string> log;
  // These three are replaced at each add, so after a replug they point to the new stack. Requests
  // sent to lower pass by both the function device and the filter.
  DeviceObject* function = nullptr;  // the last device's objects
  DeviceObject* lower = nullptr;
  DeviceObject* physical = nullptr;
  std::string link;
  // Shares ownership, so the IRP outlives the routine that kept it. Tests take it out with
  // std::exchange, which leaves null behind and prevents a second completion.
  std::shared_ptr<Irp> kept;  // an IRP a routine kept
  // StartIo calls now on the stack; deepest_start_io keeps the peak, which stays at 1 if packets
  // do not nest.
  int start_io_depth = 0;
  int deepest_start_io = 0;

  void Log(std::string line) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(log, {});
  }
};

// Valid from the fixture's constructor until its manager is gone; the dispatch routines use it
// without a check.
FakeDriver* g_driver = nullptr;

// A filter above the function device logs the completions of the first
// three codes on their way up.
struct FakeExtension {
  // True for the filter device, which forwards what it gets and leaves logging of PnP, power and
  // create requests to the function device.
  bool filter = false;
  // The device directly below in the stack, where a request is passed on.
  DeviceObject* lower = nullptr;
};

const char* PnpName(PnpMinor minor) {
  switch (minor) {
    case PnpMinor::kStartDevice: return "start";
    case PnpMinor::kQueryRemoveDevice: return "query-remove";
    case PnpMinor::kRemoveDevice: return "remove";
    case PnpMinor::kCancelRemoveDevice: return "cancel-remove";
    case PnpMinor::kStopDevice: return "stop";
    case PnpMinor::kQueryStopDevice: return "query-stop";
    case PnpMinor::kCancelStopDevice: return "cancel-stop";
    case PnpMinor::kQueryCapabilities: return "query-capabilities";
    case PnpMinor::kSurpriseRemoval: return "surprise-removal";
  }
  return "?";
}

// The status is set first because completion routines and the waiting sender read it. The return
// value comes from the parameter, so the IRP is not touched once it has been completed.
NtStatus Complete(Irp& irp, NtStatus status, std::size_t information = 0) {
  irp.SetStatus(status, information);
  IoCompleteRequest(irp);
  return status;
}

// Sends an IRP down and takes it back, so that the caller can act after the lower device is done.
// The caller then owns the IRP again and must complete it.
NtStatus ForwardAndWait(DeviceObject& lower, Irp& irp) {
  auto made = Event::Create(EventReset::kManual, false);
  std::shared_ptr<Event> done = std::move(*made);
  // The routine holds its own reference to the event, so the event lives as long as the routine
  // may need it.
  IoSetCompletionRoutine(irp, [done](DeviceObject&, Irp&) {
    done->Set();
    // Stops the completion here. Without this the IRP would go on to the sender before the
    // function driver had done its part.
    return kStatusMoreProcessingRequired;
  });
  // The result can be ignored: whether the lower device finishes at once or later, the event is
  // set and the IRP holds the final status.
  static_cast<void>(IoCallDriver(lower, irp));
  static_cast<void>(done->Wait(kInfinite));
  return irp.Status();
}

// Logs and answers PnP requests for the function device. Start is handled on the way up, removal
// on the way down, and a refused query-remove does not go down at all; the rest is marked
// successful and forwarded.
NtStatus Pnp(DeviceObject& device, Irp& irp) {
  FakeExtension& ext = *device.Extension<FakeExtension>();
  if (ext.filter) return IoCallDriver(*ext.lower, irp);
  g_driver->Log(std::string("pnp:") + PnpName(irp.Pnp()));
  switch (irp.Pnp()) {
    case PnpMinor::kStartDevice: {
      // The bus has to start the device first, since the driver cannot use it before that.
      const NtStatus lower = ForwardAndWait(*ext.lower, irp);
      // An interface appears only when both the bus and the fake succeed, so a failed start leaves
      // nothing to list.
      if (NtSuccess(lower) && NtSuccess(g_driver->start)) {
        static_cast<void>(IoRegisterDeviceInterface(*g_driver->physical, kClass, &g_driver->link));
        static_cast<void>(IoSetDeviceInterfaceState(g_driver->link, true));
      }
      // A failure from below wins over the status the test chose.
      return Complete(irp, NtSuccess(lower) ? g_driver->start : lower);
    }
    case PnpMinor::kQueryRemoveDevice:
      // A veto ends the request here, and the lower device does not hear of it.
      if (!NtSuccess(g_driver->query_remove)) return Complete(irp, g_driver->query_remove);
      break;
    case PnpMinor::kRemoveDevice: {
      irp.SetStatus(kStatusSuccess);
      // Passed down before detaching, while the link to the lower device is still there. The
      // status is saved because the extension goes with the device, so neither may be used after
      // IoDeleteDevice.
      const NtStatus status = IoCallDriver(*ext.lower, irp);
      IoDetachDevice(*ext.lower);
      IoDeleteDevice(device);
      return status;
    }
    default:
      break;
  }
  irp.SetStatus(kStatusSuccess);
  return IoCallDriver(*ext.lower, irp);
}

// Logs one line per power request although two devices see it, because the filter only forwards.
NtStatus Power(DeviceObject& device, Irp& irp) {
  FakeExtension& ext = *device.Extension<FakeExtension>();
  if (!ext.filter) {
    const PowerParameters& p = irp.PowerParams();
    // The enum values lie one above the numbers in the names, so the value 4 is logged as S3 and
    // the value 1 as S0 or D0.
    g_driver->Log(p.type == PowerType::kSystem ? "power:S" + std::to_string(static_cast<int>(p.system_state) - 1)
                                               : "power:D" + std::to_string(static_cast<int>(p.device_state) - 1));
  }
  return IoCallDriver(*ext.lower, irp);
}

NtStatus CreateOrClose(DeviceObject& device, Irp& irp) {
  if (device.Extension<FakeExtension>()->filter) return IoCallDriver(*device.Extension<FakeExtension>()->lower, irp);
  // Opening the bare device path gives an empty file name, which is logged as "create:".
  g_driver->Log(irp.Major() == MajorFunction::kCreate ? "create:" + irp.FileName() : "close");
  return Complete(irp, kStatusSuccess);
}

// Cancels an IRP that still waits in the device queue. It is entered with the cancel spin lock
// held and has to release it.
void QueuedCancel(DeviceObject& device, Irp& irp) {
  // Taken off the queue while the lock is held, so that StartIo cannot be handed an IRP that is
  // about to end.
  static_cast<void>(KeRemoveEntryDeviceQueue(device, irp));
  IoReleaseCancelSpinLock();
  g_driver->Log("cancelled-in-queue");
  Complete(irp, kStatusCancelled);
}

// The code of the request picks how it ends: at once, through the bus, through the device queue,
// or as invalid. The filter sees the same request first and adds its completion routine before
// passing it on.
NtStatus DeviceControl(DeviceObject& device, Irp& irp) {
  FakeExtension& ext = *device.Extension<FakeExtension>();
  if (ext.filter) {
    // Covers codes 1 to 3. The queue codes are left out, so their tests see only what StartIo and
    // the cancel routine log.
    if (irp.IoControlCode() <= kHoldCompletion) {
      IoSetCompletionRoutine(irp, [](DeviceObject&, Irp&) {
        g_driver->Log("filter-done");
        // Success lets the completion carry on to the next routine above.
        return kStatusSuccess;
      });
    }
    return IoCallDriver(*ext.lower, irp);
  }
  switch (irp.IoControlCode()) {
    case kEcho: {
      const auto input = irp.InputBuffer();
      // Limits the copy to the smaller buffer: input {7, 8} with 8 bytes of room copies 2, and 2
      // is reported as the information.
      const std::size_t count = std::min(input.size(), irp.OutputBufferLength());
      std::copy_n(input.begin(), count, irp.OutputBuffer().begin());
      return Complete(irp, kStatusSuccess, count);
    }
    case kPassDown:
    case kHoldCompletion: {
      // Read before the IRP goes down, and captured by value, so the routine does not depend on
      // this frame.
      const bool hold = irp.IoControlCode() == kHoldCompletion;
      IoSetCompletionRoutine(irp, [hold](DeviceObject&, Irp& done) {
        g_driver->Log("function-done");
        if (!hold) return kStatusSuccess;
        // The routine's reference is valid only for the call, so a shared one is stored for the
        // test to complete later.
        g_driver->kept = done.Shared();
        return kStatusMoreProcessingRequired;
      });
      // The bus rejects this request, yet the rejection is a completion like any other and runs
      // the routines on its way up.
      return IoCallDriver(*ext.lower, irp);
    }
    case kQueue:
    case kQueueAndFinish:
      // Marked first, because IoStartPacket may run StartIo and complete the IRP before it
      // returns. For the same reason the IRP is not used after that call and pending is returned
      // either way.
      irp.MarkPending();
      IoStartPacket(device, irp, QueuedCancel);
      return kStatusPending;
    case kLateInterface: {
      std::string link;
      // The device has started by now, so the refusal comes back as the status of this request.
      return Complete(irp, IoRegisterDeviceInterface(*g_driver->physical, kOtherClass, &link));
    }
    default:
      return Complete(irp, kStatusInvalidDeviceRequest);
  }
}

// Gets one packet at a time from the device queue. kQueueAndFinish ends its packet and asks for
// the next; kQueue keeps it, and the queue stays busy until the test does both steps.
void StartIo(DeviceObject& device, Irp& irp) {
  const int depth = ++g_driver->start_io_depth;
  g_driver->deepest_start_io = std::max(g_driver->deepest_start_io, depth);
  // The first input byte labels the packet in the log; a packet without input is logged as 0.
  g_driver->Log("start-io:" + std::to_string(irp.InputBuffer().empty() ? 0 : irp.InputBuffer()[0]));
  if (irp.IoControlCode() == kQueueAndFinish) {
    Complete(irp, kStatusSuccess);
    // Called with the depth still raised, so a direct nested call of StartIo would be counted as
    // depth 2.
    IoStartNextPacket(device);
  } else {
    g_driver->kept = irp.Shared();
  }
  --g_driver->start_io_depth;
}

// Creates two devices from one driver object and stacks them on the physical device. The add is
// logged before the chosen failure, so a failed add shows up too.
NtStatus AddDevice(DriverObject& driver, DeviceObject& physical) {
  g_driver->Log("add");
  if (!NtSuccess(g_driver->add)) return g_driver->add;
  DeviceObject* function = nullptr;
  DeviceObject* filter = nullptr;
  if (NtStatus status = IoCreateDevice<FakeExtension>(driver, DeviceType::kUnknown, &function); !NtSuccess(status)) {
    return status;
  }
  if (NtStatus status = IoCreateDevice<FakeExtension>(driver, DeviceType::kUnknown, &filter); !NtSuccess(status)) {
    return status;
  }
  // Attaching puts a device on top of the stack and returns the one that was on top. Done in this
  // order, the stack is physical, function, filter, and the filter's lower device is the function
  // device.
  function->Extension<FakeExtension>()->lower = IoAttachDeviceToDeviceStack(*function, physical);
  filter->Extension<FakeExtension>()->filter = true;
  filter->Extension<FakeExtension>()->lower = IoAttachDeviceToDeviceStack(*filter, physical);
  g_driver->function = function;
  g_driver->lower = function->Extension<FakeExtension>()->lower;
  g_driver->physical = &physical;
  return kStatusSuccess;
}

NtStatus Entry(DriverObject* driver, const std::string* registry_path) {
  // Saved before the early return, so a test can check the path even when the entry fails.
  g_driver->registry_path = *registry_path;
  if (!NtSuccess(g_driver->entry)) return g_driver->entry;
  driver->major_function[static_cast<std::size_t>(MajorFunction::kPnp)] = Pnp;
  driver->major_function[static_cast<std::size_t>(MajorFunction::kPower)] = Power;
  driver->major_function[static_cast<std::size_t>(MajorFunction::kCreate)] = CreateOrClose;
  driver->major_function[static_cast<std::size_t>(MajorFunction::kClose)] = CreateOrClose;
  driver->major_function[static_cast<std::size_t>(MajorFunction::kDeviceControl)] = DeviceControl;
  // Leaving add_device empty makes an entry that succeeds but cannot take devices, which the
  // binding refuses.
  if (g_driver->set_add_device) driver->add_device = AddDevice;
  driver->start_io = StartIo;
  driver->unload = [](DriverObject&) { g_driver->unloaded = true; };
  return kStatusSuccess;
}

class WdmStandInTest : public ::testing::Test {
 protected:
  WdmStandInTest() { g_driver = &driver_; }
  ~WdmStandInTest() override {
    // Teardown sends removal IRPs and unloads the driver, and both write through g_driver, so the
    // pointer is cleared afterwards.
    manager_.reset();
    g_driver = nullptr;
    // This and the next line undo settings that are not part of the fixture, so a test that
    // changed them does not affect the one after it.
    SetBusCapabilitiesForTesting(std::nullopt);
    FailPoolAllocationsForTesting(0);
  }

  // Binds before plugging, so the driver's AddDevice and start run within Plug and are in the log
  // when this returns.
  void BindAndPlug() {
    ASSERT_TRUE(BindWdmDriver(*manager_, kVendor, kProduct, Entry, "Fake").ok());
    ASSERT_TRUE(manager_->Plug(function_).ok());
  }
  std::string Path() const { return devices::DeviceInterfacePath(kVendor, kProduct, kSerial, kClass); }
  std::unique_ptr<devices::DeviceHandle> Open() {
    auto handle = manager_->Open(Path());
    EXPECT_TRUE(handle.ok());
    return handle.ok() ? std::move(*handle) : nullptr;
  }
  // Gives the driver 8 bytes of room and drops what comes back; callers look at the status and the
  // byte count.
  static devices::IoResult Send(devices::DeviceHandle& handle, std::uint32_t code, Bytes input = {}) {
    std::vector<std::uint8_t> output(8);
    return handle.IoControl(code, input, output);
  }

  FakeClock clock_;
  FakeDriver driver_;
  // The same function object can be plugged in again after an unplug, with the same serial.
  std::shared_ptr<EchoFunction> function_ = std::make_shared<EchoFunction>(kSerial);
  std::unique_ptr<devices::DeviceManager> manager_ = std::make_unique<devices::DeviceManager>();
};

TEST_F(WdmStandInTest, DriverEntryGetsItsServiceKeyAndItsFailuresRefuseTheBinding) {
  driver_.entry = kStatusInsufficientResources;
  EXPECT_EQ(BindWdmDriver(*manager_, kVendor, kProduct, Entry, "Fake").error(), 1450u);
  // The service name passed to the binding becomes the last part of the key.
  EXPECT_EQ(driver_.registry_path, "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Fake");
  driver_.entry = kStatusSuccess;
  driver_.set_add_device = false;
  EXPECT_EQ(BindWdmDriver(*manager_, kVendor, kProduct, Entry, "Fake").error(), 31u);
  EXPECT_EQ(LoadWdmDriver(*manager_, TORVEN_PLATFORM_LIBRARY, kVendor, kProduct).error(), kErrorProcNotFound);
}

TEST_F(WdmStandInTest, ArrivalAddsStartsAndQueriesTheDeviceAndTheDriverUnloadsLast) {
  BindAndPlug();
  // Capabilities are asked for after the start; the failed start in the next test shows no such
  // query.
  EXPECT_EQ(driver_.Take(), (std::vector<std::string>{"add", "pnp:start", "pnp:query-capabilities"}));
  EXPECT_EQ(manager_->ListInterfaces(kClass), std::vector<std::string>{Path()});
  EXPECT_EQ(driver_.link, Path());
  EXPECT_TRUE(driver_.function->flags & kDoDeviceInitializing);  // the fake never clears it
  auto handle = Open();
  EXPECT_EQ(Send(*handle, kLateInterface).status, kStatusInvalidDeviceState);
  // Closed before the manager goes, so that "close" comes ahead of the removal in the log.
  handle.reset();
  manager_.reset();
  EXPECT_EQ(driver_.Take(), (std::vector<std::string>{"create:", "close", "pnp:surprise-removal", "pnp:remove"}));
  EXPECT_TRUE(driver_.unloaded);
}

// Plugging succeeds even when the driver refuses the device; the device is just left without a
// driver.
TEST_F(WdmStandInTest, AFailedAddOrStartLeavesTheDeviceWithoutItsDriver) {
  ASSERT_TRUE(BindWdmDriver(*manager_, kVendor, kProduct, Entry, "Fake").ok());
  driver_.add = kStatusNoSuchDevice;
  ASSERT_TRUE(manager_->Plug(function_).ok());
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"add"});
  driver_.add = kStatusSuccess;
  driver_.start = kStatusUnsuccessful;
  // The serial is still in use, so the device goes before it is plugged in again. No removal is
  // logged, as the failed add left no driver to tell.
  ASSERT_TRUE(manager_->Unplug(kSerial).ok());
  ASSERT_TRUE(manager_->Plug(function_).ok());
  EXPECT_EQ(driver_.Take(), (std::vector<std::string>{"add", "pnp:start", "pnp:remove"}));
  EXPECT_TRUE(manager_->ListInterfaces(kClass).empty());
}

// The rows share one device and build on each other: wake follows sleep, and enable follows
// disable, so their order matters.
TEST_F(WdmStandInTest, TheManagersChangesArriveAsPnpAndPowerIrps) {
  BindAndPlug();
  driver_.Take();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> irps;
  };
  const Case cases[] = {
      {"rebalance", [&] { EXPECT_TRUE(manager_->Rebalance(kSerial).ok()); },
       {"pnp:query-stop", "pnp:stop", "pnp:start"}},
      {"sleep", [&] { manager_->SleepMachine(); }, {"power:S3"}},
      {"wake", [&] { manager_->WakeMachine(); }, {"power:S0"}},
      {"vetoed disable",
       [&] {
         // Refuses for this one attempt only, so that the next row can disable the device. The
         // refusal is followed by a cancel-remove.
         driver_.query_remove = kStatusUnsuccessful;
         EXPECT_FALSE(manager_->Disable(kSerial).ok());
         driver_.query_remove = kStatusSuccess;
       },
       {"pnp:query-remove", "pnp:cancel-remove"}},
      {"disable", [&] { EXPECT_TRUE(manager_->Disable(kSerial).ok()); }, {"pnp:query-remove", "pnp:remove"}},
      {"enable", [&] { EXPECT_TRUE(manager_->Enable(kSerial).ok()); }, {"add", "pnp:start", "pnp:query-capabilities"}},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(driver_.Take(), c.irps) << c.what;
  }
  EXPECT_EQ(BusDevicePowerState(kSerial), DevicePowerState::kD0);
}

TEST_F(WdmStandInTest, CompletionRoutinesRunNewestFirstAndOneMayKeepTheIrp) {
  BindAndPlug();
  auto handle = Open();
  driver_.Take();
  EXPECT_EQ(Send(*handle, kEcho, {7, 8}).information, 2u);
  // The function device completes this one itself, so only the filter above it has a routine to
  // run.
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"filter-done"});
  EXPECT_EQ(Send(*handle, kPassDown).status, kStatusInvalidDeviceRequest);
  // The function device added its routine last and is told first; the filter follows.
  EXPECT_EQ(driver_.Take(), (std::vector<std::string>{"function-done", "filter-done"}));

  devices::Overlapped overlapped;
  // Needs the overlapped form, because the kept IRP would leave a synchronous call waiting.
  ASSERT_EQ(handle->IoControl(kHoldCompletion, {}, {}, overlapped).status, kStatusPending);
  // The missing "filter-done" shows that the completion stopped at the function device.
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"function-done"});
  ASSERT_NE(driver_.kept, nullptr);
  // Replaces the bus's rejection, so the caller sees the status that the second completion
  // carries.
  driver_.kept->SetStatus(kStatusSuccess, 0);
  // Completing it again resumes above the routine that stopped it, so the function device's
  // routine does not run twice.
  IoCompleteRequest(*std::exchange(driver_.kept, nullptr));
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"filter-done"});
  EXPECT_EQ(handle->OverlappedResult(overlapped, false).status, kStatusSuccess);
}

TEST_F(WdmStandInTest, TheDeviceQueueRunsOneIrpAtATimeAndCancelsThoseThatWait) {
  BindAndPlug();
  auto handle = Open();
  driver_.Take();
  std::array<devices::Overlapped, 3> overlapped;
  for (std::uint8_t i = 0; i < 3; ++i) {
    // Packet 0 goes straight to StartIo, which keeps it; packets 1 and 2 wait in the queue.
    ASSERT_EQ(handle->IoControl(kQueue, Bytes{i}, {}, overlapped[i]).status, kStatusPending);
  }
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"start-io:0"});
  EXPECT_TRUE(handle->CancelIo(&overlapped[1]));
  EXPECT_EQ(handle->OverlappedResult(overlapped[1], false).status, kStatusCancelled);
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"cancelled-in-queue"});
  // The one StartIo works on is not cancelable: it ends when its work does.
  EXPECT_FALSE(handle->CancelIo(&overlapped[1]));
  Complete(*std::exchange(driver_.kept, nullptr), kStatusSuccess);
  // The driver has to ask for the next packet itself. Packet 1 was cancelled, so packet 2 follows
  // packet 0.
  IoStartNextPacket(*driver_.function);
  EXPECT_EQ(driver_.Take(), std::vector<std::string>{"start-io:2"});
  Complete(*std::exchange(driver_.kept, nullptr), kStatusSuccess);
  IoStartNextPacket(*driver_.function);
  EXPECT_EQ(handle->OverlappedResult(overlapped[2], false).status, kStatusSuccess);
}

TEST_F(WdmStandInTest, StartIoThatStartsTheNextPacketDoesNotNest) {
  BindAndPlug();
  auto handle = Open();
  devices::Overlapped first;
  // Occupies the device, so that the four quick requests pile up in the queue instead of running
  // one by one as they arrive.
  ASSERT_EQ(handle->IoControl(kQueue, Bytes{0}, {}, first).status, kStatusPending);
  std::array<devices::Overlapped, 4> quick;
  for (std::uint8_t i = 0; i < quick.size(); ++i) {
    ASSERT_EQ(handle->IoControl(kQueueAndFinish, Bytes{static_cast<std::uint8_t>(i + 1)}, {}, quick[i]).status,
              kStatusPending);
  }
  driver_.Take();
  Complete(*std::exchange(driver_.kept, nullptr), kStatusSuccess);
  // This single call sets off all four packets, as each quick one asks for the next from within
  // StartIo.
  IoStartNextPacket(*driver_.function);
  EXPECT_EQ(driver_.Take(), (std::vector<std::string>{"start-io:1", "start-io:2", "start-io:3", "start-io:4"}));
  EXPECT_EQ(driver_.deepest_start_io, 1);
  for (auto& o : quick) EXPECT_EQ(handle->OverlappedResult(o, false).status, kStatusSuccess);
}

// Internal USB requests from the function device to the bus.
class WdmBusTest : public WdmStandInTest {
 protected:
  // Prepares what the bus tests need: a started device, its configuration descriptor and the pipe
  // handles of the selected configuration.
  WdmBusTest() {
    BindAndPlug();
    Urb descriptor;
    descriptor.function = Urb::Function::kGetConfigurationDescriptor;
    descriptor.buffer = configuration_;
    EXPECT_EQ(Submit(descriptor), kStatusSuccess);
    // Shrinks the oversized buffer to the bytes received, so the selection is given the descriptor
    // alone.
    configuration_.resize(descriptor.transferred);
    Urb select;
    select.function = Urb::Function::kSelectConfiguration;
    select.configuration = configuration_;
    // Becomes the limit for one transfer on the selected pipes; the tests rely on 64.
    select.maximum_transfer_size = 64;
    EXPECT_EQ(Submit(select), kStatusSuccess);
    pipes_ = select.interfaces.at(0).pipes;
  }

  // Waits for the IRP, so the caller's Urb may be a local and holds its results on return. Without
  // a timeout it waits for as long as the request takes.
  NtStatus Submit(Urb& urb, std::uint32_t timeout_ms = kInfinite) {
    std::shared_ptr<Irp> irp = Irp::BuildUsbRequest(urb);
    return CallDriverAndWait(*driver_.lower, *irp, timeout_ms);
  }
  // Only fills in a request. The spans refer to the caller's storage, which must last until the
  // transfer has ended.
  Urb Transfer(bool in, std::span<std::uint8_t> buffer, std::span<const std::uint8_t> out = {}) {
    Urb urb;
    urb.function = Urb::Function::kBulkTransfer;
    // Pipe 0 is the one that sends to the device and pipe 1 the one that reads from it.
    urb.pipe = pipes_.at(in ? 1 : 0).handle;
    urb.transfer_in = in;
    urb.buffer = buffer;
    urb.out = out;
    urb.short_transfer_ok = true;
    return urb;
  }

  Bytes configuration_ = Bytes(521);
  std::vector<UsbPipeInformation> pipes_;
};

TEST_F(WdmBusTest, DescriptorsAndTheSelectedPipes) {
  std::array<std::uint8_t, 18> device{};
  Urb urb;
  urb.function = Urb::Function::kGetDeviceDescriptor;
  urb.buffer = device;
  ASSERT_EQ(Submit(urb), kStatusSuccess);
  EXPECT_EQ(urb.transferred, 18u);
  // USB descriptors are little-endian: 0x56 at offset 8 and 0x4E at offset 9 make 0x4E56.
  EXPECT_EQ(device[8] | device[9] << 8, kVendor);
  // By the USB standard these take 9, 9 and twice 7 bytes, which adds up to 32.
  EXPECT_EQ(configuration_.size(), 32u);  // configuration, interface and two endpoints
  ASSERT_EQ(pipes_.size(), 2u);
  EXPECT_EQ(pipes_[0].endpoint_address, 0x01);
  // The top bit of an endpoint address marks the IN direction, so 0x82 is IN endpoint 2.
  EXPECT_EQ(pipes_[1].endpoint_address, 0x82);
  for (const UsbPipeInformation& pipe : pipes_) {
    EXPECT_EQ(pipe.type, UsbPipeType::kBulk);
    EXPECT_EQ(pipe.maximum_transfer_size, 64u);
    EXPECT_NE(pipe.handle, 0u);
  }
}

TEST_F(WdmBusTest, BulkTransfersAndWhatTheBusRefuses) {
  const Bytes sent{1, 2, 3};
  Urb write = Transfer(false, {}, sent);
  ASSERT_EQ(Submit(write), kStatusSuccess);
  EXPECT_EQ(write.transferred, 3u);
  Bytes back(8);
  // The function echoes what was written, so 3 bytes arrive in a buffer of 8.
  Urb read = Transfer(true, back);
  ASSERT_EQ(Submit(read), kStatusSuccess);
  EXPECT_EQ(read.transferred, 3u);  // a short transfer, allowed

  struct Case {
    const char* what;
    Urb urb;
    NtStatus status;
  };
  // One byte above the limit of 64. It is declared before the cases because one of them refers to
  // its storage.
  Bytes big(65);
  Case cases[] = {
      {"the wrong direction for the pipe", Transfer(false, {}, sent), kStatusInvalidParameter},
      {"more than the maximum transfer size", Transfer(false, {}, big), kStatusInvalidParameter},
      {"a pipe handle the bus never gave", Transfer(false, {}, sent), kStatusInvalidParameter},
  };
  // Starts from a valid write and spoils one field, so the refusal can only come from that; the
  // pipe handle below is treated the same way.
  cases[0].urb.transfer_in = true;
  cases[2].urb.pipe = 0x7777;
  for (Case& c : cases) EXPECT_EQ(Submit(c.urb), c.status) << c.what;

  // Puts a new echo in place, as the earlier one was read. The same 3 bytes for 8 are now an
  // error, because the strict read does not allow a short transfer.
  ASSERT_EQ(Submit(write), kStatusSuccess);
  Urb strict = Transfer(true, back);
  strict.short_transfer_ok = false;
  EXPECT_EQ(Submit(strict), kStatusUnsuccessful);
}

TEST_F(WdmBusTest, AnUnansweredTransferWaitsItsTimeOutAndEndsCancelled) {
  std::array<std::uint8_t, 4> buffer{};
  Urb read = Transfer(true, buffer);
  const std::uint64_t before = clock::MonotonicMs();
  // Nothing was written, so there is no echo to read. The request is cancelled after exactly 3000
  // ms of fake time.
  EXPECT_EQ(Submit(read, 3000), kStatusCancelled);
  EXPECT_EQ(clock::MonotonicMs() - before, 3000u);
}

TEST_F(WdmBusTest, HeldTransfersEndWhenThePipeIsAbortedOrTheDeviceGoes) {
  std::array<std::uint8_t, 4> buffer{};
  // The Urbs and the IRPs stay in this scope while the bus holds them, since the transfers end
  // only further down.
  Urb first = Transfer(true, buffer);
  Urb second = Transfer(true, buffer);
  std::shared_ptr<Irp> held = Irp::BuildUsbRequest(first);
  std::shared_ptr<Irp> later = Irp::BuildUsbRequest(second);
  // Sent without waiting, so the test can act while the bus holds the transfer.
  EXPECT_EQ(IoCallDriver(*driver_.lower, *held), kStatusPending);
  EXPECT_TRUE(held->PendingReturned());
  Urb abort;
  abort.function = Urb::Function::kAbortPipe;
  abort.pipe = pipes_[1].handle;
  ASSERT_EQ(Submit(abort), kStatusSuccess);
  // The held IRP has already ended when the abort returns, so no wait is needed here.
  EXPECT_TRUE(held->IsFinished());
  EXPECT_EQ(held->Status(), kStatusCancelled);

  EXPECT_EQ(IoCallDriver(*driver_.lower, *later), kStatusPending);
  ASSERT_TRUE(manager_->Unplug(kSerial).ok());
  // A removed device gives its own status, which tells this end apart from an aborted pipe.
  EXPECT_EQ(later->Status(), kStatusDeviceNotConnected);
}

// The new handles must be usable by the time the selection is reported as finished, because a
// listener may send its next request from inside that report.
TEST_F(WdmBusTest, WhoHearsASelectionCompleteMayUseItsPipesAtOnce) {
  Urb select;
  select.function = Urb::Function::kSelectConfiguration;
  select.configuration = configuration_;
  select.maximum_transfer_size = 64;
  Urb reset;
  reset.function = Urb::Function::kResetPipe;
  // Starts as pending, so the last check also fails if the callback did not run.
  NtStatus reset_status = kStatusPending;
  std::shared_ptr<Irp> irp = Irp::BuildUsbRequest(select);
  irp->SetFinished([&](Irp&) {
    reset.pipe = select.interfaces.at(0).pipes.at(0).handle;
    // Waits for another request within the first one's callback, so the bus has to accept nested
    // requests at this point.
    reset_status = Submit(reset);
  });
  EXPECT_EQ(IoCallDriver(*driver_.lower, *irp), kStatusSuccess);
  EXPECT_EQ(reset_status, kStatusSuccess);
}

TEST_F(WdmBusTest, DeselectingRetiresThePipeHandles) {
  Urb deselect;
  // A selection without a configuration deselects the current one. The fixture's pipes_ still
  // holds the old handles, which is what the write below tries.
  deselect.function = Urb::Function::kSelectConfiguration;
  ASSERT_EQ(Submit(deselect), kStatusSuccess);
  const Bytes sent{1};
  Urb write = Transfer(false, {}, sent);
  EXPECT_EQ(Submit(write), kStatusInvalidParameter);
}

TEST_F(WdmBusTest, WaitWakeIsHeldUntilTheDeviceWakesOrGoes) {
  std::vector<NtStatus> heard;
  ASSERT_EQ(RequestWaitWake(kSerial, [&](NtStatus status) { heard.push_back(status); }), kStatusPending);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(SignalWake(kSerial));
  // The first signal used up the request, so a second one finds nobody waiting.
  EXPECT_FALSE(SignalWake(kSerial));
  ASSERT_EQ(RequestWaitWake(kSerial, [&](NtStatus status) { heard.push_back(status); }), kStatusPending);
  // Ends the second wait with another status, so the list shows which event ended which request.
  ASSERT_TRUE(manager_->Unplug(kSerial).ok());
  EXPECT_EQ(heard, (std::vector<NtStatus>{kStatusSuccess, kStatusNoSuchDevice}));
}

TEST_F(WdmBusTest, DevicePowerRequestsReachTheBusAndItsCapabilitiesCanBeReplaced) {
  // Asked of the physical device, yet the request passes through the whole stack: the function
  // driver logs it and the bus changes state.
  ASSERT_EQ(PoRequestPowerIrp(*driver_.physical, PowerMinor::kSetPower, DevicePowerState::kD2, nullptr),
            kStatusPending);
  EXPECT_EQ(BusDevicePowerState(kSerial), DevicePowerState::kD2);
  // Only the last entry is compared, since the log still holds the lines of the arrival.
  EXPECT_EQ(driver_.Take().back(), "power:D2");

  DeviceCapabilities capabilities = DefaultBusCapabilities();
  capabilities.device_wake = DevicePowerState::kD1;
  SetBusCapabilitiesForTesting(capabilities);
  // Plugging again builds a new stack, and AddDevice updates driver_.lower, to which the query
  // below is sent.
  ASSERT_TRUE(manager_->Unplug(kSerial).ok());
  ASSERT_TRUE(manager_->Plug(function_).ok());
  DeviceCapabilities reported;
  std::shared_ptr<Irp> query = Irp::Allocate(MajorFunction::kPnp);
  query->SetPnp(PnpMinor::kQueryCapabilities);
  query->SetCapabilities(&reported);
  ASSERT_EQ(CallDriverAndWait(*driver_.lower, *query, kInfinite), kStatusSuccess);
  // The changed field comes back as set, while the state map checked next keeps its default.
  EXPECT_EQ(reported.device_wake, DevicePowerState::kD1);
  // Index 4 is the system state that Power logs as S3.
  EXPECT_EQ(reported.device_state[4], DevicePowerState::kD2);
}

TEST(WdmPoolTest, AllocationsFailWhenATestSaysSoAndBlocksStartZeroed) {
  // Makes the next two allocations fail. IRPs and pool buffers draw on the same count, so one of
  // each fails and the third attempt succeeds.
  FailPoolAllocationsForTesting(2);
  EXPECT_EQ(Irp::Allocate(MajorFunction::kPnp), nullptr);
  EXPECT_FALSE(PoolBuffer::Allocate(16, 0x206D6457));
  PoolBuffer buffer = PoolBuffer::Allocate(16, 0x206D6457);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer.Tag(), 0x206D6457u);
  EXPECT_TRUE(std::ranges::all_of(buffer.Bytes(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_NE(Irp::Allocate(MajorFunction::kPnp), nullptr);
  // The second argument lets that many allocations through first: one succeeds, one fails, and the
  // next succeeds again.
  FailPoolAllocationsForTesting(1, 1);
  EXPECT_NE(Irp::Allocate(MajorFunction::kPnp), nullptr);
  EXPECT_EQ(Irp::Allocate(MajorFunction::kPnp), nullptr);
  EXPECT_NE(Irp::Allocate(MajorFunction::kPnp), nullptr);
}

}  // namespace
}  // namespace torven::platform::wdm
