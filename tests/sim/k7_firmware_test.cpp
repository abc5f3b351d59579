/*
 * Drives the simulated sensor firmware with command packets over its USB pipes and checks the
 * statuses, the reply data and the state the firmware exposes. Most tests go through Send, which
 * leaves the data in reply_; those about packet boundaries, resets and time-outs use usb_
 * directly. Captures and memory writes need Authenticate first, which fills the session_ that
 * later decrypts frames and makes check values. Faults are armed with InjectFault before the
 * command they are to hit.
 */
#include "sim/k7/k7_firmware.h"

#include <gtest/gtest.h>

#include <vector>

#include "sensor/sensor_codec.h"
#include "tests/sim/support/simulated_sensor.h"

namespace torven::sim {
namespace {

using platform::SecureBytes;
using platform::usb::BusRequest;
using Bytes = std::vector<std::uint8_t>;

// A payload of `size` bytes that starts with `head`, zeros after it.
Bytes Payload(std::initializer_list<std::uint8_t> head, std::size_t size) {
  // The parentheses copy the list's bytes; resize then pads with zeros, so Payload({1}, 17) is a 1
  // followed by sixteen zeros.
  Bytes payload(head);
  payload.resize(size, 0);
  return payload;
}

class K7FirmwareTest : public torven::testing::SimulatedSensorTest {
 protected:
  // Status of a command, with its reply data in `reply_`.
  std::optional<std::uint8_t> Send(std::uint8_t code, const Bytes& payload = {}) {
    // An empty result means that the exchange gave no status at all, which differs from status 0.
    // EXPECT_FALSE(Send(...)) therefore tests for a failed transfer, not for success.
    return host_.Command(code, payload, reply_);
  }
  void Authenticate() {
    // A fatal assertion leaves just this helper, and the calling test goes on.
    ASSERT_EQ(veinprovider::SensorAuthenticateAnyKey(session_, host_.Sender()), 0);
  }

