/*
 * Drives the framework driver layer through a fake driver, from binding to unload, without real
 * hardware. A test binds FakeDriverEntry and plugs an echo function; the manager then calls back
 * into DeviceAdd and the power callbacks, which log what happened into the state behind g_state,
 * and I/O sent through an opened handle ends up in Handle. Tests steer the fake by setting
 * statuses in that state before the step that reads them, then compare the log. The state must
 * outlive the manager, whose teardown still calls the driver. A last test covers tracing without
 * any device.
 */
#include "platform/driver_framework.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/driver_trace.h"
#include "platform/driver_usb_target.h"
#include "tests/platform/devices/fake_usb_function.h"

namespace torven::platform::wdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using usb::testing::EchoFunction;

// DeviceAdd registers this interface class and the tests list and open devices by it. The trace
// test also uses it as a provider id and expects its text form.
constexpr Guid kClass{0x9B9E25DF, 0x9587, 0x4E21, {0xA8, 0x45, 0xB4, 0x2C, 0x54, 0xF1, 0x05, 0x52}};
constexpr std::uint16_t kVendor = 0x4E56;
constexpr std::uint16_t kProduct = 0x4B37;

// Control codes of the fake driver's queue.
constexpr std::uint32_t kEcho = 1;          // output = input; information = input size
constexpr std::uint32_t kHold = 2;          // waits until the test opens the gate
constexpr std::uint32_t kBuffers = 3;       // retrieves buffers of input[0] / input[1] bytes at least
constexpr std::uint32_t kLateInterface = 4;  // tries to register an interface after the add

// What the fake driver does and what it saw. One per test (DriverEntry is a
// plain function, so it reaches the test through a pointer).
struct FakeDriverState {
  // The statuses in this group are what the fake returns at each stage. They are read when the
  // callback runs, so a test sets them before it binds or plugs.
  NtStatus entry = kStatusSuccess;
  // False makes the entry return without having created a driver object.
  bool create_driver = true;
  NtStatus add = kStatusSuccess;
  NtStatus prepare = kStatusSuccess;
  NtStatus d0_entry = kStatusSuccess;

  // Guards calls and devices: removal can run on another thread while the test takes the log.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<Device*> devices;
  // Answer to a second request for a default queue. It is kept here instead of returned, so that
  // the refusal does not fail the add.
  NtStatus second_queue = kStatusSuccess;
  bool cleaned_up = false;

  // Opens once per test, as a promise can be fulfilled a single time; later kHold requests then
  // pass straight through.
  std::promise<void> gate;
  // Shared, so that several kHold requests can wait on it. It must stay below gate, whose future
  // can be taken only once and is taken here.
  std::shared_future<void> gate_open = gate.get_future().share();
  // Handle calls now in progress; tests spin on it until a request has really reached the driver.
  std::atomic<int> in_handler{0};
  // The highest value in_handler has reached, which shows whether requests overlapped.
  std::atomic<int> most_in_handler{0};

