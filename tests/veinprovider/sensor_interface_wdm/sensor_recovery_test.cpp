// SensorRecover: a reply that cannot be read closes the sensor and reopens
// it in place "RECOVERY_NUM" times at most, on the fake clock; the record
// stays its holder's throughout, and a sensor that does not come back
// leaves a record that answers 18 until its holder closes it.
#include <gtest/gtest.h>

#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::Bytes;

constexpr std::uint64_t kTransferTimeoutMs = 3000;  // the driver's, on the read that gets no reply
constexpr std::uint64_t kSettleMs = 3000;
constexpr std::uint64_t kRetryPauseMs = 700;

class SensorRecoveryTest : public testing::SensorWdmTest {
 protected:
  void PlugAndOpen() {
    sensor_ = Plug();
    device_ = OpenSensor(sensor_);
    ASSERT_NE(device_, nullptr);
  }
  int Capture() { return CaptureFrames(device_, 1); }
  bool ImageIsTheSensors() const { return image_ == SensorImagesOf(sensor_); }
  // The sensor leaves the bus at the library's first look after `after_ms`
  // and comes back `absent_ms` after that look.
  void TakeAwayLater(std::uint32_t after_ms, std::uint32_t absent_ms) {
    ASSERT_TRUE(manager_->Reenumerate(sensor_.instance_id, absent_ms, after_ms).ok());
  }

  testing::PluggedSensor sensor_;
  SensorDevice* device_ = nullptr;
};

TEST_F(SensorRecoveryTest, ALostReplyReopensAfter3000MsRetries700MsLaterAndReplaysTheLeds) {
  SetRecoveryCount(2);
  PlugAndOpen();
  ASSERT_EQ(SensorControlPilotLed(device_, 1, 1, 5, 6), 1);
  ASSERT_EQ(SensorControlPilotLed(device_, 2, 2, 7, 8), 1);
  // The reply is lost (3 s); the sensor is due to leave the bus 5 s from now,
  // which the first reopen (at 6 s) sees, and is back half a second later,
  // so the second reopen (at 6.7 s) works.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  TakeAwayLater(5000, 500);
  const int challenges = sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE);
  EXPECT_EQ(Capture(), kSensorResultReopened);
  EXPECT_EQ(elapsed_ms_, kTransferTimeoutMs + kSettleMs + kRetryPauseMs);
  // Reopened in place: the same record, authenticated again, LEDs as they were.
  EXPECT_EQ(device_->state, SensorRecordState::kOpen);
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE) - challenges, 10);  // keys 0 to 9
  EXPECT_EQ(sensor_.firmware->Led(0).mode, 1);
  EXPECT_EQ(sensor_.firmware->Led(0).parameter1, 5);
  EXPECT_EQ(sensor_.firmware->Led(1).mode, 2);
  EXPECT_EQ(sensor_.firmware->Led(1).parameter2, 8);
  // The caller repeats the capture.
  ASSERT_EQ(Capture(), 1);
  EXPECT_TRUE(ImageIsTheSensors());
  EXPECT_EQ(SensorClose(device_), 1);
}

TEST_F(SensorRecoveryTest, WithRecoveryNum0TheReadsFailureIsAnsweredAndNothingIsReopened) {
  SetRecoveryCount(0);
  PlugAndOpen();
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  const int resets = sensor_.recorder->CountOf(sensor::RESET);
  EXPECT_EQ(Capture(), kSensorResultRequestFailed);
  EXPECT_EQ(elapsed_ms_, kTransferTimeoutMs);
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::RESET), resets);
  EXPECT_EQ(device_->state, SensorRecordState::kLost);
  EXPECT_EQ(Capture(), kSensorResultBadDevice);
  EXPECT_EQ(SensorControlPilotLed(device_, 3, 0, 0, 0), kSensorResultBadDevice);
  // The holder's close frees the lost record, and the sensor opens again.
  EXPECT_EQ(SensorClose(device_), 1);
  EXPECT_EQ(SensorClose(device_), kSensorResultBadDevice);
  device_ = OpenSensor(sensor_);
  EXPECT_EQ(SensorClose(device_), 1);
}

TEST_F(SensorRecoveryTest, ASensorThatStaysAwayIsTriedFourTimesByDefaultAndItsRecordStaysHeld) {
  PlugAndOpen();
  ASSERT_EQ(SensorControlPilotLed(device_, 2, 1, 0, 0), 1);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  TakeAwayLater(5000, 60'000);
  EXPECT_EQ(Capture(), kSensorResultRequestFailed);
  EXPECT_EQ(elapsed_ms_, kTransferTimeoutMs + kSettleMs + 4 * kRetryPauseMs);
  EXPECT_EQ(device_->state, SensorRecordState::kLost);
  EXPECT_FALSE(device_->device);
  EXPECT_TRUE(device_->frame_buffer.empty());
  // Another open does not get the lost record while its holder keeps it.
  platform::clock::Sleep(60'000);  // the sensor is back
  SensorDevice* other = OpenSensor(sensor_);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, device_);
  EXPECT_EQ(SensorControl(device_, 5, 0, 0), kSensorResultBadDevice);
  EXPECT_EQ(SensorClose(other), 1);
  EXPECT_EQ(SensorClose(device_), 1);
}

TEST_F(SensorRecoveryTest, AReopenInPlaceGoesBackToTheSameSensorWhenAnotherIsListedFirst) {
  SetRecoveryCount(1);
  const testing::PluggedSensor first = Plug(SensorConfig(0x4B370001));
  sensor_ = Plug(SensorConfig(0x4B370002));
  device_ = OpenSensor(sensor_);
  ASSERT_NE(device_, nullptr);
  // A length field no reader believes: the reply is lost, the sensor reopened.
  sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, {0x85, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Capture(), kSensorResultReopened);
  EXPECT_EQ(first.recorder->Packets().size(), 0u);
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE), 20);  // keys 0 to 9, twice
  ASSERT_EQ(Capture(), 1);
  EXPECT_TRUE(ImageIsTheSensors());
  EXPECT_EQ(SensorClose(device_), 1);
}

TEST_F(SensorRecoveryTest, AFailedAuthenticationExchangeDoesNotRecoverInsideAnOpen) {
  SetRecoveryCount(3);
  sensor_ = Plug();
  // The first key's challenge gets no reply: the open's search goes on with
  // the next key instead of reopening the sensor under itself.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::AUTH_CHALLENGE});
  const std::uint64_t start = platform::clock::MonotonicMs();
  device_ = OpenSensor(sensor_);
  ASSERT_NE(device_, nullptr);
  EXPECT_EQ(platform::clock::MonotonicMs() - start, kTransferTimeoutMs);
  EXPECT_EQ(SensorClose(device_), 1);
}

}  // namespace
}  // namespace torven::veinprovider
