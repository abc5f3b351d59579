// Frame capture over pipe requests: the simulator's own images, the
// library's answers to the capture statuses, and replies whose length field
// no reader may believe.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::Bytes;

class SensorCaptureTest : public testing::SensorWdmTest {
 protected:
  SensorCaptureTest() : sensor_(Plug()), device_(OpenSensor(sensor_)) { parameters_ = {64, 64, 64, 0}; }

  int Capture(int frames) { return CaptureFrames(device_, frames); }
  Bytes SensorImages() const { return SensorImagesOf(sensor_); }
  bool FrameBufferZero() const {
    return std::ranges::all_of(device_->frame_buffer, [](std::uint8_t b) { return b == 0; });
  }

  testing::PluggedSensor sensor_;
  SensorDevice* device_;
};

TEST_F(SensorCaptureTest, PipeRequestsBringTheSimulatorsImagesForOneToFourFrames) {
  ASSERT_NE(device_, nullptr);
  for (const int frames : {1, 4, 2}) {
    ASSERT_EQ(Capture(frames), 1) << frames;
    EXPECT_EQ(image_, SensorImages()) << frames;
    EXPECT_TRUE(FrameBufferZero()) << frames;
  }
  // The capture went out as one 19-byte packet: the count and the parameters.
  const auto packets = sensor_.recorder->Packets();
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back(), (Bytes{0x12, 0x11, 2, 64, 64, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SensorCaptureTest, AFrameCountOutside1To4Gives29WithoutARequest) {
  ASSERT_NE(device_, nullptr);
  for (const int frames : {0, 5, -1}) {
    EXPECT_EQ(Capture(frames), kSensorResultBadFrameCount) << frames;
    EXPECT_TRUE(ImageUntouched());
  }
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::CAPTURE_IMAGE), 0);
  EXPECT_EQ(SensorCaptureFrames(device_, 1, nullptr, image_.data()), kSensorResultBadArgument);
}

TEST_F(SensorCaptureTest, CaptureStatusesAreAnsweredAsTheyCameWithoutAnImage) {
  ASSERT_NE(device_, nullptr);
  const int challenges = sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus1, sensor::CAPTURE_IMAGE});
  EXPECT_EQ(Capture(1), 0x10001);  // no re-authentication in this library
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE), challenges);
  EXPECT_TRUE(ImageUntouched());
  ASSERT_EQ(SensorControl(device_, 3, 9, 0), 1);  // the caller authenticates again
  EXPECT_EQ(SensorControl(device_, 3, 4, 0), kSensorResultRequestFailed);  // a key the sensor lacks
  ASSERT_EQ(SensorControl(device_, 3, 9, 0), 1);

  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus2, sensor::CAPTURE_IMAGE});
  EXPECT_EQ(Capture(2), kSensorResultCaptureRetry);
  EXPECT_TRUE(ImageUntouched());
  EXPECT_TRUE(FrameBufferZero());
  // Status 0 with fewer frames than asked for hands nothing out.
  sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, sensor::EncodeSensorReply(0, Bytes(sensor::kFrameSize, 1)));
  EXPECT_EQ(Capture(2), kSensorResultRequestFailed);
  EXPECT_TRUE(ImageUntouched());
  ASSERT_EQ(Capture(2), 1);
  EXPECT_EQ(image_, SensorImages());
}

TEST_F(SensorCaptureTest, ALengthFieldBeyondTheLargestReplyIsNotBelievedAndTheSensorIsReopened) {
  ASSERT_NE(device_, nullptr);
  SetRecoveryCount(1);
  struct Case {
    const char* what;
    Bytes reply;
  };
  const Case cases[] = {
      {"five length bytes", {0x85, 0, 0, 0, 0, 1, 0}},
      {"one byte more than four frames", {0x83, 0x02, 0x38, 0x01, 0}},
      {"4 GiB", {0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, c.reply);
    const std::size_t read_before = sensor_.recorder->OverrideBytesRead();
    const std::uint64_t start = platform::clock::MonotonicMs();
    EXPECT_EQ(Capture(1), kSensorResultReopened) << c.what;
    EXPECT_EQ(platform::clock::MonotonicMs() - start, 3000u) << c.what;  // the settle time only
    EXPECT_TRUE(ImageUntouched()) << c.what;
    // Only the length field was read, never the data it names.
    EXPECT_LE(sensor_.recorder->OverrideBytesRead() - read_before, 5u) << c.what;
    ASSERT_EQ(Capture(1), 1) << c.what;
    EXPECT_EQ(image_, SensorImages()) << c.what;
  }
}

}  // namespace
}  // namespace torven::veinprovider
