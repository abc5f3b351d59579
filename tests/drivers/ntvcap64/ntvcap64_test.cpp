/*
 * Runs the NtvCap64 driver against a simulated sensor and checks its control codes, raw pipes,
 * whole command transactions, plug-in, removal and power policy. Most request tests send a request
 * and then read the last-error record, whose step number tells how far the driver got. Failures
 * come from faults injected into the firmware or from replies replaced in the recorder, which also
 * counts port resets. A GET_INFO after a failure shows that no stale bytes were left on the pipe.
 * The last test does without the fixture and loads the driver module from its path.
 */
#include "drivers/ntvcap64/ntvcap_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/driver_framework.h"
#include "sensor/sensor_identity.h"
#include "tests/drivers/ntvcap64/ntvcap64_test_support.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::drivers::ntvcap64 {
namespace {

using platform::NtStatus;
using testing::Bytes;
using testing::Command;
using testing::Control;
using testing::LastError;
using testing::PluggedSensor;

const Bytes kInfo{1, 0, 0x10, 0x00};  // the simulated sensor's GET_INFO data

class NtvCap64Test : public testing::SensorMachineTest {
 protected:
  // The constructor does not wait for the power-up operation; the first request on the handle does
  // that.
  NtvCap64Test() : sensor_(Plug()), handle_(Open(sensor_)) {}

  // The command succeeds with these reply data.
  void ExpectInfoWorks() {
    const auto reply = Command(*handle_, sensor::GET_INFO);
    ASSERT_EQ(reply.result.status, platform::kStatusSuccess);
    // The output holds the status byte, the data length in 4 bytes with the lowest first, and then
    // the data: 0, then 4, then the four bytes 1, 0, 0x10, 0x00.
    EXPECT_EQ(reply.output, (Bytes{0, 4, 0, 0, 0, 1, 0, 0x10, 0x00}));
  }

  PluggedSensor sensor_;
  std::unique_ptr<platform::devices::DeviceHandle> handle_;
};

TEST_F(NtvCap64Test, ControlCodesAnswerAndLeaveTheirStepInTheLastErrorRecord) {
  struct Case {
    const char* what;
    std::uint32_t code;
    Bytes input;
    std::size_t output_size;
    NtStatus status;
    Bytes output;
    std::uint32_t step;
  };
  // The top byte of the step goes with the control code (0x03 for version, 0x07 for a command) and
  // the low part tells where the request ended. The last command has a length byte of 2 and so
  // needs 4 bytes, but brings 3; it gets to step 4, past the check that stops a single byte at
  // step 1.
  const Case cases[] = {
      {"version", sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4, 0, {0x00, 0x01, 0x11, 0x10}, 0x03000002},
      {"version, no output", sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 0, platform::kStatusBufferTooSmall, {},
       0x03000001},
      {"device ids", sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, 8, 0, {0x56, 0x4E, 0x37, 0x4B, 0x03, 0x00}, 0x04000002},
      {"device ids, short output", sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, 5, platform::kStatusBufferTooSmall, {},
       0x04000001},
      {"the WDM driver's info code", sensor::IOCTL_SENSOR_GET_DRV_INFO, {}, 8, platform::kStatusInvalidDeviceRequest,
       {}, 0x01000001},
      {"pipe read of nothing", sensor::IOCTL_SENSOR_READ_PIPE, {}, 0, platform::kStatusInvalidParameter, {},
       0x05000001},
      {"pipe write of nothing", sensor::IOCTL_SENSOR_WRITE_PIPE, {}, 0, platform::kStatusBufferTooSmall, {},
       0x06000001},
      {"command of one byte", sensor::IOCTL_SENSOR_COMMAND, {0x01}, 16, platform::kStatusBufferTooSmall, {},
       0x07000001},
      {"command shorter than its length byte", sensor::IOCTL_SENSOR_COMMAND, {0xF8, 2, 19}, 16,
       platform::kStatusBufferTooSmall, {}, 0x07000004},
  };
  for (const Case& c : cases) {
    const auto reply = Control(*handle_, c.code, c.input, c.output_size);
    EXPECT_EQ(reply.result.status, c.status) << c.what;
    EXPECT_EQ(reply.output, c.output) << c.what;
    for (int look = 0; look < 2; ++look) {  // reading the record leaves it as it is
      const sensor::SensorLastError record = LastError(*handle_);
      EXPECT_EQ(record.status, c.status) << c.what;
      EXPECT_EQ(record.step, c.step) << c.what;
    }
  }
  // The record takes 48 bytes, status, step and 40 reserved ones, so 47 is one too few.
  EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_GET_LAST_ERROR, {}, 47).result.status,
            platform::kStatusBufferTooSmall);
}

