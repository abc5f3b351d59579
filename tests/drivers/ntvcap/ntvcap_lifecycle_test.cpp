// NtvCap across Plug and Play and power changes: removal and the wait-event
// requests, the bcdDevice rule, orderly stop and disable, sleep and wake,
// the idle power state, wait-wake, transfer time-outs and cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "drivers/ntvcap/ntvcap_driver.h"
#include "platform/clock.h"
#include "platform/driver_wdm.h"
#include "platform/event.h"
#include "platform/registry.h"
#include "sensor/sensor_identity.h"
#include "tests/drivers/ntvcap/ntvcap_test_support.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;
using platform::wdm::DevicePowerState;
using testing::Bytes;
using testing::Control;
using testing::PluggedSensor;

// The two packets differ in the fourth byte alone, which the firmware then reports as Led(1).mode.
const Bytes kGreenOn{sensor::CONTROL_PILOT_LED, 4, 0x02, 1, 0, 0};
const Bytes kGreenOff{sensor::CONTROL_PILOT_LED, 4, 0x02, 0, 0, 0};

class NtvCapLifecycleTest : public testing::SensorMachineTest {
 protected:
  NtvCapLifecycleTest() : SensorMachineTest(testing::SensorDriver::kNtvCap) {}
  // Both settings belong to the platform and not to this object, so they would reach the next
  // test. Clearing them here also covers a test that an ASSERT ended early.
  ~NtvCapLifecycleTest() override {
    platform::wdm::SetBusCapabilitiesForTesting(std::nullopt);
    platform::wdm::FailPoolAllocationsForTesting(0);
  }

  // Tests that plug several sensors give each its own serial number. The default bcdDevice,
  // 0x0003, is one for which the driver offers an interface.
  static sim::K7Config Config(std::uint32_t serial = 0x4B370001, std::uint16_t bcd_device = 0x0003) {
    sim::K7Config config = testing::InstalledSensorConfig();
    config.serial_number = serial;
    config.bcd_device = bcd_device;
    return config;
  }

  std::optional<DevicePowerState> PowerOf(const PluggedSensor& sensor) const {
    return platform::wdm::BusDevicePowerState(sensor.instance_id);
  }

  // A wait-event request under way on `handle`.
  struct PendingWait {
    // Manual reset keeps the event signalled after a wait has seen it, so a test can wait for the
    // result and still check the event. If it cannot be made, `event` stays unset.
    PendingWait() {
      auto made = platform::Event::Create(platform::EventReset::kManual, false);
      if (made.ok()) overlapped.event = std::move(*made);
    }
    // OverlappedResult and CancelIo find the request through this object, so each request under
    // way needs its own.
    platform::devices::Overlapped overlapped;
  };
  // A failed ASSERT returns from this helper alone, and the test carries on.
  static void StartWait(platform::devices::DeviceHandle& handle, PendingWait& wait) {
    ASSERT_EQ(handle.IoControl(sensor::IOCTL_SENSOR_WAIT_EVENT, {}, {}, wait.overlapped).status,
              platform::kStatusPending);
  }
};