  void Log(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Empties the log as it returns it, so a check sees just the calls made since the last one.
  std::vector<std::string> TakeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// Set by the fixture's constructor and cleared after its manager is gone. The callbacks
// dereference it without a check, so they may run only in between.
FakeDriverState* g_state = nullptr;

// Per-device data that the framework attaches in CreateDevice; Handle finds it again by this type.
struct FakeContext {
  int requests = 0;
};

// Spells out just the two states the tests expect. Another state becomes "(?)" and so fails the
// comparison of the log.
std::string Named(const char* what, DevicePowerState state) {
  return std::string(what) + (state == DevicePowerState::kD3Final ? "(D3Final)" : state == DevicePowerState::kD3 ? "(D3)" : "(?)");
}

// Each branch lowers in_handler before it completes the request. After completion the queue may
// hand over the next request, which would otherwise be counted as running beside this one.
void Handle(Queue& queue, Request& request, std::size_t /*output_length*/, std::size_t input_length, std::uint32_t code) {
  ++queue.GetDevice().Context<FakeContext>()->requests;
  const int now = ++g_state->in_handler;
  int most = g_state->most_in_handler;
  // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends once the
  // stored value is at least now: with now 2 and most 1 it stores 2, with most 3 it stores
  // nothing.
  while (now > most && !g_state->most_in_handler.compare_exchange_weak(most, now)) {
  }
  std::span<const std::uint8_t> input;
  std::span<std::uint8_t> output;
  switch (code) {
    case kEcho: {
      NtStatus status = request.RetrieveInputBuffer(1, &input);
      if (NtSuccess(status)) status = request.RetrieveOutputBuffer(1, &output);
      // Copies the shorter of the two lengths: 6 bytes in and 4 bytes of room copy 4.
      if (NtSuccess(status)) std::copy_n(input.begin(), std::min(input.size(), output.size()), output.begin());
      --g_state->in_handler;
      // Claims the full input length even when less was copied, so that a test can see the claim
      // cut to the caller's buffer.
      request.CompleteWithInformation(status, input_length);
      return;
    }
    case kHold:
      // Blocks inside the handler, which keeps the queue busy until the test lets go.
      g_state->gate_open.wait();
      --g_state->in_handler;
      request.CompleteWithInformation(kStatusSuccess, 0);
      return;
    case kBuffers: {
      // Two bytes must be there before input[0] and input[1] can be read. Input {3, 4} passes this
      // step, then asks for 3 bytes where only 2 exist and ends as too small.
      NtStatus status = request.RetrieveInputBuffer(2, &input);
      if (NtSuccess(status)) status = request.RetrieveInputBuffer(input[0], &input);
      if (NtSuccess(status)) status = request.RetrieveOutputBuffer(input[1], &output);
      --g_state->in_handler;
      request.CompleteWithInformation(status, 0);
      return;
    }
    case kLateInterface:
      --g_state->in_handler;
      // The refusal travels back to the caller as the status of the request.
      request.CompleteWithInformation(queue.GetDevice().CreateDeviceInterface(kClass), 0);
      return;
    default:
      --g_state->in_handler;
      request.CompleteWithInformation(kStatusInvalidDeviceRequest, 0);
  }
}

// Builds the device in order: callbacks on init, the device from init, its queue, its interface.
// The chosen add status comes last, so a failing add happens with everything already created and
// shows that the interface is withdrawn.
NtStatus DeviceAdd(Driver& /*driver*/, DeviceInit& init) {
  g_state->Log("add");
  // The callbacks go by position: prepare, release, D0 entry, D0 exit. Only prepare and D0 entry
  // can be told to fail.
  init.SetPnpPowerCallbacks({
      [](Device&) {
        g_state->Log("prepare");
        return g_state->prepare;
      },
      [](Device&) {
        g_state->Log("release");
        return kStatusSuccess;
      },
      [](Device&, DevicePowerState previous) {
        g_state->Log(Named("d0entry", previous));
        return g_state->d0_entry;
      },
      [](Device&, DevicePowerState target) {
        g_state->Log(Named("d0exit", target));
        return kStatusSuccess;
      },
  });
  Device* device = nullptr;
  FakeContext* context = nullptr;
  // The type of the context pointer decides which context type the device carries.
  if (const NtStatus status = init.CreateDevice(&device, &context); !NtSuccess(status)) return status;
  {
    std::lock_guard lock(g_state->mutex);
    // Entries stay after a device goes, so an index counts the adds of a test: after a
    // re-enumeration, 0 is the old object and 1 the new one.
    g_state->devices.push_back(device);
  }
  if (const NtStatus status = device->CreateDefaultQueue(Handle); !NtSuccess(status)) return status;
  g_state->second_queue = device->CreateDefaultQueue(Handle);
  if (const NtStatus status = device->CreateDeviceInterface(kClass); !NtSuccess(status)) return status;
  return g_state->add;
}

// Covers three outcomes: a driver object with success, a driver object with a failing status, and
// success with no driver object at all.
NtStatus FakeDriverEntry(Driver* driver) {
  if (g_state->create_driver) {
    DriverConfig config{DeviceAdd, [](Driver&) { g_state->cleaned_up = true; }};
    if (const NtStatus status = driver->Create(std::move(config)); !NtSuccess(status)) return status;
    // A driver object can be created only once per entry; the second attempt must be refused and
    // leave the first in place.
    EXPECT_EQ(driver->Create(DriverConfig{DeviceAdd, nullptr}), kStatusInvalidDeviceState);
  }
  return g_state->entry;
}

class DriverFrameworkTest : public ::testing::Test {
 protected:
  DriverFrameworkTest() { g_state = &state_; }
  ~DriverFrameworkTest() override {
    // The manager goes first, since its teardown runs the unload callback, which writes through
    // g_state.
    manager_.reset();
    g_state = nullptr;
  }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void Bind() { ASSERT_TRUE(BindFrameworkDriver(*manager_, kVendor, kProduct, FakeDriverEntry).ok()); }
  // Hands back the function so that a test can read its counters or hook its transfers. The serial
  // identifies the device in later manager calls.
  std::shared_ptr<EchoFunction> PlugEcho(std::uint32_t serial) {
    auto function = std::make_shared<EchoFunction>(serial);
    EXPECT_TRUE(manager_->Plug(function).ok());
    return function;
  }
  std::unique_ptr<devices::DeviceHandle> OpenFirst() {
    const auto paths = manager_->ListInterfaces(kClass);
    EXPECT_FALSE(paths.empty());
    auto handle = manager_->Open(paths.front());
    return handle.ok() ? std::move(*handle) : nullptr;
  }
  // The index follows the order of adds, and at() throws when no such add took place.
  Device& DeviceAt(std::size_t index) {
    std::lock_guard lock(state_.mutex);
    return *state_.devices.at(index);
  }

  // Members are built in this order and destroyed in reverse, so the clock and the state exist for
  // as long as the manager does.
  FakeClock clock_;
  FakeDriverState state_;
  std::unique_ptr<devices::DeviceManager> manager_ = std::make_unique<devices::DeviceManager>();
};

TEST_F(DriverFrameworkTest, CallbacksFollowTheDevicesLife) {
  Bind();
  auto function = PlugEcho(0x11);
  // The first D0 entry reports D3Final as the previous state, while one after sleep reports D3.
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"add", "prepare", "d0entry(D3Final)"}));
  EXPECT_EQ(state_.second_queue, kStatusInvalidDeviceState);
  EXPECT_EQ(manager_->ListInterfaces(kClass).size(), 1u);

  manager_->SleepMachine();
  // Sleeping twice must power the device down once.
  manager_->SleepMachine();
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"d0exit(D3)"}));
  manager_->WakeMachine();
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"d0entry(D3)"}));
  EXPECT_EQ(function->power_ups, 2);  // plug-in and wake

  ASSERT_TRUE(manager_->Unplug(0x11).ok());
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"d0exit(D3Final)", "release"}));

  // A device removed while the machine sleeps is out of D0 already.
  PlugEcho(0x22);
  manager_->SleepMachine();
  // Throws away the second device's arrival and its power-down, so that only the removal is
  // compared.
  state_.TakeCalls();
  ASSERT_TRUE(manager_->Unplug(0x22).ok());
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"release"}));
  // Resets early to see the unload; the fixture's own reset then finds an empty pointer.
  manager_.reset();
  EXPECT_TRUE(state_.cleaned_up);
}