TEST_F(NtvCap64Test, CommandsRunWholeTransactionsIntoTheOutputBuffer) {
  ExpectInfoWorks();
  const sensor::SensorLastError record = LastError(*handle_);
  EXPECT_EQ(record.status, 0u);
  // A command that went through ends at step 0x0C, beyond the steps at which the failing commands
  // in the tests below stop.
  EXPECT_EQ(record.step, 0x0700000Cu);
  EXPECT_EQ(Bytes(std::begin(record.reserved), std::end(record.reserved)), Bytes(40, 0));

  // A sensor status other than 0 is the sensor's answer, not a failed request.
  EXPECT_EQ(Command(*handle_, sensor::READ_MEMORY, {0, 0, 0, 4}).output, (Bytes{0x11, 0, 0, 0, 0}));
  EXPECT_EQ(sensor_.recorder->PortResets(), 0);
}

TEST_F(NtvCap64Test, AShortOutputBufferFailsAfterTheWholeReplyWasReadAndTheNextCommandWorks) {
  struct Case {
    const char* what;
    std::uint8_t code;
    Bytes payload;
    std::size_t output_size;
  };
  // Each buffer is too small for the 5 bytes of status and length plus the data: GET_INFO needs 5
  // + 4 = 9 and gets 8, a reply without data needs 5 and gets 4. The driver must still read the
  // reply to its end, or the next GET_INFO would start with the leftovers. The unchanged reset
  // count shows that it did so without resetting the device.
  const Case cases[] = {
      {"info into 8 bytes", sensor::GET_INFO, {}, 8},
      {"a reply without data into 4 bytes", sensor::CONTROL_BUZZER, {0, 0, 0}, 4},
      {"no output buffer at all", sensor::RESET, {}, 0},
  };
  for (const Case& c : cases) {
    const auto reply = Command(*handle_, c.code, c.payload, c.output_size);
    EXPECT_EQ(reply.result.status, platform::kStatusBufferTooSmall) << c.what;
    EXPECT_TRUE(reply.output.empty()) << c.what;
    EXPECT_EQ(LastError(*handle_).step, 0x0700000Bu) << c.what;
    ExpectInfoWorks();
  }
  EXPECT_EQ(sensor_.recorder->PortResets(), 0);
}

TEST_F(NtvCap64Test, TheLargestLegalReplyFitsAndOneByteMoreIsRefusedWithoutReadingIt) {
  // Builds a reply in the order of the pipe: length field, data, status byte last. The driver's
  // output has the status first, so the two layouts must not be mixed up.
  auto reply_of = [](std::uint32_t length) {
    const sensor::SensorLengthField field = sensor::EncodeReplyLength(length);
    Bytes reply(field.Bytes().begin(), field.Bytes().end());
    reply.resize(reply.size() + length, 0x5A);
    reply.push_back(0);  // status
    return reply;
  };
  const std::uint32_t largest = sensor::kSensorMaxReplyData;
  sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, reply_of(largest));
  // The 5 extra bytes are the status and the 4-byte length, which makes output[5] the first data
  // byte.
  const auto fits = Command(*handle_, sensor::CAPTURE_IMAGE, Bytes(17, 0), largest + 5);
  ASSERT_EQ(fits.result.status, platform::kStatusSuccess);
  EXPECT_EQ(fits.output.size(), largest + 5u);
  EXPECT_EQ(fits.output[5], 0x5A);

  // A replaced reply serves one command only, so it has to be set again for the second capture.
  sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, reply_of(largest));
  const auto drained = Command(*handle_, sensor::CAPTURE_IMAGE, Bytes(17, 0), largest + 4);
  EXPECT_EQ(drained.result.status, platform::kStatusBufferTooSmall);
  EXPECT_EQ(LastError(*handle_).step, 0x0700000Bu);
  ExpectInfoWorks();
  EXPECT_EQ(sensor_.recorder->PortResets(), 0);

  struct Case {
    const char* what;
    Bytes reply;
    std::size_t bytes_read;
    std::uint32_t step;
  };
  // The first reply is refused on its first byte, since 0x85 announces five length bytes. In the
  // second, 0x83 announces three, and 0x02, 0x38, 0x01 make 0x023801 = 145409, one more than the
  // 145408 bytes of 4 frames. That takes 4 reads of one byte or their equal, and no data byte may
  // follow.
  const Case malformed[] = {
      {"five length bytes", {0x85, 0, 0, 0, 0, 1, 7, 0}, 1, 0x07000007},
      {"one byte longer than 4 frames", {0x83, 0x02, 0x38, 0x01, 0x5A, 0x5A, 0}, 4, 0x07000008},
  };
  for (const Case& c : malformed) {
    // The recorder's counters run on through the loop, so each case is measured as a difference.
    // The output buffer passed below is large enough for the largest reply and cannot be what
    // fails.
    const std::size_t read_before = sensor_.recorder->OverrideBytesRead();
    const int resets_before = sensor_.recorder->PortResets();
    sensor_.recorder->OverrideReply(sensor::GET_INFO, c.reply);
    const auto reply = Command(*handle_, sensor::GET_INFO, {}, largest + 5);
    EXPECT_EQ(reply.result.status, platform::kStatusDeviceProtocolError) << c.what;
    EXPECT_EQ(LastError(*handle_).step, c.step) << c.what;
    EXPECT_EQ(sensor_.recorder->OverrideBytesRead() - read_before, c.bytes_read) << c.what;
    EXPECT_EQ(sensor_.recorder->PortResets(), resets_before + 1) << c.what;
    ExpectInfoWorks();
  }
}