// Removal ends waiting requests with success and 0 bytes, not as cancelled. That sets it apart
// from CancelIo and from closing the handle, which the next test covers.
TEST_F(NtvCapLifecycleTest, UnpluggingCompletesTheWaitingRequestsAndThenEveryCodeIsRefused) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  std::array<PendingWait, 2> waits;
  for (PendingWait& wait : waits) StartWait(*handle, wait);
  // `false` asks without blocking: the requests must still be waiting before the unplug, or their
  // end would prove nothing.
  EXPECT_EQ(handle->OverlappedResult(waits[0].overlapped, false).status, platform::kStatusPending);

  ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());
  for (PendingWait& wait : waits) {
    const platform::devices::IoResult ended = handle->OverlappedResult(wait.overlapped, true);
    EXPECT_EQ(ended.status, platform::kStatusSuccess);
    EXPECT_EQ(ended.information, 0u);
    EXPECT_EQ(wait.overlapped.event->Wait(0), platform::WaitResult::kSignalled);
  }

  // The handle outlives the device. Codes that need no pipe are refused just like the pipe
  // requests, and a new wait must not be left pending, as no removal would come to end it.
  for (const std::uint32_t code :
       {sensor::IOCTL_SENSOR_GET_DEVICE_IDS, sensor::IOCTL_SENSOR_GET_DRV_VERSION, sensor::IOCTL_SENSOR_GET_DRV_INFO,
        sensor::IOCTL_SENSOR_WAIT_EVENT, sensor::IOCTL_SENSOR_WRITE_PIPE, sensor::IOCTL_SENSOR_READ_PIPE}) {
    EXPECT_EQ(Control(*handle, code, testing::PipeRequest(0x82, 4), 8).result.status,
              platform::kStatusInvalidParameter)
        << std::hex << code;
  }
  EXPECT_TRUE(manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM).empty());
}

TEST_F(NtvCapLifecycleTest, ACancelledOrClosedWaitEndsCancelled) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  PendingWait first;
  PendingWait second;
  StartWait(*handle, first);
  StartWait(*handle, second);
  // Cancels one of two waits on the same handle; the other has to stay pending.
  EXPECT_TRUE(handle->CancelIo(&first.overlapped));
  EXPECT_EQ(handle->OverlappedResult(first.overlapped, true).status, platform::kStatusCancelled);
  EXPECT_EQ(handle->OverlappedResult(second.overlapped, false).status, platform::kStatusPending);
  // The request is kept separately because the handle, and OverlappedResult with it, is gone after
  // the reset. Its result is read without waiting, so closing must have finished the cancellation
  // when it returns.
  auto request = second.overlapped.request;
  handle.reset();  // closing cancels what is under way
  EXPECT_EQ(request->Result()->status, platform::kStatusCancelled);
}

TEST_F(NtvCapLifecycleTest, ASensorOfALaterReleaseStartsWithoutAnInterface) {
  // These two values mark the boundary: 0x000F still gets an interface and 0x0010 does not. The
  // later sensor is otherwise started as usual.
  const PluggedSensor later = Plug(Config(0x4B370002, 0x0010));
  const PluggedSensor last_listed = Plug(Config(0x4B370003, 0x000F));
  EXPECT_EQ(manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM),
            std::vector<std::string>{PathOf(last_listed)});
  EXPECT_EQ(manager_->Open(PathOf(later)).error(), platform::kErrorFileNotFound);
  // It started all the same: its pilot-LED thread lit the green LED. No open
  // can wait for that thread here, so the test watches the LED (the thread's
  // transfers run on the fake clock and take moments).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // On a time-out the loop just ends, and the check below reports the LED's mode.
  while (later.firmware->Led(1).mode != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(later.firmware->Led(1).mode, 1);
  EXPECT_TRUE(traces_.Contains("bcdDevice 0x0010: no interface\n"));
}

TEST_F(NtvCapLifecycleTest, APipeTransferThatIsNotAnsweredEndsCancelledAfterThreeSeconds) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  struct Case {
    const char* what;
    std::function<testing::ControlReply()> request;
  };
  const Case cases[] = {
      {"a read with no reply waiting", [&] { return testing::ReadPipe(*handle, 1); }},
      {"a write the sensor does not take",
       [&] {
         // Injected inside the request, so the fault is set right before the write it is meant for
         // and cannot disturb the read case.
         sensor.firmware->InjectFault({sim::K7Fault::Kind::kTransferTimeout, sensor::GET_INFO});
         return testing::WritePipe(*handle, {sensor::GET_INFO, 0});
       }},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = platform::clock::MonotonicMs();
    EXPECT_EQ(c.request().result.status, platform::kStatusCancelled) << c.what;
    // The time is exact because it is read from the platform's clock, on which the transfers run,
    // and not from real time.
    EXPECT_EQ(platform::clock::MonotonicMs() - before, std::uint64_t{3000}) << c.what;
  }
  // The pipes work on.
  platform::SecureBytes data;
  // A full exchange after both time-outs shows that neither left the pipes blocked or a reply
  // behind.
  EXPECT_EQ(testing::PipeTransact(*handle, Bytes{sensor::GET_INFO, 0}, data), 0);
}