// Shows how far each failure unwinds. Release runs once prepare was called, even if prepare
// failed; D0 exit does not run when D0 entry failed.
TEST_F(DriverFrameworkTest, AFailedAddOrStartListsNoInterface) {
  struct Case {
    const char* what;
    NtStatus add, prepare, d0_entry;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"device add", kStatusInsufficientResources, 0, 0, {"add"}},
      {"prepare", 0, kStatusDeviceNotConnected, 0, {"add", "prepare", "release"}},
      {"first D0 entry", 0, 0, kStatusUnsuccessful, {"add", "prepare", "d0entry(D3Final)", "release"}},
  };
  Bind();
  std::uint32_t serial = 0x100;
  for (const Case& c : cases) {
    state_.add = c.add;
    state_.prepare = c.prepare;
    state_.d0_entry = c.d0_entry;
    // Earlier devices stay plugged in, so each round takes a new serial, from 0x101 to 0x103.
    // Plugging runs the callbacks before it returns, so the log can be read right after.
    PlugEcho(++serial);
    EXPECT_EQ(state_.TakeCalls(), c.calls) << c.what;
    EXPECT_TRUE(manager_->ListInterfaces(kClass).empty()) << c.what;
  }
}

TEST_F(DriverFrameworkTest, RequestsGoToTheQueueOneAtATimeAndEndWhenCompleted) {
  Bind();
  PlugEcho(0x11);
  auto handle = OpenFirst();
  Bytes out(4);
  // The driver may claim more information than the output holds: the
  // caller never gets more than its buffer.
  const devices::IoResult echoed = handle->IoControl(kEcho, Bytes{1, 2, 3, 4, 5, 6}, out);
  EXPECT_EQ(echoed.status, kStatusSuccess);
  EXPECT_EQ(echoed.information, 4u);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(DeviceAt(0).Context<FakeContext>()->requests, 1);
  EXPECT_EQ(DeviceAt(0).Context<int>(), nullptr);  // another type is not the context

  std::vector<std::future<devices::IoResult>> held;
  for (int i = 0; i < 3; ++i) {
    // Each call blocks until the gate opens, so it needs a thread of its own; a deferred launch
    // would not start before get().
    held.push_back(std::async(std::launch::async, [&] { return handle->IoControl(kHold, {}, {}); }));
  }
  while (state_.in_handler == 0) std::this_thread::yield();
  // Whether this request is in the handler or still queued, it cannot end while the gate is shut.
  EXPECT_EQ(held[0].wait_for(std::chrono::milliseconds(2)), std::future_status::timeout);
  state_.gate.set_value();
  for (auto& request : held) EXPECT_EQ(request.get().status, kStatusSuccess);
  // Read after all three requests ended, so it covers every overlap that could have occurred.
  EXPECT_EQ(state_.most_in_handler, 1);
}