TEST_F(NtvCap64Test, AFailedTransferInsideACommandResetsTheDeviceAndRawPipeFailuresDoNot) {
  struct Case {
    const char* what;
    sim::K7Fault::Kind fault;
    std::uint8_t code;
    Bytes payload;
    NtStatus status;
    std::uint32_t step;
  };
  // The steps follow the transaction: 5 sends the packet, 7 reads the first length byte, 9 the
  // data and 0x0A the status. The same short-reply fault shows up at two places: GET_INFO loses
  // part of its data, while CONTROL_BUZZER has no data and lacks only the status byte.
  const Case cases[] = {
      {"packet not taken", sim::K7Fault::Kind::kTransferTimeout, sensor::GET_INFO, {}, platform::kStatusIoTimeout,
       0x07000005},
      {"no reply", sim::K7Fault::Kind::kDropReply, sensor::GET_INFO, {}, platform::kStatusIoTimeout, 0x07000007},
      {"reply data cut short", sim::K7Fault::Kind::kShortReply, sensor::GET_INFO, {}, platform::kStatusUnsuccessful,
       0x07000009},
      {"no status byte", sim::K7Fault::Kind::kShortReply, sensor::CONTROL_BUZZER, {0, 0, 0},
       platform::kStatusIoTimeout, 0x0700000A},
  };
  // Counts the resets expected so far: each failed command adds exactly one, and the GET_INFO
  // after it adds none.
  int resets = 0;
  for (const Case& c : cases) {
    sensor_.firmware->InjectFault({c.fault, c.code});
    const auto reply = Command(*handle_, c.code, c.payload);
    EXPECT_EQ(reply.result.status, c.status) << c.what;
    EXPECT_EQ(LastError(*handle_).step, c.step) << c.what;
    EXPECT_EQ(sensor_.recorder->PortResets(), ++resets) << c.what;
    ExpectInfoWorks();
  }

  // The extra length bytes never come.
  sensor_.recorder->OverrideReply(sensor::GET_INFO, {0x82});
  // The reply is 0x82 alone, which promises two more length bytes, so the driver gets past step 7
  // and times out at step 8.
  EXPECT_EQ(Command(*handle_, sensor::GET_INFO).result.status, platform::kStatusIoTimeout);
  EXPECT_EQ(LastError(*handle_).step, 0x07000008u);
  EXPECT_EQ(sensor_.recorder->PortResets(), ++resets);

  // Raw pipes: the program owns the protocol, the device is left alone.
  EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_READ_PIPE, {}, 1).result.status, platform::kStatusIoTimeout);
  EXPECT_EQ(LastError(*handle_).step, 0x05000003u);
  // The bytes 0, 0 written below are a RESET packet, which is why the fault is set on that
  // command.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kTransferTimeout, sensor::RESET});
  EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_WRITE_PIPE, {0, 0}, 0).result.status, platform::kStatusIoTimeout);
  EXPECT_EQ(LastError(*handle_).step, 0x06000002u);
  EXPECT_EQ(sensor_.recorder->PortResets(), resets);
  ExpectInfoWorks();
}

