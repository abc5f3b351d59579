// SensorCommand's recovery when a command fails: the waits on the fake
// clock, the reopen, and what is left when the sensor stays away.
#include <gtest/gtest.h>

#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::Bytes;

constexpr std::uint64_t kTransferTimeoutMs = 3000;  // the driver's, on the failing read

class SensorRecoveryTest : public testing::SensorInterfaceTest {
 protected:
  // Plugs a sensor with these info bytes and opens it.
  void PlugAndOpen(std::uint8_t info0, std::uint8_t info1) {
    sim::K7Config config = testing::InstalledSensorConfig();
    config.info = {info0, info1, 0x10, 0x00};
    sensor_ = Plug(config);
    device_ = OpenSensor(sensor_);
    ASSERT_NE(device_, nullptr);
  }
  int Capture() { return CaptureFrames(device_, 1); }
  bool ImageIsTheSensors() const { return image_ == SensorImagesOf(sensor_); }

  testing::PluggedSensor sensor_;
  SensorDevice* device_ = nullptr;
};

TEST_F(SensorRecoveryTest, ASensorThatStaysOnTheBusIsReopenedAfterOneAndAHalfSeconds) {
  PlugAndOpen(1, 0);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  ASSERT_EQ(Capture(), 1);
  EXPECT_TRUE(ImageIsTheSensors());
  EXPECT_EQ(elapsed_ms_, kTransferTimeoutMs + 1500);
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::CAPTURE_IMAGE), 2);
  EXPECT_EQ(device_->last_system_error, 121u);  // the failed request's time-out stays on record
}

TEST_F(SensorRecoveryTest, ARenumeratingSensorIsPolledWhileListedForAtMost35Seconds) {
  for (const auto& [info0, info1] : {std::pair<std::uint8_t, std::uint8_t>{2, 5}, {2, 9}, {0, 0}}) {
    PlugAndOpen(info0, info1);
    sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
    ASSERT_EQ(Capture(), 1);
    // 71 polls of 500 ms pass 35 s; then 1.5 s; the reopen works at once.
    EXPECT_EQ(elapsed_ms_, kTransferTimeoutMs + 71 * 500 + 1500) << +info0 << ',' << +info1;
    EXPECT_TRUE(ImageIsTheSensors());
    ASSERT_EQ(SensorClose(device_), 1);
    ASSERT_TRUE(manager_->Unplug(sensor_.instance_id).ok());
  }
}

TEST_F(SensorRecoveryTest, ARenumeratedSensorIsReopenedOnceBackAndAuthenticatedAgain) {
  PlugAndOpen(2, 5);
  // The sensor stops answering, drops off 5 s later and is back 2 s after.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  ASSERT_TRUE(manager_->Reenumerate(sensor_.instance_id, 2000, 5000).ok());
  const int challenges = sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE);
  ASSERT_EQ(Capture(), 1);
  // Gone at the poll at 5 s; 1.5 s; a failed open at 6.5 s, 500 ms; back at 7 s.
  EXPECT_EQ(elapsed_ms_, 7000u);
  EXPECT_TRUE(ImageIsTheSensors());
  // The sensor lost its session while away: one key search on the repeat.
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE) - challenges, 10);
  EXPECT_EQ(SensorClose(device_), 1);
}

TEST_F(SensorRecoveryTest, ASensorThatStaysAwayLeavesARecordThatOnlyCloses) {
  PlugAndOpen(2, 5);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kDropReply, sensor::CAPTURE_IMAGE});
  ASSERT_TRUE(manager_->Reenumerate(sensor_.instance_id, 10'000, 5000).ok());
  EXPECT_EQ(Capture(), kSensorResultRequestFailed);
  // Gone at 5 s; 1.5 s; three failed opens with 500 ms after each.
  EXPECT_EQ(elapsed_ms_, 8000u);
  EXPECT_FALSE(device_->device);
  EXPECT_EQ(device_->last_system_error, 121u);  // the time-out of the failed request
  EXPECT_EQ(Capture(), kSensorResultBadDevice);
  EXPECT_EQ(SensorControlPilotLed(device_, 3, 0, 0, 0), kSensorResultBadDevice);
  EXPECT_EQ(SensorControl(device_, 24, 0, 0), kSensorResultBadDevice);
  EXPECT_EQ(SensorClose(device_), 1);
  platform::clock::Sleep(10'000);  // the sensor is back
  EXPECT_EQ(FreeRecords(), 64);
}

TEST_F(SensorRecoveryTest, AnUnplugDuringACommandFailsAtOnceAndTheRecordStillCloses) {
  PlugAndOpen(2, 5);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kUnplug, sensor::CAPTURE_IMAGE});
  EXPECT_EQ(Capture(), kSensorResultRequestFailed);
  EXPECT_EQ(elapsed_ms_, 0u);  // the path left the list: no waiting
  EXPECT_EQ(Capture(), kSensorResultBadDevice);
  EXPECT_EQ(SensorClose(device_), 1);
  EXPECT_EQ(SensorClose(device_), kSensorResultBadDevice);
  Plug();
  EXPECT_EQ(FreeRecords(), 64);
}

}  // namespace
}  // namespace torven::veinprovider