TEST_F(NtvCapLifecycleTest, StopAndRestartKeepTheInterfaceAndRelightTheLed) {
  const PluggedSensor sensor = Plug(Config());
  // Drops the packets of the first start, so what is recorded next belongs to the stop and
  // restart.
  sensor.recorder->ForgetPackets();
  ASSERT_TRUE(manager_->Rebalance(sensor.instance_id).ok());
  EXPECT_EQ(manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM), std::vector<std::string>{PathOf(sensor)});
  auto handle = Open(sensor);
  ASSERT_NE(handle, nullptr);
  // Read after Open, which waits for the LED operation. One RESET and one green-on packet are all
  // there is: stopping the device sends none of its own.
  EXPECT_EQ(sensor.recorder->Packets(), (std::vector<Bytes>{{sensor::RESET, 0}, kGreenOn}));
  platform::SecureBytes data;
  EXPECT_EQ(testing::PipeTransact(*handle, Bytes{sensor::GET_INFO, 0}, data), 0);
  EXPECT_TRUE(traces_.Contains("PnP state: Started -> StopPending\n"));
  EXPECT_TRUE(traces_.Contains("PnP state: Stopped -> Started\n"));
}

TEST_F(NtvCapLifecycleTest, DisablingIsRefusedWhileOpenAndEndsTheDeviceObject) {
  const PluggedSensor first = Plug(Config());
  const PluggedSensor second = Plug(Config(0x4B370002));
  auto handle = Open(first);
  // Captures the variable `handle`, not the device, so it asks whichever sensor is open at the
  // time of the call.
  const auto info = [&] { return Control(*handle, sensor::IOCTL_SENSOR_GET_DRV_INFO, {}, 8).output; };
  // The second four bytes follow the number of device objects, low byte first: 2 with both
  // sensors, 1 after the first is disabled, and 2 again once it is enabled.
  EXPECT_EQ(info(), (Bytes{0, 0, 0, 0, 2, 0, 0, 0}));
  // The open handle blocks the disable; after the reset below the same call succeeds.
  EXPECT_EQ(manager_->Disable(first.instance_id).error(), 2404u);
  handle.reset();
  ASSERT_TRUE(manager_->Disable(first.instance_id).ok());
  EXPECT_TRUE(traces_.Contains("PnP state: Started -> RemovePending\n"));
  EXPECT_EQ(manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM), std::vector<std::string>{PathOf(second)});
  handle = Open(second);
  EXPECT_EQ(info(), (Bytes{0, 0, 0, 0, 1, 0, 0, 0}));
  handle.reset();
  ASSERT_TRUE(manager_->Enable(first.instance_id).ok());
  handle = Open(first);
  EXPECT_EQ(info(), (Bytes{0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(NtvCapLifecycleTest, TheGreenLedGoesOffBeforeSleepAndComesOnAfterWake) {
  const PluggedSensor sensor = Plug(Config());
  sensor.recorder->ForgetPackets();
  manager_->SleepMachine();
  // Checked with no waiting: the LED must be off when SleepMachine returns, since the device is in
  // D3 by then and takes no more packets.
  EXPECT_EQ(sensor.firmware->Led(1).mode, 0);
  EXPECT_EQ(PowerOf(sensor), DevicePowerState::kD3);
  EXPECT_EQ(sensor.recorder->Packets(), (std::vector<Bytes>{{sensor::RESET, 0}, kGreenOff}));
  EXPECT_TRUE(traces_.Contains("Pilot LED operation: GreenOff\n"));
  manager_->WakeMachine();
  EXPECT_EQ(PowerOf(sensor), DevicePowerState::kD0);
  auto handle = Open(sensor);  // waits for the LED operation of the power-up
  EXPECT_EQ(sensor.firmware->Led(1).mode, 1);
  // The recorder was not cleared in between, so the list holds the two packets of going to sleep
  // followed by the two of waking.
  EXPECT_EQ(sensor.recorder->Packets(),
            (std::vector<Bytes>{{sensor::RESET, 0}, kGreenOff, {sensor::RESET, 0}, kGreenOn}));
}

// With a handle open, the driver sends no LED packets on the way down or up, so whoever holds the
// handle keeps the LED as it was. The same handle works on after the wake.
TEST_F(NtvCapLifecycleTest, AnOpenHandleKeepsTheLedThroughSleep) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  sensor.recorder->ForgetPackets();
  manager_->SleepMachine();
  manager_->WakeMachine();
  EXPECT_TRUE(sensor.recorder->Packets().empty());
  platform::SecureBytes data;
  EXPECT_EQ(testing::PipeTransact(*handle, Bytes{sensor::GET_INFO, 0}, data), 0);
}

TEST_F(NtvCapLifecycleTest, WithoutAHandleTheDeviceRestsInTheIdleStateItsBusAllows) {
  using enum DevicePowerState;
  struct Case {
    DevicePowerState s1, s2, s3;
    DevicePowerState idle;
  };
  // The expected state comes from going through s1, s2, s3 and keeping the last one shallower than
  // D3. For D1, D2, D3 that is D2; for D1 followed by two unspecified entries it is D1; with D3
  // throughout nothing is found and the device stays in D0.
  const Case cases[] = {
      {kD2, kD2, kD2, kD2},
      {kD1, kD2, kD3, kD2},  // the last sleep state whose mapping is shallower than D3
      {kD1, kUnspecified, kUnspecified, kD1},
      {kD3, kD3, kD3, kD0},  // none: the power is never lowered
      {kD0, kD0, kD0, kD0},
  };
  std::uint32_t serial = 0x4B370010;
  for (const Case& c : cases) {
    platform::wdm::DeviceCapabilities capabilities = platform::wdm::DefaultBusCapabilities();
    capabilities.device_state[2] = c.s1;
    capabilities.device_state[3] = c.s2;
    capabilities.device_state[4] = c.s3;
    // Set before Plug, so that the device of this round starts with these capabilities. A new
    // serial number makes it a new device each time.
    platform::wdm::SetBusCapabilitiesForTesting(capabilities);
    const PluggedSensor sensor = Plug(Config(++serial));
    EXPECT_EQ(PowerOf(sensor), c.idle);  // Plug opened and closed it
    auto handle = Open(sensor);
    EXPECT_EQ(PowerOf(sensor), kD0);
    handle.reset();
    // Opening raised the device to D0, and closing the last handle has to lower it to the same
    // state as before.
    EXPECT_EQ(PowerOf(sensor), c.idle);
    ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());
  }
}

// The outcome of a wait-wake arrives through the listener. The call returns pending in both cases,
// even when the request is refused at once, so the return value alone does not tell them apart.
TEST_F(NtvCapLifecycleTest, WaitWakeIsRefusedInD0AndBringsTheDeviceBackWhenItWakes) {
  const PluggedSensor sensor = Plug(Config());
  std::vector<NtStatus> heard;
  auto listen = [&heard](NtStatus status) { heard.push_back(status); };
  {
    // The block closes the handle at its end, which lets the device drop to D2, where a wait-wake
    // is accepted.
    auto handle = Open(sensor);
    ASSERT_EQ(PowerOf(sensor), DevicePowerState::kD0);
    EXPECT_EQ(platform::wdm::RequestWaitWake(sensor.instance_id, listen), platform::kStatusPending);
    EXPECT_EQ(heard, std::vector<NtStatus>{platform::kStatusInvalidDeviceState});
  }
  ASSERT_EQ(PowerOf(sensor), DevicePowerState::kD2);
  heard.clear();
  EXPECT_EQ(platform::wdm::RequestWaitWake(sensor.instance_id, listen), platform::kStatusPending);
  EXPECT_TRUE(heard.empty());  // held by the bus, not by the power path
  sensor.recorder->ForgetPackets();
  EXPECT_TRUE(platform::wdm::SignalWake(sensor.instance_id));
  // The wake completes the request and also brings the device to D0, though no handle is open.
  EXPECT_EQ(heard, std::vector<NtStatus>{platform::kStatusSuccess});
  EXPECT_EQ(PowerOf(sensor), DevicePowerState::kD0);
  auto handle = Open(sensor);
  // Waking lights the LED again, as a normal power-up does. The packets are complete because Open
  // waited for that operation.
  EXPECT_EQ(sensor.recorder->Packets(), (std::vector<Bytes>{{sensor::RESET, 0}, kGreenOn}));
}

TEST_F(NtvCapLifecycleTest, AWaitThatFindsNoMemoryFailsAndTheNextOneWaits) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  // Makes one allocation fail. The request must report it and leave nothing behind, so that the
  // second wait becomes pending as usual.
  platform::wdm::FailPoolAllocationsForTesting(1);
  EXPECT_EQ(Control(*handle, sensor::IOCTL_SENSOR_WAIT_EVENT, {}, 0).result.status,
            platform::kStatusInsufficientResources);
  PendingWait wait;
  StartWait(*handle, wait);
}

