/*
 * Drives a UsbDevice through its pipes, control transfers and port reset, with an EchoFunction
 * behind it. Bulk data goes from WritePipe into the function's queue and comes back through
 * ReadPipe, while standard control requests are checked byte by byte against the descriptors the
 * function supplies. Bus requests made by the function are collected in a vector instead of being
 * acted on. Time-outs are measured on the replaceable clock, so the expected durations are exact.
 */
#include "platform/usb.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "tests/platform/devices/fake_usb_function.h"

namespace torven::platform::usb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::EchoFunction;

class UsbDeviceTest : public ::testing::Test {
 protected:
  FakeClock clock_;
  std::shared_ptr<EchoFunction> function_ = std::make_shared<EchoFunction>(0x1234ABCD);
  std::vector<BusRequest> requests_;
  // Members are initialised in declaration order, and this one takes function_ and a callback that
  // appends to requests_, so it has to stay below both.
  UsbDevice device_{function_, [this](const BusRequest& request) { requests_.push_back(request); }};
};

TEST_F(UsbDeviceTest, BulkPipesMoveBytesAndAllowShortReads) {
  const Bytes sent{1, 2, 3, 4, 5};
  const TransferResult written = device_.WritePipe(0x01, sent, 3000);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.bytes, 5u);
  // Five bytes are waiting. The first read fills its two-byte buffer, and the second asks for 16
  // and succeeds with the remaining three, so a short read is not an error.
  Bytes head(2), rest(16);
  EXPECT_EQ(device_.ReadPipe(0x82, head, 3000).bytes, 2u);
  const TransferResult short_read = device_.ReadPipe(0x82, rest, 3000);
  ASSERT_TRUE(short_read.ok());
  EXPECT_EQ(short_read.bytes, 3u);
  EXPECT_EQ(head, (Bytes{1, 2}));
  EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 3), (Bytes{3, 4, 5}));
}

TEST_F(UsbDeviceTest, PipesAreCheckedAgainstTheConfiguration) {
  Bytes buffer(4);
  EXPECT_EQ(device_.WritePipe(0x82, buffer, 3000).status, kStatusInvalidParameter);  // an IN endpoint
  EXPECT_EQ(device_.WritePipe(0x02, buffer, 3000).status, kStatusInvalidParameter);  // not configured
  // 0x01 is configured but is an OUT endpoint, while 0x81 has the IN direction but is not
  // configured. Both are refused with the same status.
  EXPECT_EQ(device_.ReadPipe(0x01, buffer, 3000).status, kStatusInvalidParameter);
  EXPECT_EQ(device_.ReadPipe(0x81, buffer, 3000).status, kStatusInvalidParameter);
}

TEST_F(UsbDeviceTest, ADeviceThatDoesNotAnswerCostsTheTimeOutOnTheInjectableClock) {
  Bytes buffer(4);
  const std::uint64_t start = clock::MonotonicMs();
  // Nothing has been written yet, so the echo queue is empty and the function gives no response
  // until the time-out has passed.
  EXPECT_EQ(device_.ReadPipe(0x82, buffer, 3000).status, kStatusIoTimeout);
  EXPECT_EQ(clock::MonotonicMs() - start, 3000u);
  function_->silent = true;
  EXPECT_EQ(device_.WritePipe(0x01, buffer, 500).status, kStatusIoTimeout);
  // The start time is not taken again, so this is the sum of both waits: 3000 + 500.
  EXPECT_EQ(clock::MonotonicMs() - start, 3500u);
}

