// Frame capture: images equal the sensor's own, one re-authentication on
// request, and no image from a reply that is not what was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::Bytes;

// Each test starts with one plugged sensor and a record already opened on it. The constructor body
// fills the base class's parameters_, which has to exist before it can be set and so can't join
// the initialiser list.
class SensorCaptureTest : public testing::SensorInterfaceTest {
 protected:
  SensorCaptureTest() : sensor_(Plug()), device_(OpenSensor(sensor_)) { parameters_ = {64, 64, 64, 0}; }

  int Capture(int frames) { return CaptureFrames(device_, frames); }
  Bytes SensorImages() const { return SensorImagesOf(sensor_); }

  // Must stay declared before device_: members are initialised in declaration order, and opening
  // the record needs the plugged sensor.
  testing::PluggedSensor sensor_;
  SensorDevice* device_;
};

TEST_F(SensorCaptureTest, TheEnumeratedSensorCapturesTheSensorsOwnImages) {
  // The fixture's record is given back first, so that the open by id further down is the one that
  // the captures use.
  ASSERT_EQ(SensorClose(device_), 1);
  std::vector<char> list(1024);
  std::uint32_t count = 0;
  ASSERT_EQ(SensorEnumDevices(list.data(), 1024, &count), 1);
  ASSERT_EQ(count, 1u);
  const char* id = nullptr;
  // An entry begins with a pointer to its id text. It is copied out with memcpy because a char
  // buffer promises no alignment for a pointer. The text lies in the same buffer, so the list must
  // outlive the id.
  std::memcpy(&id, list.data(), sizeof id);
  // The provider turns the id into its unit id and back with "%08x".
  char unit[16];
  std::snprintf(unit, sizeof unit, "%08x", static_cast<unsigned>(std::stoul(id, nullptr, 16)));
  ASSERT_EQ(SensorOpenById(&device_, unit), 1);

  // The counts rise, so the frame buffer has to grow on the way to 4 frames. An image frame is 244
  // * 142 = 34,648 bytes, less than the 36,352 that a frame takes in the frame buffer.
  for (const int frames : {1, 2, 4}) {
    ASSERT_EQ(Capture(frames), 1) << frames;
    EXPECT_EQ(image_, SensorImages()) << frames;
    EXPECT_EQ(image_.size(), frames * 244u * 142u);
  }
  // The frames must not stay in the record once the image has been handed out: the buffer keeps
  // its size but holds only zeros.
  EXPECT_TRUE(std::ranges::all_of(device_->frame_buffer, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(device_->frame_buffer.size(), 4 * 36'352u + 6);  // grown once, kept
}

TEST_F(SensorCaptureTest, BadArgumentsAreRefusedWithoutADeviceRequest) {
  // Taken before the refused calls and compared after them, so a single packet sent by one of them
  // would show.
  const std::size_t packets = sensor_.recorder->Packets().size();
  EXPECT_EQ(Capture(0), kSensorResultBadArgument);
  EXPECT_EQ(Capture(5), kSensorResultBadArgument);
  EXPECT_EQ(Capture(-1), kSensorResultBadArgument);
  EXPECT_EQ(SensorCaptureFrames(device_, 1, nullptr, image_.data()), kSensorResultBadArgument);
  EXPECT_EQ(SensorCaptureFrames(device_, 1, parameters_.data(), nullptr), kSensorResultBadArgument);
  // A missing record has its own code, even when the other arguments are good.
  EXPECT_EQ(SensorCaptureFrames(nullptr, 1, parameters_.data(), image_.data()), kSensorResultBadDevice);
  EXPECT_EQ(sensor_.recorder->Packets().size(), packets);
}

TEST_F(SensorCaptureTest, AnAuthenticationRequestIsAnsweredOnceAndTheCaptureRepeated) {
  // Opening the sensor has already sent challenges, so only the difference counts. No capture has
  // been made yet, so captures are counted from zero.
  const int challenges = sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE);
  // The first capture is answered with status 1, the request to authenticate. The library searches
  // the keys again and repeats the capture, which makes two capture commands for one call.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus1, sensor::CAPTURE_IMAGE});
  ASSERT_EQ(Capture(1), 1);
  EXPECT_EQ(image_, SensorImages());
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::AUTH_CHALLENGE) - challenges, 10);  // keys 0 to 9, once
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::CAPTURE_IMAGE), 2);

  // Now the repeat is refused as well. The library gives up instead of authenticating a second
  // time, so the total rises from 2 captures to 4 and the caller's image stays as it was.
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus1, sensor::CAPTURE_IMAGE, 2});
  EXPECT_EQ(Capture(1), kSensorResultRequestFailed);
  EXPECT_TRUE(ImageUntouched());
  EXPECT_EQ(sensor_.recorder->CountOf(sensor::CAPTURE_IMAGE), 4);
}