TEST_F(NtvCapLifecycleTest, DebugInfoZeroSilencesTheDriver) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                             "SYSTEM\\CurrentControlSet\\Services\\NtvCap",
                                             platform::registry::Access::kAll);
  ASSERT_TRUE(key.ok());
  // Written before the sensor is plugged, so the value is in place when its device starts.
  ASSERT_TRUE(key->SetDword("DebugInfo", 0).ok());
  const PluggedSensor sensor = Plug(Config());
  // Counted after Plug, because lines may have been traced before; opening and closing must then
  // add none.
  const std::size_t lines = traces_.Lines().size();
  auto handle = Open(sensor);
  handle.reset();
  EXPECT_EQ(traces_.Lines().size(), lines);
  ASSERT_TRUE(key->SetDword("DebugInfo", 7).ok());
  // No Open is needed here: Plug opens and closes the sensor itself, which gives the create trace.
  // The new value works for the next device without binding the driver again.
  const PluggedSensor next = Plug(Config(0x4B370002));
  EXPECT_TRUE(traces_.Contains("-->NtvCapCreate\n"));
}

TEST_F(NtvCapLifecycleTest, AQueuedRequestIsCancelledWhileItWaits) {
  const PluggedSensor sensor = Plug(Config());
  auto handle = Open(sensor);
  // Holds the write inside the sensor, so the pipe is busy and a later read has to queue. The
  // write runs on its own thread because it does not return until Release.
  sensor.recorder->Hold(sensor::GET_INFO);
  auto first = std::async(std::launch::async, [&] { return testing::WritePipe(*handle, {sensor::GET_INFO, 0}); });
  while (!sensor.recorder->Holding()) std::this_thread::yield();
  PendingWait queued;
  // The empty output cannot hold the 1 byte asked for. The refusal comes at once although a write
  // is under way, so the sizes are checked before a request is queued.
  ASSERT_EQ(handle->IoControl(sensor::IOCTL_SENSOR_READ_PIPE, testing::PipeRequest(0x82, 1), {}, queued.overlapped)
                .status,
            platform::kStatusInvalidParameter);  // output shorter than the header's length
  std::array<std::uint8_t, 1> byte{};
  ASSERT_EQ(handle->IoControl(sensor::IOCTL_SENSOR_READ_PIPE, testing::PipeRequest(0x82, 1), byte, queued.overlapped)
                .status,
            platform::kStatusPending);
  // The cancelled read must end while the write is still held; the Release comes afterwards.
  EXPECT_TRUE(handle->CancelIo(&queued.overlapped));
  EXPECT_EQ(handle->OverlappedResult(queued.overlapped, true).status, platform::kStatusCancelled);
  sensor.recorder->Release();
  EXPECT_EQ(first.get().result.status, platform::kStatusSuccess);
  // The first reply byte is still there to read, which it would not be if the cancelled read had
  // run after the write.
  EXPECT_EQ(testing::ReadPipe(*handle, 1).output, Bytes{4});  // the cancelled read took nothing
}

