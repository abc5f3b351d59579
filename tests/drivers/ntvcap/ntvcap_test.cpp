/*
 * Sends control requests to the NtvCap driver with a simulated sensor behind it and checks the
 * status, the bytes handed back and the packets that reached the device. The fixture plugs the
 * sensor and opens its handle; the tests then work through Control or the pipe helpers. The
 * recorder's packet list tells a request refused up front from one that got as far as the bus. The
 * capture test runs the whole path: authentication, packet, frames, decryption and a comparison
 * with the firmware's source images.
 */
#include "drivers/ntvcap/ntvcap_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/driver_wdm.h"
#include "sensor/sensor_identity.h"
#include "tests/drivers/ntvcap/ntvcap_test_support.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;
using testing::Bytes;
using testing::Control;
using testing::PluggedSensor;
using testing::PipeRequest;

class NtvCapTest : public testing::SensorMachineTest {
 protected:
  // Members are initialised in the order of their declaration, so sensor_ is plugged before Open
  // uses it. Packets recorded up to here are dropped, because the tests compare the whole recorded
  // list with what they sent themselves.
  NtvCapTest() : SensorMachineTest(testing::SensorDriver::kNtvCap), sensor_(Plug()), handle_(Open(sensor_)) {
    sensor_.recorder->ForgetPackets();
  }

  PluggedSensor sensor_;
  std::unique_ptr<platform::devices::DeviceHandle> handle_;
};

TEST_F(NtvCapTest, InformationCodesAnswerAndEveryOtherCodeIsRefused) {
  struct Case {
    const char* what;
    std::uint32_t code;
    Bytes input;
    std::size_t output_size;
    NtStatus status;
    Bytes output;
  };
  // A known code with no buffers at all ends in kStatusBufferTooSmall, but one with a short output
  // in kStatusInvalidParameter. A reserved code gives kStatusInvalidParameter even without
  // buffers. Device ids take 6 bytes: an output of 8 gets 6 back, and one of 5 is refused.
  const Case cases[] = {
      {"version", sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 4, 0, {0x01, 0x26, 0x09, 0x06}},
      {"version, short output", sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 3, platform::kStatusInvalidParameter, {}},
      {"version, no buffers", sensor::IOCTL_SENSOR_GET_DRV_VERSION, {}, 0, platform::kStatusBufferTooSmall, {}},
      {"device ids", sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, 8, 0, {0x56, 0x4E, 0x37, 0x4B, 0x03, 0x00}},
      {"device ids, short output", sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, 5, platform::kStatusInvalidParameter, {}},
      {"device ids, no buffers", sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, 0, platform::kStatusBufferTooSmall, {}},
      {"driver info: one device object", sensor::IOCTL_SENSOR_GET_DRV_INFO, {}, 8, 0, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"driver info, short output", sensor::IOCTL_SENSOR_GET_DRV_INFO, {}, 7, platform::kStatusInvalidParameter, {}},
      {"pipe write, no buffers", sensor::IOCTL_SENSOR_WRITE_PIPE, {}, 0, platform::kStatusBufferTooSmall, {}},
      {"pipe read, no buffers", sensor::IOCTL_SENSOR_READ_PIPE, {}, 0, platform::kStatusBufferTooSmall, {}},
      {"first reserved code", sensor::kSensorReservedFirst, {}, 0, platform::kStatusInvalidParameter, {}},
      {"last reserved code", sensor::kSensorReservedLast, {1}, 4, platform::kStatusInvalidParameter, {}},
      {"the framework driver's command code", sensor::IOCTL_SENSOR_COMMAND, {0, 0}, 16,
       platform::kStatusInvalidParameter, {}},
      {"an unknown code", 0x228100, {}, 4, platform::kStatusInvalidParameter, {}},
  };
  for (const Case& c : cases) {
    const auto reply = Control(*handle_, c.code, c.input, c.output_size);
    EXPECT_EQ(reply.result.status, c.status) << c.what;
    EXPECT_EQ(reply.output, c.output) << c.what;
  }
  EXPECT_TRUE(sensor_.recorder->Packets().empty());
}