TEST_F(DriverFrameworkTest, BuffersAreGivenOnlyWhenTheyHoldTheMinimum) {
  Bind();
  PlugEcho(0x11);
  auto handle = OpenFirst();
  struct Case {
    Bytes input;
    std::size_t output_size;
    NtStatus status;
  };
  // The first byte is the minimum asked of the input, the second that of the output. {2, 5} wants
  // 5 of 4 output bytes, {2} fails the first two-byte check, and {2, 0} shows that even a minimum
  // of zero needs an output buffer.
  const Case cases[] = {
      {{2, 4}, 4, kStatusSuccess},          {{3, 4}, 4, kStatusBufferTooSmall},  // input shorter than asked
      {{2, 5}, 4, kStatusBufferTooSmall},  {{2, 0}, 0, kStatusBufferTooSmall},  // no output buffer at all
      {{2}, 4, kStatusBufferTooSmall},
  };
  for (const Case& c : cases) {
    Bytes out(c.output_size);
    // The plus turns the byte into an int, so a failure prints a number instead of a character.
    EXPECT_EQ(handle->IoControl(kBuffers, c.input, out).status, c.status) << +c.input[0];
  }
  EXPECT_EQ(handle->IoControl(kLateInterface, {}, {}).status, kStatusInvalidDeviceState);
  EXPECT_EQ(handle->IoControl(0x99, {}, {}).status, kStatusInvalidDeviceRequest);
}