TEST_F(NtvCapLifecycleTest, AnOpenWaitsForThePowerUpsLedOperation) {
  auto firmware = std::make_shared<sim::K7Firmware>(Config());
  auto recorder = std::make_shared<testing::RecordingFunction>(firmware);
  // The sensor is set up by hand here: the Plug helper opens the device, and that open would block
  // on the held RESET.
  recorder->Hold(sensor::RESET);
  const auto plugged = manager_->Plug(recorder);
  // Plug has returned although the RESET is held, so the LED operation does not hold up the start
  // of the device.
  ASSERT_TRUE(plugged.ok());
  while (!recorder->Holding()) std::this_thread::yield();
  const std::string path = manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_WDM).at(0);
  auto opening = std::async(std::launch::async, [&] { return manager_->Open(path); });
  // 20 ms of real time in which the open must not finish; it may end only after the Release below.
  EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  recorder->Release();
  auto handle = opening.get();
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(firmware->Led(1).mode, 1);
  // One RESET and one green-on packet: the open waited for the operation under way and did not
  // start another.
  EXPECT_EQ(recorder->Packets(), (std::vector<Bytes>{{sensor::RESET, 0}, kGreenOn}));
}

TEST_F(NtvCapLifecycleTest, ADriverEntryWithoutMemoryRefusesTheBinding) {
  // `skip` is how many allocations succeed before the failing one: 0 hits the first, 1 the second.
  // Each round has a fresh manager, so nothing from the failed binding carries over.
  for (const int skip : {0, 1}) {  // the driver-object extension, then the copy of the service key path
    platform::devices::DeviceManager manager;
    platform::wdm::FailPoolAllocationsForTesting(1, skip);
    EXPECT_EQ(platform::wdm::BindWdmDriver(manager, sensor::SensorVendorId, sensor::SensorProductId, DriverEntry,
                                           "NtvCap")
                  .error(),
              platform::Win32FromNtStatus(platform::kStatusInsufficientResources))
        << skip;
    // Disarms the failure, so that it cannot strike an allocation outside the binding.
    platform::wdm::FailPoolAllocationsForTesting(0);
  }
}