TEST_F(NtvCapTest, OneHandleAtATimeAndNoOpensInsideTheDevice) {
  const auto second = manager_->Open(PathOf(sensor_));
  EXPECT_EQ(second.error(), platform::kErrorInvalidParameter);
  for (const char* pipe : {"\\PIPE00", "\\PIPE01"}) {
    // The handle is closed first, since an open one is reason enough to refuse a second open and
    // would hide the effect of the pipe name. Opening again shows that the refused attempt did not
    // leave the device taken.
    handle_.reset();
    const auto named = manager_->Open(PathOf(sensor_) + pipe);
    EXPECT_EQ(named.error(), platform::kErrorInvalidParameter) << pipe;
    handle_ = Open(sensor_);
    ASSERT_NE(handle_, nullptr);
  }
  EXPECT_EQ(sensor_.recorder->PortResets(), 0);
}

TEST_F(NtvCapTest, ACommandTransactionRunsOverPipeRequests) {
  platform::SecureBytes data;
  EXPECT_EQ(testing::PipeTransact(*handle_, Bytes{sensor::GET_INFO, 0}, data), 0);
  EXPECT_EQ(Bytes(data.begin(), data.end()), (Bytes{1, 0, 0x10, 0x00}));
  EXPECT_EQ(sensor_.recorder->Packets(), (std::vector<Bytes>{{sensor::GET_INFO, 0}}));
}

TEST_F(NtvCapTest, MalformedPipeRequestsAreRefusedWithoutATransfer) {
  // This leaves a reply waiting on the IN pipe, so that a refused read that did transfer something
  // would show as missing bytes at the end.
  ASSERT_EQ(testing::WritePipe(*handle_, {sensor::GET_INFO, 0}).result.status, platform::kStatusSuccess);
  struct Case {
    const char* what;
    std::uint32_t code;
    Bytes input;
    std::size_t output_size;
  };
  Bytes seven = PipeRequest(sensor::kSensorBulkInEndpoint, 1);
  seven.pop_back();
  Bytes nine = PipeRequest(sensor::kSensorBulkInEndpoint, 1);
  nine.push_back(0);
  // Each case breaks one size rule. A read takes exactly the 8-byte header, and 9 bytes do not fit
  // an output of 8. The first write has 8 + 3 = 11 bytes of input, below the minimum of 12; the
  // second reaches 12 but announces 5 data bytes and brings 4.
  const Case cases[] = {
      {"read with 7 bytes of input", sensor::IOCTL_SENSOR_READ_PIPE, seven, 8},
      {"read with 9 bytes of input", sensor::IOCTL_SENSOR_READ_PIPE, nine, 8},
      {"read of more than the output holds", sensor::IOCTL_SENSOR_READ_PIPE, PipeRequest(0x82, 9), 8},
      {"write of 11 bytes", sensor::IOCTL_SENSOR_WRITE_PIPE, PipeRequest(0x01, 3, {0xF8, 1, 0x0A}), 0},
      {"write of a length beyond its data", sensor::IOCTL_SENSOR_WRITE_PIPE, PipeRequest(0x01, 5, {0xF9, 2, 0x0A, 7}),
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Control(*handle_, c.code, c.input, c.output_size).result.status, platform::kStatusInvalidParameter)
        << c.what;
  }
  EXPECT_EQ(sensor_.recorder->Packets().size(), 1u);  // GET_INFO only
  // The GET_INFO reply is still whole: nothing was read from it.
  EXPECT_EQ(testing::ReadPipe(*handle_, 1).output, Bytes{4});
}