TEST_F(DriverFrameworkTest, RemovalWaitsForTheRequestUnderWayAndLaterRequestsFail) {
  Bind();
  PlugEcho(0x11);
  auto handle = OpenFirst();
  auto request = std::async(std::launch::async, [&] { return handle->IoControl(kHold, {}, {}); });
  while (state_.in_handler == 0) std::this_thread::yield();
  state_.TakeCalls();
  // Unplug blocks while the request runs, so it gets its own thread and the test stays free to
  // open the gate.
  auto removal = std::async(std::launch::async, [&] { return manager_->Unplug(0x11); });
  EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(2)), std::future_status::timeout);
  EXPECT_TRUE(state_.TakeCalls().empty());  // no power-down while the request runs
  // Both checks above must come before this, because removal may go ahead as soon as the handler
  // returns.
  state_.gate.set_value();
  EXPECT_EQ(request.get().status, kStatusSuccess);
  EXPECT_TRUE(removal.get().ok());
  EXPECT_EQ(state_.TakeCalls(), (std::vector<std::string>{"d0exit(D3Final)", "release"}));
  Bytes out(1);
  // The handle outlives its device, but a request through it is now turned away.
  EXPECT_EQ(handle->IoControl(kEcho, Bytes{1}, out).status, kStatusDeletePending);
}

TEST_F(DriverFrameworkTest, RequestsWaitWhileTheDeviceSleeps) {
  Bind();
  PlugEcho(0x11);
  auto handle = OpenFirst();
  manager_->SleepMachine();
  Bytes out(1);
  // Writes into out from another thread, so out is read only after get() has returned.
  auto request = std::async(std::launch::async, [&] { return handle->IoControl(kEcho, Bytes{7}, out); });
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(2)), std::future_status::timeout);
  manager_->WakeMachine();
  EXPECT_EQ(request.get().status, kStatusSuccess);
  EXPECT_EQ(out, Bytes{7});
}

// Location text follows the order of plugging, and names the device does not have are reported as
// not found.
TEST_F(DriverFrameworkTest, DevicesTellTheirDescriptionAndLocation) {
  Bind();
  PlugEcho(0x11);
  PlugEcho(0x22);
  std::u16string text;
  EXPECT_EQ(DeviceAt(0).QueryProperty(DeviceProperty::kFriendlyName, &text), kStatusObjectNameNotFound);
  EXPECT_EQ(DeviceAt(0).QueryProperty(DeviceProperty::kDeviceDescription, &text), kStatusObjectNameNotFound);
  ASSERT_EQ(DeviceAt(0).QueryProperty(DeviceProperty::kLocationInformation, &text), kStatusSuccess);
  EXPECT_EQ(text, u"Port_#0001.Hub_#0001");
  ASSERT_EQ(DeviceAt(1).QueryProperty(DeviceProperty::kLocationInformation, &text), kStatusSuccess);
  EXPECT_EQ(text, u"Port_#0002.Hub_#0001");
  // Set on one device only, to show that the flag is not shared between them.
  DeviceAt(0).SetSurpriseRemovalOk(true);
  EXPECT_TRUE(DeviceAt(0).SurpriseRemovalOk());
  EXPECT_FALSE(DeviceAt(1).SurpriseRemovalOk());
}