TEST_F(NtvCapLifecycleTest, TheModuleLoadsAsAWdmDriver) {
  // Uses a manager of its own, so the driver under test comes from the module file and not from
  // the binding of the fixture.
  platform::devices::DeviceManager manager;
  // A module that cannot be found gives an error and leaves the manager usable, as the second load
  // shows.
  EXPECT_EQ(platform::wdm::LoadWdmDriver(manager, "/nowhere/NtvCap.dll", sensor::SensorVendorId,
                                         sensor::SensorProductId)
                .error(),
            platform::kErrorModNotFound);
  ASSERT_TRUE(
      platform::wdm::LoadWdmDriver(manager, NTVCAP_MODULE, sensor::SensorVendorId, sensor::SensorProductId).ok());
  auto firmware = std::make_shared<sim::K7Firmware>(Config());
  const auto plugged = manager.Plug(firmware);
  ASSERT_TRUE(plugged.ok());
  // The path is built from the instance that Plug returned, so opening it also checks that the
  // interface is registered under that name.
  auto handle = manager.Open(platform::devices::DeviceInterfacePath(
      sensor::SensorVendorId, sensor::SensorProductId, *plugged, sensor::GUID_DEVINTERFACE_SENSOR_WDM));
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(Control(**handle, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4).output, (Bytes{0x01, 0x26, 0x09, 0x06}));
}

}  // namespace
}  // namespace torven::drivers::ntvcap