TEST_F(NtvCapTest, AWriteSendsTheHeadersLengthOfData) {
  // The input carries 5 data bytes and the header says 4, so the trailing 0xEE must not reach the
  // sensor.
  const auto written =
      Control(*handle_, sensor::IOCTL_SENSOR_WRITE_PIPE,
              PipeRequest(sensor::kSensorBulkOutEndpoint, 4, {sensor::WRITE_REGISTER, 2, 0x0A, 7, 0xEE}), 0);
  EXPECT_EQ(written.result.status, platform::kStatusSuccess);
  EXPECT_EQ(written.result.information, 0u);
  EXPECT_EQ(sensor_.recorder->Packets(), (std::vector<Bytes>{{sensor::WRITE_REGISTER, 2, 0x0A, 7}}));
}

TEST_F(NtvCapTest, PipeRequestsNameTheirEndpoint) {
  struct Case {
    const char* what;
    std::uint32_t code;
    Bytes input;
    std::size_t output_size;
  };
  const Case cases[] = {
      {"write to an endpoint the device lacks", sensor::IOCTL_SENSOR_WRITE_PIPE, PipeRequest(0x03, 2, {1, 0}), 0},
      {"read from an endpoint the device lacks", sensor::IOCTL_SENSOR_READ_PIPE, PipeRequest(0x84, 1), 1},
      {"write to the IN pipe", sensor::IOCTL_SENSOR_WRITE_PIPE, PipeRequest(0x82, 2, {1, 0}), 0},
      {"read from the OUT pipe", sensor::IOCTL_SENSOR_READ_PIPE, PipeRequest(0x01, 1), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Control(*handle_, c.code, c.input, c.output_size).result.status, platform::kStatusInvalidParameter)
        << c.what;
  }
  EXPECT_TRUE(sensor_.recorder->Packets().empty());
}

TEST_F(NtvCapTest, ACaptureThroughPipeRequestsGivesTheSimulatorsImage) {
  veinprovider::SensorSession session;
  // The session filled here is needed again after the capture, to decrypt the frames.
  ASSERT_EQ(veinprovider::SensorAuthenticateAnyKey(session, testing::PipeSender(*handle_)), 0);
  Bytes payload(17, 0);
  payload[0] = 2;
  payload[1] = payload[2] = payload[3] = 64;
  const auto packet = sensor::EncodeSensorPacket(sensor::CAPTURE_IMAGE, payload);
  ASSERT_TRUE(packet.has_value());
  platform::SecureBytes frames;
  ASSERT_EQ(testing::PipeTransact(*handle_, packet->Bytes(), frames), 0);
  ASSERT_EQ(frames.size(), 2 * sensor::kFrameSize);
  ASSERT_EQ(veinprovider::SensorDecryptFrames(session, frames), 0);
  const auto sources = sensor_.firmware->LastSourceImages();
  ASSERT_EQ(sources.size(), 2u);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Only the first image row of each frame is compared. Frame 1 starts at kFrameSize, and its
    // pixels begin kFrameImageFirstColumn bytes further on; the size checks above keep these
    // pointers inside the buffer.
    const std::uint8_t* row0 = frames.data() + i * sensor::kFrameSize + sensor::kFrameImageFirstColumn;
    EXPECT_TRUE(std::equal(row0, row0 + sensor::kImageWidth, sources[i].begin())) << "frame " << i;
  }
}

TEST_F(NtvCapTest, APipeReadLongerThanAFrameIsRefusedByTheBus) {
  // The output is as long as the read asks for, so a short buffer cannot be the cause of the
  // refusal. PipeTransact stays below this limit by reading at most kFrameSize bytes at a time.
  std::vector<std::uint8_t> output(sensor::kFrameSize + 1);
  const auto read = handle_->IoControl(sensor::IOCTL_SENSOR_READ_PIPE,
                                       PipeRequest(sensor::kSensorBulkInEndpoint, sensor::kFrameSize + 1), output);
  EXPECT_EQ(read.status, platform::kStatusInvalidParameter);
}

}  // namespace
}  // namespace torven::drivers::ntvcap