// Goes through the target in the order a driver would: create it, select the configuration, then
// use the pipes. The later steps depend on the echo data that earlier ones leave behind.
TEST_F(DriverFrameworkTest, TheUsbTargetSelectsTheConfigurationAndDrivesItsPipes) {
  Bind();
  auto function = PlugEcho(0x11);
  Device& device = DeviceAt(0);
  UsbTargetDevice* target = nullptr;
  ASSERT_EQ(UsbTargetDevice::Create(device, &target), kStatusSuccess);
  UsbTargetDevice* second = nullptr;
  // A device has one USB target; asking again is refused.
  EXPECT_EQ(UsbTargetDevice::Create(device, &second), kStatusInvalidDeviceState);
  UsbDeviceInformation information;
  ASSERT_EQ(target->RetrieveInformation(&information), kStatusSuccess);
  EXPECT_EQ(information.traits, kUsbTraitAtHighSpeed);  // bus powered, no remote wake-up
  EXPECT_EQ(target->GetDeviceDescriptor().id_product, kProduct);

  UsbInterface* interface = nullptr;
  ASSERT_EQ(target->SelectConfigSingleInterface(&interface), kStatusSuccess);
  ASSERT_EQ(interface->ConfiguredPipeCount(), 2u);
  // With two pipes the valid indexes are 0 and 1, and one past the end gives null.
  EXPECT_EQ(interface->ConfiguredPipe(2), nullptr);
  UsbTargetPipe* out = interface->ConfiguredPipe(0);
  UsbTargetPipe* in = interface->ConfiguredPipe(1);
  EXPECT_EQ(out->Information().endpoint_address, 0x01);
  EXPECT_FALSE(out->Information().IsIn());
  EXPECT_EQ(in->Information().type, UsbPipeType::kBulk);
  EXPECT_EQ(in->Information().maximum_packet_size, 512);
  EXPECT_TRUE(in->Information().IsIn());

  const Bytes sent{1, 2, 3};
  Bytes back(3);
  ASSERT_TRUE(out->WriteSynchronously(sent, 3000).ok());
  // 3 is not a multiple of the 512-byte packet size. The refused read leaves the echo in place,
  // and the read after the check is switched off gets it.
  EXPECT_EQ(in->ReadSynchronously(back, 3000).status, kStatusInvalidBufferSize);  // not whole packets
  in->SetNoMaximumPacketSizeCheck();
  const usb::TransferResult read = in->ReadSynchronously(back, 3000);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(back, sent);

  out->Stop();
  EXPECT_EQ(out->WriteSynchronously(sent, 3000).status, kStatusInvalidDeviceState);
  EXPECT_EQ(out->Start(), kStatusSuccess);
  // Leaves a fresh echo behind for the port reset to drop.
  EXPECT_TRUE(out->WriteSynchronously(sent, 3000).ok());
  EXPECT_EQ(target->ResetPortSynchronously(), kStatusSuccess);
  EXPECT_EQ(function->resets, 1);

  const std::uint64_t before = clock::MonotonicMs();
  EXPECT_EQ(in->ReadSynchronously(back, 3000).status, kStatusIoTimeout);  // the reset dropped the echo
  // Exactly the timeout, which holds because the time comes from the fake clock.
  EXPECT_EQ(clock::MonotonicMs() - before, 3000u);

  // Unplugs the device from within the write. The write itself still succeeds; what follows finds
  // the device gone.
  function->on_out = [](usb::UsbPort& port) { port.Unplug(); };
  EXPECT_TRUE(out->WriteSynchronously(sent, 3000).ok());
  EXPECT_EQ(target->RetrieveInformation(&information), kStatusDeviceNotConnected);
  out->Stop();
  EXPECT_EQ(out->Start(), kStatusDeviceNotConnected);
}