TEST_F(SensorCaptureTest, OnlyAWholeSuccessfulReplyHandsOutImages) {
  // Builds the raw bytes of a reply: length field, data, status. The length counts the data alone,
  // without the status byte. The filler is not zero, so data left behind in the frame buffer would
  // be noticed.
  auto reply = [](std::uint8_t status, std::size_t data_size) {
    const sensor::SensorLengthField field = sensor::EncodeReplyLength(static_cast<std::uint32_t>(data_size));
    Bytes bytes(field.Bytes().begin(), field.Bytes().end());
    bytes.resize(bytes.size() + data_size, 0x33);
    bytes.push_back(status);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes reply;
    int result;
  };
  const Case cases[] = {
      {"retry", reply(2, 2 * sensor::kFrameSize), kSensorResultCaptureRetry},
      {"one frame of two", reply(0, sensor::kFrameSize), kSensorResultRequestFailed},
      {"half a frame more", reply(0, 2 * sensor::kFrameSize + sensor::kFrameSize / 2), kSensorResultRequestFailed},
      {"no data", reply(0, 0), kSensorResultRequestFailed},
      {"a failure status", reply(3, 2 * sensor::kFrameSize), kSensorResultRequestFailed},
  };
  // With room for 4 frames, even the reply of two and a half frames fits, so it must be refused
  // for its length and not for lack of space.
  ASSERT_EQ(Capture(4), 1);  // the frame buffer holds 4 frames from now on
  for (const Case& c : cases) {
    sensor_.recorder->OverrideReply(sensor::CAPTURE_IMAGE, c.reply);
    EXPECT_EQ(Capture(2), c.result) << c.what;
    EXPECT_TRUE(ImageUntouched()) << c.what;
    EXPECT_TRUE(std::ranges::all_of(device_->frame_buffer, [](std::uint8_t b) { return b == 0; })) << c.what;
  }
  // The refused replies have not spoiled the record: the next ordinary capture works without a
  // reopen.
  ASSERT_EQ(Capture(2), 1);
  EXPECT_EQ(image_, SensorImages());
}

TEST_F(SensorCaptureTest, LedsBuzzerAndInfoReachTheSensor) {
  // Selector 1 reaches the first LED only, so only the first memory entry becomes valid.
  ASSERT_EQ(SensorControlPilotLed(device_, 1, 2, 75, 75), 1);
  EXPECT_EQ(sensor_.firmware->Led(0).mode, 2);
  EXPECT_TRUE(device_->led_memory[0].valid);
  EXPECT_FALSE(device_->led_memory[1].valid);
  sensor_.firmware->InjectFault({sim::K7Fault::Kind::kStatus2, sensor::CONTROL_PILOT_LED});
  // The sensor's status 2 comes back in the upper 16 bits: 2 * 65536 + 33 = 131,105. A refused
  // setting must not be remembered, so the second entry stays invalid.
  EXPECT_EQ(SensorControlPilotLed(device_, 2, 1, 0, 0), 2 * 65536 + 33);
  EXPECT_FALSE(device_->led_memory[1].valid);

  ASSERT_EQ(SensorControlBuzzer(device_, 2, 64, 3), 1);
  EXPECT_EQ(sensor_.firmware->Buzzer().parameter2, 3);

  std::array<std::uint8_t, 4> info{};
  ASSERT_EQ(SensorQueryInfo(device_, info.data()), 1);
  EXPECT_EQ(info, (std::array<std::uint8_t, 4>{1, 0, 0x10, 0x00}));
  EXPECT_EQ(SensorQueryInfo(device_, nullptr), kSensorResultBadArgument);
  EXPECT_EQ(SensorQueryInfo(nullptr, info.data()), kSensorResultBadDevice);
}

}  // namespace
}  // namespace torven::veinprovider