TEST_F(NtvCap64Test, RawPipesMoveTheProtocolBytesAsTheyAre) {
  const auto written = Control(*handle_, sensor::IOCTL_SENSOR_WRITE_PIPE, {sensor::GET_INFO, 0}, 0);
  EXPECT_EQ(written.result.status, platform::kStatusSuccess);
  EXPECT_EQ(written.result.information, 0u);  // a buffered request hands back no more than its output holds
  EXPECT_EQ(LastError(*handle_).step, 0x06000004u);
  // The whole reply fits into one read of more bytes than it has.
  const auto read = Control(*handle_, sensor::IOCTL_SENSOR_READ_PIPE, {}, 64);
  EXPECT_EQ(read.result.status, platform::kStatusSuccess);
  // The pipe gives the length 4, the four data bytes and the status, 6 bytes in all. A read that
  // ends short of the 64 bytes asked for still succeeds.
  EXPECT_EQ(read.output, (Bytes{4, 1, 0, 0x10, 0x00, 0}));
  EXPECT_EQ(LastError(*handle_).step, 0x05000005u);
}

TEST_F(NtvCap64Test, TheFirstRequestAfterPlugInWaitsForTheResetAndLedSequence) {
  testing::PluggedSensor second = [&] {
    sim::K7Config config = testing::InstalledSensorConfig();
    config.serial_number = 0x4B370002;
    auto firmware = std::make_shared<sim::K7Firmware>(config);
    auto recorder = std::make_shared<testing::RecordingFunction>(firmware);
    // The hold must be in place before Plug starts the power-up operation, so the recorder is
    // built by hand here.
    recorder->Hold(sensor::RESET);  // the power-up operation stops at its first command
    const auto plugged = manager_->Plug(recorder);
    return testing::PluggedSensor{firmware, recorder, plugged.ok() ? *plugged : 0};
  }();
  auto handle = Open(second);
  ASSERT_NE(handle, nullptr);
  // The command blocks until the power-up operation has ended, so it runs on a thread of its own
  // while this one releases the held RESET. The loop below waits until that RESET is really held;
  // only then does a timeout of the future show that the request is waiting for it.
  auto request = std::async(std::launch::async, [&] { return Command(*handle, sensor::GET_INFO); });
  while (!second.recorder->Holding()) std::this_thread::yield();
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(5)), std::future_status::timeout);
  second.recorder->Release();
  EXPECT_EQ(request.get().result.status, platform::kStatusSuccess);

  // RESET, both LEDs off and the green LED on come from the power-up operation. GET_INFO is last,
  // so the waiting request was sent after the whole sequence.
  const std::vector<Bytes> expected{
      {0x00, 0x00}, {0x06, 0x04, 0x03, 0x00, 0x00, 0x00}, {0x06, 0x04, 0x02, 0x01, 0x00, 0x00}, {0x01, 0x00}};
  EXPECT_EQ(second.recorder->Packets(), expected);
  EXPECT_EQ(second.firmware->Led(1).mode, 1);
  EXPECT_EQ(second.firmware->Led(0).mode, 0);
}

TEST_F(NtvCap64Test, RemovalEndsTheLedThreadWithoutThePowerDownSequence) {
  sensor_.recorder->ForgetPackets();
  // Unlike going to sleep, removal must send no LED or buzzer packets. The traces show that the
  // LED thread still ended and the hardware was released. The open handle outlives the device, and
  // its requests fail with kStatusDeletePending.
  ASSERT_TRUE(manager_->Unplug(sensor_.instance_id).ok());
  EXPECT_TRUE(sensor_.recorder->Packets().empty());
  EXPECT_TRUE(traces_.Contains("-->NtvCapEvtDeviceD0Exit - moving to WdfPowerDeviceD3Final\n"));
  EXPECT_TRUE(traces_.Contains("<--PilotLEDThreadFunc\n"));
  EXPECT_TRUE(traces_.Contains("<--NtvCapEvtDeviceRleaseHardware\n"));
  EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4).result.status,
            platform::kStatusDeletePending);
  EXPECT_TRUE(manager_->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF).empty());
}

