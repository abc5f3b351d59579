// NtvCap64 across the machine's sleep: the pilot-LED thread turns the LEDs
// and the buzzer off before the device powers down and restores the LED
// memory when it comes back.
#include <gtest/gtest.h>

#include "tests/drivers/ntvcap64/ntvcap64_test_support.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::drivers::ntvcap64 {
namespace {

using testing::Bytes;
using testing::Command;
using testing::Control;

const Bytes kLedsOff{0x06, 0x04, 0x03, 0x00, 0x00, 0x00};
const Bytes kGreenOn{0x06, 0x04, 0x02, 0x01, 0x00, 0x00};
const Bytes kBuzzerStop{0x05, 0x03, 0x00, 0x00, 0x00};

class NtvCap64PowerTest : public testing::SensorMachineTest {
 protected:
  NtvCap64PowerTest() : sensor_(Plug()), handle_(Open(sensor_)) {
    // The first request waits for the power-up operation.
    EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4).result.status, platform::kStatusSuccess);
  }

  // Sleeps and wakes the machine; returns the packets sent meanwhile, once
  // the resume operation has ended (a request waits for it).
  std::vector<Bytes> SleepAndWake() {
    sensor_.recorder->ForgetPackets();
    manager_->SleepMachine();
    sleep_packets_ = sensor_.recorder->Packets();
    sensor_.recorder->ForgetPackets();
    manager_->WakeMachine();
    EXPECT_EQ(Control(*handle_, sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4).result.status, platform::kStatusSuccess);
    return sensor_.recorder->Packets();
  }

  testing::PluggedSensor sensor_;
  std::unique_ptr<platform::devices::DeviceHandle> handle_;
  std::vector<Bytes> sleep_packets_;
};

TEST_F(NtvCap64PowerTest, PowerDownTurnsLedsAndBuzzerOffAndResumeWithoutLedCommandsRestoresTheGreenLed) {
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_BUZZER, {2, 64, 2}).result.status, platform::kStatusSuccess);
  const int resets = sensor_.recorder->PortResets();
  const std::vector<Bytes> resumed = SleepAndWake();
  EXPECT_EQ(sleep_packets_, (std::vector<Bytes>{kLedsOff, kBuzzerStop}));
  EXPECT_EQ(resumed, (std::vector<Bytes>{kLedsOff, kGreenOn}));
  EXPECT_EQ(sensor_.recorder->PortResets(), resets + 1);  // the resume resets the device first
  EXPECT_EQ(sensor_.recorder->PowerUps(), 2);             // plug-in and wake
  EXPECT_EQ(sensor_.firmware->Led(1).mode, 1);
  EXPECT_EQ(sensor_.firmware->Buzzer().mode, 0);
}

TEST_F(NtvCap64PowerTest, ResumeRestoresTheLastSuccessfulLedCommandOfEachLed) {
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_PILOT_LED, {3, 2, 75, 75}).output[0], 0);
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_PILOT_LED, {2, 1, 10, 20}).output[0], 0);
  // Neither a refused command nor a packet of another length is remembered.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus2, sensor::CONTROL_PILOT_LED});
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_PILOT_LED, {1, 0, 0, 0}).output[0], 2);
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_PILOT_LED, {1, 0, 0}).output[0], sim::kK7StatusBadLength);

  const std::vector<Bytes> resumed = SleepAndWake();
  EXPECT_EQ(resumed, (std::vector<Bytes>{kLedsOff, {0x06, 0x04, 0x01, 2, 75, 75}, {0x06, 0x04, 0x02, 1, 10, 20}}));
  EXPECT_EQ(sensor_.firmware->Led(0).mode, 2);
  EXPECT_EQ(sensor_.firmware->Led(0).parameter1, 75);
  EXPECT_EQ(sensor_.firmware->Led(1).parameter2, 20);
}

TEST_F(NtvCap64PowerTest, AFailedCommandEndsThePowerDownAndTheResume) {
  ASSERT_EQ(Command(*handle_, sensor::CONTROL_PILOT_LED, {3, 2, 75, 75}).output[0], 0);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CONTROL_PILOT_LED, 2});
  const std::vector<Bytes> resumed = SleepAndWake();
  // Both LEDs off failed each time: no buzzer stop, no LED restored.
  EXPECT_EQ(sleep_packets_, std::vector<Bytes>{kLedsOff});
  EXPECT_EQ(resumed, std::vector<Bytes>{kLedsOff});
  EXPECT_TRUE(traces_.Contains("K7Command (CONTROL_PILOT_LED:BOTH:OFF) failed - 0xC00000B5\n"));
  EXPECT_EQ(Command(*handle_, sensor::GET_INFO).result.status, platform::kStatusSuccess);
}

}  // namespace
}  // namespace torven::drivers::ntvcap64