// Policies are recorded by serial, so the record has to follow a device across its change of
// objects.
TEST_F(DriverFrameworkTest, ThePowerPolicyRecorderKeepsWhatTheLatestDeviceObjectAssigned) {
  Bind();
  PlugEcho(0x11);
  EXPECT_FALSE(RecordedPowerPolicy(0x11).has_value());
  IdleSettings idle;
  idle.idle_timeout_ms = 10'000;
  ASSERT_EQ(DeviceAt(0).AssignS0IdleSettings(idle), kStatusSuccess);
  auto recorded = RecordedPowerPolicy(0x11);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->idle->idle_timeout_ms, 10'000u);
  EXPECT_FALSE(recorded->wake.has_value());

  // A re-enumeration: the old object may go after the new one assigned.
  auto handle = OpenFirst();
  // The open handle keeps the old device object alive, so for a while both objects exist under one
  // serial.
  ASSERT_TRUE(manager_->Reenumerate(0x11, 0).ok());
  ASSERT_EQ(DeviceAt(1).AssignSxWakeSettings(WakeSettings{}), kStatusSuccess);
  handle.reset();  // the old object goes
  recorded = RecordedPowerPolicy(0x11);
  ASSERT_TRUE(recorded.has_value());
  // The new object's assignment replaces the whole record, so the old idle settings do not show
  // through. The old object's end must not erase it either.
  EXPECT_FALSE(recorded->idle.has_value());
  EXPECT_TRUE(recorded->wake.has_value());
  ASSERT_TRUE(manager_->Unplug(0x11).ok());
  EXPECT_FALSE(RecordedPowerPolicy(0x11).has_value());
}

// Each refused binding leaves the ids free, which is why the later Bind with the same ids can
// succeed.
TEST_F(DriverFrameworkTest, BindingFailsWithTheEntrysErrors) {
  state_.entry = kStatusInsufficientResources;
  EXPECT_EQ(BindFrameworkDriver(*manager_, kVendor, kProduct, FakeDriverEntry).error(), 1450u);
  EXPECT_TRUE(state_.cleaned_up);  // the object it created went again
  state_.entry = kStatusSuccess;
  state_.create_driver = false;
  // An entry that succeeds without creating a driver is refused with an error of its own.
  EXPECT_EQ(BindFrameworkDriver(*manager_, kVendor, kProduct, FakeDriverEntry).error(), 31u);
  EXPECT_EQ(BindFrameworkDriver(*manager_, kVendor, kProduct, nullptr).error(), kErrorInvalidParameter);
  state_.create_driver = true;
  Bind();
  EXPECT_EQ(BindFrameworkDriver(*manager_, kVendor, kProduct, FakeDriverEntry).error(), kErrorAlreadyExists);

  // The first path does not exist; the second library loads but lacks the driver entry point.
  EXPECT_EQ(LoadFrameworkDriver(*manager_, "/nowhere/Driver.dll", 1, 2).error(), kErrorModNotFound);
  EXPECT_EQ(LoadFrameworkDriver(*manager_, TORVEN_PLATFORM_LIBRARY, 1, 2).error(), kErrorProcNotFound);
}

TEST(DriverTraceTest, LinesAndEventsReachTheInstalledSinkOnly) {
  std::vector<std::string> lines;
  const TraceProvider provider(kClass);
  Trace("dropped %d\n", 1);
  EXPECT_FALSE(provider.Enabled());
  SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(provider.Enabled());
  // Formatted in the manner of printf, with the hex digits padded to eight.
  Trace("IoControlCode(= 0x%08X) is invalid - 0x%08X\n", 0x228020u, 0xC0000010u);
  provider.WriteEvent("device add failed");
  // A long line is cut to 511 characters; a newline is not forced onto it.
  Trace("%s", std::string(600, 'x').c_str());
  // The sink refers to the local lines vector, so it is taken out before the vector goes.
  SetTraceSink(nullptr);
  Trace("dropped %d\n", 2);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IoControlCode(= 0x00228020) is invalid - 0xC0000010\n");
  // The provider puts its id in front, in lower case and braces, and adds the newline itself.
  EXPECT_EQ(lines[1], "{9b9e25df-9587-4e21-a845-b42c54f10552} device add failed\n");
  EXPECT_EQ(lines[2], std::string(511, 'x'));
}

}  // namespace
}  // namespace torven::platform::wdf