TEST_F(NtvCap64Test, TracesTellTheDeviceAndItsPipes) {
  for (const char* line : {"-->NtvCapEvtDeviceAdd\n", "<--NtvCapEvtDeviceAdd\n",
                           "-->NtvCapEvtDeviceD0Entry - coming from WdfPowerDeviceD3Final\n",
                           "IsDeviceHighSpeed : TRUE\n", "IsDeviceSelfPowered: FALSE\n",
                           "IsDeviceRemoteWakeable : FALSE\n"}) {
    EXPECT_TRUE(traces_.Contains(line)) << line;
  }
  const std::vector<std::string> lines = traces_.Lines();
  // The rest of this line is a value the test cannot know beforehand, so only its start is
  // compared.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) { return l.starts_with("BulkInput Pipe is 0x"); }));
  EXPECT_EQ(Control(*handle_, 0x228040, {}, 0).result.status, platform::kStatusInvalidDeviceRequest);
  EXPECT_TRUE(traces_.Contains("IoControlCode(= 0x00228040) is invalid - 0xC0000010\n"));
  // Every handler traces its entry and exit.
  (void)Control(*handle_, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4);
  (void)Control(*handle_, sensor::IOCTL_SENSOR_GET_LAST_ERROR, {}, sizeof(sensor::SensorLastError));
  (void)Control(*handle_, sensor::IOCTL_SENSOR_COMMAND, {}, 0);
  // The command request had no input at all, so its exit trace must also come when a handler gives
  // up early.
  for (const char* handler :
       {"NtvCapEvtIoDeviceControl", "ioctlGetDrvVersion", "ioctlGetLastError", "ioctlK7Command"}) {
    EXPECT_TRUE(traces_.Contains("-->" + std::string(handler) + "\n")) << handler;
    EXPECT_TRUE(traces_.Contains("<--" + std::string(handler) + "\n")) << handler;
  }
}

TEST_F(NtvCap64Test, OnlyRemoteWakeDevicesGetTheIdleAndWakePolicy) {
  // The fixture's sensor cannot wake the machine, so no policy at all may have been recorded for
  // it.
  EXPECT_FALSE(platform::wdf::RecordedPowerPolicy(sensor_.instance_id).has_value());
  sim::K7Config config = testing::InstalledSensorConfig();
  config.serial_number = 0x4B370002;
  const PluggedSensor waking = Plug(config, /*remote_wake=*/true);
  const auto policy = platform::wdf::RecordedPowerPolicy(waking.instance_id);
  ASSERT_TRUE(policy.has_value());
  ASSERT_TRUE(policy->idle.has_value());
  EXPECT_TRUE(policy->idle->usb_selective_suspend);
  EXPECT_EQ(policy->idle->idle_timeout_ms, 10'000u);
  EXPECT_EQ(policy->idle->dx_state, platform::wdf::DevicePowerState::kMaximum);
  EXPECT_TRUE(policy->idle->user_control_allowed);
  EXPECT_TRUE(policy->idle->enabled);
  ASSERT_TRUE(policy->wake.has_value());
  EXPECT_EQ(policy->wake->dx_state, platform::wdf::DevicePowerState::kMaximum);
  EXPECT_TRUE(traces_.Contains("IsDeviceRemoteWakeable : TRUE\n"));
}

TEST(NtvCap64ModuleTest, TheDeviceManagerLoadsTheDriverModuleAndBindsItsDevices) {
  // The root and the clock are declared before the manager, so they outlive it.
  testing::ScopedMachineRoot root;
  platform::FakeClock clock;
  platform::devices::DeviceManager manager;
  // A missing module must give an error and leave the manager usable, as the same manager loads
  // the real one next.
  EXPECT_EQ(platform::wdf::LoadFrameworkDriver(manager, "/nowhere/NtvCap64.dll", sensor::SensorVendorId,
                                               sensor::SensorProductId)
                .error(),
            platform::kErrorModNotFound);
  ASSERT_TRUE(
      platform::wdf::LoadFrameworkDriver(manager, NTVCAP64_MODULE, sensor::SensorVendorId, sensor::SensorProductId)
          .ok());
  const auto plugged = manager.Plug(std::make_shared<sim::K7Firmware>(testing::InstalledSensorConfig()));
  ASSERT_TRUE(plugged.ok());
  const auto paths = manager.ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF);
  ASSERT_EQ(paths.size(), 1u);
  auto handle = manager.Open(paths.front());
  ASSERT_TRUE(handle.ok());
  const auto version = Control(**handle, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4);
  EXPECT_EQ(version.output, (Bytes{0x00, 0x01, 0x11, 0x10}));
  EXPECT_EQ(Command(**handle, sensor::RESET).output, (Bytes{0, 1, 0, 0, 0, 0x07}));
}

}  // namespace
}  // namespace torven::drivers::ntvcap64