  SecureBytes reply_;
  veinprovider::SensorSession session_;
};

TEST_F(K7FirmwareTest, EveryCommandAnswersWithItsReplyForm) {
  struct Case {
    const char* what;
    std::uint8_t code;
    Bytes payload;
    std::uint8_t status;
    std::size_t data_size;
  };
  // The cases run in order on one firmware that is never authenticated: a good challenge alone is
  // not enough, so the capture after it still gets status 1. Memory is read in blocks of 8 bytes:
  // 0xFFF8 is the last block below 64 KB, 4 is not a multiple of 8, and 0x10000 lies just past the
  // end.
  const Case cases[] = {
      {"reset", sensor::RESET, {}, 0, 1},
      {"info", sensor::GET_INFO, {}, 0, 4},
      {"buzzer", sensor::CONTROL_BUZZER, {2, 0, 1}, 0, 0},
      {"pilot LED", sensor::CONTROL_PILOT_LED, {3, 1, 75, 75}, 0, 0},
      {"read memory", sensor::READ_MEMORY, {0, 0, 0xFF, 0xF8}, 0, 8},
      {"read memory, unaligned", sensor::READ_MEMORY, {0, 0, 0, 4}, kK7StatusBadArgument, 0},
      {"read memory, past 64 KB", sensor::READ_MEMORY, {0, 1, 0, 0}, kK7StatusBadArgument, 0},
      {"query word", sensor::QUERY_WORD, {1, 2, 3, 4, 0xCA, 0xFE, 0xBA, 0xBE}, 0, 4},
      {"read register", sensor::READ_REGISTER, {19}, 0, 1},
      {"write register", sensor::WRITE_REGISTER, {16, 0x40}, 0, 0},
      {"write chip id", sensor::WRITE_REGISTER, {10, 0}, kK7StatusBadArgument, 0},
      {"read register32", sensor::READ_REGISTER32, {0x04, 0x00, 0x60, 0x04}, 0, 4},
      {"write register32", sensor::WRITE_REGISTER32, {0x04, 0x00, 0x60, 0x00, 0, 0x8D, 0, 1}, 0, 0},
      {"challenge, key 16", sensor::AUTH_CHALLENGE, Payload({0, 16}, 18), kK7StatusBadArgument, 0},
      {"challenge", sensor::AUTH_CHALLENGE, Bytes(18, 0), 0, 34},
      {"capture before authentication", sensor::CAPTURE_IMAGE, Payload({1}, 17), 1, 0},
      {"host proof before authentication", sensor::AUTH_RESPONSE, Bytes(16, 0), 1, 0},
      {"write memory before authentication", sensor::WRITE_MEMORY, Bytes(22, 0), 1, 0},
      {"wrong payload length", sensor::GET_INFO, {0}, kK7StatusBadLength, 0},
      {"unknown command", 0x55, {}, kK7StatusUnknownCommand, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.code, c.payload), c.status) << c.what;
    // Refused commands must carry no data, so the size is checked for them too.
    EXPECT_EQ(reply_.size(), c.data_size) << c.what;
  }
}

TEST_F(K7FirmwareTest, RepliesCarryTheConfiguredIdentityAndKeepRegisters) {
  ASSERT_EQ(Send(sensor::RESET), 0);
  EXPECT_EQ(Bytes(reply_.begin(), reply_.end()), Bytes{0x07});
  ASSERT_EQ(Send(sensor::GET_INFO), 0);
  EXPECT_EQ(Bytes(reply_.begin(), reply_.end()), (Bytes{1, 0, 0x10, 0x00}));
  ASSERT_EQ(Send(sensor::READ_REGISTER, {10}), 0);
  EXPECT_EQ(reply_[0], 0x76);
  ASSERT_EQ(Send(sensor::READ_REGISTER, {11}), 0);
  EXPECT_EQ(reply_[0], 0x60);

  ASSERT_EQ(Send(sensor::WRITE_REGISTER, {16, 0x40}), 0);
  ASSERT_EQ(Send(sensor::READ_REGISTER, {16}), 0);
  EXPECT_EQ(reply_[0], 0x40);
  ASSERT_EQ(Send(sensor::WRITE_REGISTER32, {0x04, 0x00, 0x60, 0x00, 0x00, 0x8D, 0x00, 0x05}), 0);
  ASSERT_EQ(Send(sensor::READ_REGISTER32, {0x04, 0x00, 0x60, 0x00}), 0);
  EXPECT_EQ(Bytes(reply_.begin(), reply_.end()), (Bytes{0x00, 0x8D, 0x00, 0x05}));  // big-endian
  // The reply repeats the last four payload bytes; the first four do not appear in it.
  ASSERT_EQ(Send(sensor::QUERY_WORD, {1, 2, 3, 4, 0xCA, 0xFE, 0xBA, 0xBE}), 0);
  EXPECT_EQ(Bytes(reply_.begin(), reply_.end()), (Bytes{0xCA, 0xFE, 0xBA, 0xBE}));

  K7Config other_chip = torven::testing::InstalledSensorConfig();
  // The chip id is split over two registers, high byte in 10 and low byte in 11, so 0x7742 reads
  // as 0x77 and 0x42.
  other_chip.chip_id = 0x7742;
  const K7Firmware firmware(other_chip);
  EXPECT_EQ(firmware.Register(10), 0x77);
  EXPECT_EQ(firmware.Register(11), 0x42);
}

TEST_F(K7FirmwareTest, LedsFollowTheirMaskBitsAndTheBuzzerItsCommand) {
  // The first byte is a mask, with bit 0 for LED 0 and bit 1 for LED 1. Mask 2 sets LED 1 alone, 3
  // sets both, and the later mask 1 turns LED 0 off while LED 1 keeps mode 2.
  ASSERT_EQ(Send(sensor::CONTROL_PILOT_LED, {2, 1, 0, 0}), 0);
  EXPECT_EQ(firmware_->Led(1).mode, 1);
  EXPECT_EQ(firmware_->Led(0).mode, 0);
  ASSERT_EQ(Send(sensor::CONTROL_PILOT_LED, {3, 2, 75, 75}), 0);
  for (const int led : {0, 1}) {
    EXPECT_EQ(firmware_->Led(led).mode, 2);
    EXPECT_EQ(firmware_->Led(led).parameter1, 75);
  }
  ASSERT_EQ(Send(sensor::CONTROL_PILOT_LED, {1, 0, 0, 0}), 0);
  EXPECT_EQ(firmware_->Led(0).mode, 0);
  EXPECT_EQ(firmware_->Led(1).mode, 2);

  ASSERT_EQ(Send(sensor::CONTROL_BUZZER, {2, 64, 2}), 0);
  EXPECT_EQ(firmware_->Buzzer().mode, 2);
  EXPECT_EQ(firmware_->Buzzer().parameter1, 64);
  // Neither this silent command nor the reset below may overwrite the remembered pattern, which
  // stays at mode 2 with parameter 64.
  ASSERT_EQ(Send(sensor::CONTROL_BUZZER, {0, 0, 0}), 0);
  ASSERT_EQ(Send(sensor::RESET), 0);  // a reset stops the buzzer
  EXPECT_EQ(firmware_->Buzzer().mode, 0);
  // What it played stays known once it is still.
  EXPECT_EQ(firmware_->LastBuzzerPattern().mode, 2);
  EXPECT_EQ(firmware_->LastBuzzerPattern().parameter1, 64);
}

TEST_F(K7FirmwareTest, CapturesOneToFourEncryptedFramesOfTheRenderedImages) {
  Authenticate();
  for (const std::uint8_t count : {1, 4}) {
    Bytes payload(17, 0);
    payload[0] = count;
    payload[1] = payload[2] = payload[3] = 64;
    ASSERT_EQ(Send(sensor::CAPTURE_IMAGE, payload), 0);
    ASSERT_EQ(reply_.size(), count * sensor::kFrameSize);
    const auto sources = firmware_->LastSourceImages();
    ASSERT_EQ(sources.size(), count);
    for (const SecureBytes& image : sources) EXPECT_EQ(image.size(), sensor::kImageSize);
    // Decrypts in place, so from here on reply_ holds plain frames that can be compared with the
    // source images.
    ASSERT_EQ(veinprovider::SensorDecryptFrames(session_, reply_), 0);
    for (std::size_t i = 0; i < count; ++i) {
      // Frames lie one after another, and the picture starts kFrameImageFirstColumn bytes into a
      // frame. The comparison covers the first image row of each frame.
      const std::uint8_t* row0 = reply_.data() + i * sensor::kFrameSize + sensor::kFrameImageFirstColumn;
      EXPECT_TRUE(std::equal(row0, row0 + sensor::kImageWidth, sources[i].begin())) << "frame " << i;
    }
  }
  // The counts just outside 1 to 4 are refused even though the session is authenticated.
  for (const std::uint8_t count : {0, 5}) {
    Bytes payload(17, 0);
    payload[0] = count;
    EXPECT_EQ(Send(sensor::CAPTURE_IMAGE, payload), kK7StatusBadArgument);
  }
}

TEST_F(K7FirmwareTest, WriteMemoryNeedsTheCheckValueOfTheSession) {
  Authenticate();
  // Code and payload length come first: 22 is the 24 bytes less these two. Bytes 4 to 7 hold the
  // address 0x1238, bytes 8 to 15 the data, and the last eight stay zero until the check value is
  // made.
  std::array<std::uint8_t, 24> packet{sensor::WRITE_MEMORY, 22, 0, 0, 0x00, 0x00, 0x12, 0x38, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(veinprovider::SensorWriteMemoryCheck(session_, packet), 0);
  std::array<std::uint8_t, 24> forged = packet;
  // Byte 15 is the last data byte, so 8 becomes 0xF7 while the check value still belongs to the
  // old data.
  forged[15] ^= 0xFF;  // data changed after the check value was made
  EXPECT_EQ(host_.Transact(forged, reply_), kK7StatusCheckFailed);
  EXPECT_EQ(firmware_->MemoryBlock(0x1238), (std::array<std::uint8_t, 8>{}));
  // A refused packet must leave both memory and session as they were: the genuine packet, made
  // before the refusal, is still accepted.
  EXPECT_EQ(host_.Transact(packet, reply_), 0);
  EXPECT_EQ(firmware_->MemoryBlock(0x1238), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(Send(sensor::READ_MEMORY, {0, 0, 0x12, 0x38}), 0);
  EXPECT_EQ(Bytes(reply_.begin(), reply_.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(K7FirmwareTest, PacketsMayArriveInPiecesOrSeveralInOneTransfer) {
  // A packet is a code, a payload length and the payload, so the first one ends after five bytes
  // and the second, with length 0, starts right there.
  const Bytes two_packets{sensor::CONTROL_BUZZER, 3, 2, 0, 1, sensor::GET_INFO, 0};
  ASSERT_TRUE(usb_->WritePipe(sensor::kSensorBulkOutEndpoint, two_packets, 3000).ok());
  // Only the last packet's reply waits on the IN pipe.
  std::array<std::uint8_t, 6> info_reply{};
  const auto read = usb_->ReadPipe(sensor::kSensorBulkInEndpoint, info_reply, 3000);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.bytes, 6u);
  // A reply is the data length, the data and then the status: 4, the four info bytes, 0.
  EXPECT_EQ(info_reply, (std::array<std::uint8_t, 6>{4, 1, 0, 0x10, 0x00, 0}));
  EXPECT_EQ(firmware_->Buzzer().mode, 2);

  const Bytes led{sensor::CONTROL_PILOT_LED, 4, 2, 1, 0, 0};
  // The first three bytes are the code, the length and the mask, so the firmware must hold them
  // until the remaining three arrive.
  ASSERT_TRUE(usb_->WritePipe(sensor::kSensorBulkOutEndpoint, std::span(led).first(3), 3000).ok());
  EXPECT_EQ(firmware_->Led(1).mode, 0);  // not whole yet
  ASSERT_TRUE(usb_->WritePipe(sensor::kSensorBulkOutEndpoint, std::span(led).subspan(3), 3000).ok());
  EXPECT_EQ(firmware_->Led(1).mode, 1);
}

TEST_F(K7FirmwareTest, StatusFaultsReachTheHost) {
  Authenticate();
  const Bytes capture = Payload({1}, 17);
  firmware_->InjectFault({K7Fault::Kind::kStatus2, sensor::CAPTURE_IMAGE});
  EXPECT_EQ(Send(sensor::CAPTURE_IMAGE, capture), sensor::kSensorStatusRetry);
  EXPECT_EQ(reply_.size(), sensor::kFrameSize);  // the frame comes all the same

  // The fault waits for its own command: the GET_INFO in between passes without using it up.
  firmware_->InjectFault({K7Fault::Kind::kStatus1, sensor::CAPTURE_IMAGE});
  EXPECT_EQ(Send(sensor::GET_INFO), 0);  // another command is not hit
  EXPECT_EQ(Send(sensor::CAPTURE_IMAGE, capture), sensor::kSensorStatusAuthenticate);
  EXPECT_TRUE(reply_.empty());
  EXPECT_FALSE(firmware_->Authenticated());  // the sensor wants a new authentication
  // With the authentication gone, a capture is refused with this same status.
  EXPECT_EQ(Send(sensor::CAPTURE_IMAGE, capture), sensor::kSensorStatusAuthenticate);
}

TEST_F(K7FirmwareTest, LostRepliesAndStalledPacketsFailTheTransaction) {
  struct Case {
    K7Fault::Kind kind;
    const char* what;
    std::uint64_t waited_ms;  // a transfer that gets no answer costs its time-out
  };
  const Case cases[] = {{K7Fault::Kind::kDropReply, "dropped reply", 3000},
                        {K7Fault::Kind::kShortReply, "short reply", 0},  // a short transfer ends at once
                        {K7Fault::Kind::kTransferTimeout, "OUT time-out", 3000}};
  for (const Case& c : cases) {
    // The third field is how many commands the fault hits, hence two failing rounds and then a
    // good one.
    firmware_->InjectFault({c.kind, sensor::GET_INFO, 2});
    for (int time = 0; time < 2; ++time) {
      const std::uint64_t before = platform::clock::MonotonicMs();
      EXPECT_FALSE(Send(sensor::GET_INFO)) << c.what;
      // The wait is compared exactly, so the clock has to advance by the pipe's time-out and by
      // nothing else during the command.
      EXPECT_EQ(platform::clock::MonotonicMs() - before, c.waited_ms) << c.what;
    }
    EXPECT_EQ(Send(sensor::GET_INFO), 0) << c.what << ": armed for two commands only";
  }
  const Bytes packet{sensor::GET_INFO, 0};
  // Without a command code the fault hits whatever packet comes next. Writing to the pipe directly
  // shows the time-out status, which Send would reduce to an empty result.
  firmware_->InjectFault({K7Fault::Kind::kTransferTimeout, std::nullopt});
  EXPECT_EQ(usb_->WritePipe(sensor::kSensorBulkOutEndpoint, packet, 3000).status, platform::kStatusIoTimeout);
}

TEST_F(K7FirmwareTest, UnplugAndReenumerationLeaveTheBus) {
  struct Case {
    K7Fault fault;
    BusRequest::Kind expected;
    std::uint32_t absent_ms;
  };
  // The first fault is tied to the capture, so GET_INFO still answers; the second names no
  // command, so GET_INFO already sets it off.
  const Case cases[] = {{{K7Fault::Kind::kUnplug, sensor::CAPTURE_IMAGE}, BusRequest::Kind::kUnplug, 0},
                        {{K7Fault::Kind::kReenumerate, std::nullopt, 1, 2500}, BusRequest::Kind::kReenumerate, 2500}};
  for (const Case& c : cases) {
    std::vector<BusRequest> requests;
    auto firmware = std::make_shared<K7Firmware>(torven::testing::InstalledSensorConfig());
    // Each case needs a device of its own, since the fault takes it off the bus. The callback
    // records requests by reference, so the vector is declared before the device and outlives it.
    auto usb = std::make_shared<platform::usb::UsbDevice>(
        firmware, [&](const BusRequest& request) { requests.push_back(request); });
    const torven::testing::PipeHost host(usb);
    firmware->InjectFault(c.fault);
    EXPECT_EQ(host.Command(sensor::GET_INFO, {}, reply_).has_value(), c.fault.command.has_value());
    EXPECT_FALSE(host.Command(sensor::CAPTURE_IMAGE, Payload({1}, 17), reply_));
    // In the second case the capture meets a device that has already left, and this must not raise
    // another request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, c.expected);
    EXPECT_EQ(requests[0].absent_ms, c.absent_ms);
    EXPECT_FALSE(usb->Connected());
    // A device that is gone reports so, rather than letting the read run into its time-out.
    EXPECT_EQ(usb->ReadPipe(sensor::kSensorBulkInEndpoint, reply_, 3000).status,
              platform::kStatusDeviceNotConnected);
  }
}

TEST_F(K7FirmwareTest, ResetsDropWhatIsInFlightAndPowerUpDropsTheSession) {
  Authenticate();
  const Bytes packet{sensor::GET_INFO, 0};
  // The reply is left unread on purpose, so that the port reset has something to drop; the
  // one-byte read then times out instead of finding it.
  ASSERT_TRUE(usb_->WritePipe(sensor::kSensorBulkOutEndpoint, packet, 3000).ok());
  ASSERT_EQ(usb_->ResetPort(), platform::kStatusSuccess);
  std::array<std::uint8_t, 1> byte{};
  EXPECT_EQ(usb_->ReadPipe(sensor::kSensorBulkInEndpoint, byte, 3000).status, platform::kStatusIoTimeout);
  EXPECT_TRUE(firmware_->Authenticated());  // a port reset keeps the firmware's work

  // Power-up, unlike the port reset above, loses the authentication, so the host has to
  // authenticate again.
  firmware_->PoweredUp();
  EXPECT_FALSE(firmware_->Authenticated());
}

}  // namespace
}  // namespace torven::sim