TEST_F(UsbDeviceTest, StandardControlRequestsAreAnsweredByTheBus) {
  Bytes descriptor(64);
  // The setup fields are request type, request, value, index and length. The high byte of the
  // value is the descriptor type, here 1 for the device, and the low byte is the descriptor index.
  const TransferResult device = device_.ControlTransfer({0x80, kRequestGetDescriptor, 0x0100, 0, 64}, descriptor, 1000);
  ASSERT_TRUE(device.ok());
  ASSERT_EQ(device.bytes, 18u);
  // Two-byte fields are little-endian, so vendor 0x4E56 appears as 0x56, 0x4E and product 0x4B37
  // as 0x37, 0x4B. The first byte is the length of 18 and the last is the number of
  // configurations.
  EXPECT_EQ(Bytes(descriptor.begin(), descriptor.begin() + 18),
            (Bytes{18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x56, 0x4E, 0x37, 0x4B, 0x03, 0x00, 0, 0, 0, 1}));

  const TransferResult configuration =
      device_.ControlTransfer({0x80, kRequestGetDescriptor, 0x0200, 0, 64}, descriptor, 1000);
  ASSERT_TRUE(configuration.ok());
  // 9 + 9 + 2 * 7 = 32, which the configuration descriptor also carries as its total length in
  // bytes 2 and 3.
  EXPECT_EQ(configuration.bytes, 32u);  // configuration, interface and two endpoint descriptors
  EXPECT_EQ(Bytes(descriptor.begin(), descriptor.begin() + 9), (Bytes{9, 2, 32, 0, 1, 1, 0, 0x80, 50}));
  EXPECT_EQ(Bytes(descriptor.begin() + 9, descriptor.begin() + 18), (Bytes{9, 4, 0, 0, 2, 0xFF, 0, 0, 0}));
  // The packet size of 512 is 0x0200, sent low byte first.
  EXPECT_EQ(Bytes(descriptor.begin() + 18, descriptor.begin() + 25), (Bytes{7, 5, 0x01, 2, 0x00, 0x02, 0}));
  EXPECT_EQ(Bytes(descriptor.begin() + 25, descriptor.begin() + 32), (Bytes{7, 5, 0x82, 2, 0x00, 0x02, 0}));

  // A shorter wLength gets the first bytes only (the first read of a driver).
  Bytes first(9);
  EXPECT_EQ(device_.ControlTransfer({0x80, kRequestGetDescriptor, 0x0200, 0, 9}, first, 1000).bytes, 9u);
  // The value must match the configuration's own number, the 1 in the sixth byte of its
  // descriptor. No configuration has the number 2, so the next request fails.
  EXPECT_TRUE(device_.ControlTransfer({0x00, kRequestSetConfiguration, 1, 0, 0}, {}, 1000).ok());
  EXPECT_FALSE(device_.ControlTransfer({0x00, kRequestSetConfiguration, 2, 0, 0}, {}, 1000).ok());
}

TEST_F(UsbDeviceTest, OtherControlRequestsGoToTheFunction) {
  Bytes data(4);
  // 0xC0 marks a vendor request from device to host, which the bus passes on to
  // EchoFunction::Control. That fills the buffer for request 0x42 and stalls on 0x43.
  const TransferResult vendor = device_.ControlTransfer({0xC0, 0x42, 0, 0, 4}, data, 1000);
  ASSERT_TRUE(vendor.ok());
  EXPECT_EQ(data, (Bytes{0x42, 0x42, 0x42, 0x42}));
  EXPECT_EQ(device_.ControlTransfer({0xC0, 0x43, 0, 0, 4}, data, 1000).status, kStatusUnsuccessful);  // stall
}

TEST_F(UsbDeviceTest, PortResetReachesTheFunction) {
  ASSERT_TRUE(device_.WritePipe(0x01, Bytes{9, 9}, 3000).ok());
  // The reset has to fall between the write and the read: it empties the echo queue, so the read
  // below times out instead of returning the two nines.
  EXPECT_EQ(device_.ResetPort(), kStatusSuccess);
  EXPECT_EQ(function_->resets, 1);
  Bytes buffer(2);
  EXPECT_EQ(device_.ReadPipe(0x82, buffer, 3000).status, kStatusIoTimeout);  // what was in flight is gone
}

TEST_F(UsbDeviceTest, AFunctionThatLeavesTheBusIsGoneAtOnceAndReportedOnce) {
  // The hook runs inside BulkOut, so the function leaves the bus in the middle of the write.
  // Unplug comes second and must add no request of its own.
  function_->on_out = [](UsbPort& port) {
    port.Reenumerate(1500);
    port.Unplug();  // a device that has left cannot leave again
  };
  ASSERT_TRUE(device_.WritePipe(0x01, Bytes{1}, 3000).ok());  // the packet went out before it left
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].kind, BusRequest::Kind::kReenumerate);
  EXPECT_EQ(requests_[0].absent_ms, 1500u);
  EXPECT_FALSE(device_.Connected());
  Bytes buffer(1);
  EXPECT_EQ(device_.ReadPipe(0x82, buffer, 3000).status, kStatusDeviceNotConnected);
  EXPECT_EQ(device_.WritePipe(0x01, buffer, 3000).status, kStatusDeviceNotConnected);
  EXPECT_EQ(device_.ControlTransfer({0x80, kRequestGetDescriptor, 0x0100, 0, 18}, buffer, 1000).status,
            kStatusDeviceNotConnected);
  EXPECT_EQ(device_.ResetPort(), kStatusDeviceNotConnected);
}

}  // namespace
}  // namespace torven::platform::usb
