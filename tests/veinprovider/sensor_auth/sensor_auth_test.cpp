/*
 * Runs the challenge-response exchange with a simulated sensor and judges the resulting session by
 * whether it decrypts the sensor's frames. Authentication fills a SensorSession with challenge,
 * nonce, session key and key number; frame decryption and the write-memory check refuse to work
 * until that has happened. Packets travel through a sender callable, which the tests wrap to watch
 * the traffic or replace to return replies of their own. The keys come from a table shared by the
 * whole process, and a failed attempt must leave an earlier session as it was.
 */
#include "veinprovider/sensor_auth/sensor_auth.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sensor/sensor_codec.h"
#include "sim/finger/finger_placement.h"
#include "tests/sim/support/simulated_sensor.h"

namespace torven::veinprovider {
namespace {

using platform::SecureBytes;
using sim::K7Fault;
using Bytes = std::vector<std::uint8_t>;

class SensorAuthTest : public torven::testing::SimulatedSensorTest {
 protected:
  // A key table set by one test would otherwise stay in force for the next test in the same
  // process.
  ~SensorAuthTest() override { ResetSensorKeyTableForTesting(); }

  // Captures one frame and decrypts it with `session`; the image part of
  // each row is compared with the sensor's own image.
  bool CaptureMatchesSource(SensorSession& session) {
    Bytes payload(sensor::kCapturePayloadSize, 0);
    payload[0] = 1;
    payload[1] = payload[2] = payload[3] = 64;
    SecureBytes frame;
    if (host_.Command(sensor::CAPTURE_IMAGE, payload, frame) != 0 || frame.size() != sensor::kFrameSize) {
      // Recorded as a failure of its own, because some tests expect false from this method and
      // would otherwise take a failed capture for a wrong key.
      ADD_FAILURE() << "capture failed";
      return false;
    }
    // Decrypts in place. The result 0 says just that the call ran; a wrong key gives 0 as well,
    // and shows only in the comparison below.
    EXPECT_EQ(SensorDecryptFrames(session, frame), 0);
    const auto sources = firmware_->LastSourceImages();
    for (std::size_t row = 0; row < sensor::kFrameRows; ++row) {
      // The image starts at a fixed column within each longer frame row, so frame and source
      // advance by different row widths. Bytes outside the image are not compared.
      const auto* from = frame.data() + row * sensor::kFrameRowBytes + sensor::kFrameImageFirstColumn;
      if (!std::equal(from, from + sensor::kImageWidth, sources.at(0).begin() + row * sensor::kImageWidth)) {
        return false;
      }
    }
    return true;
  }

  SensorSession session_;
};

TEST_F(SensorAuthTest, DirectSessionSettlesOnTheSensorsKeyAndDecryptsItsFrames) {
  ASSERT_TRUE(sim::PlaceFinger(firmware_->SerialNumber(), 1234));
  SecureBytes reply;
  ASSERT_EQ(host_.Command(sensor::RESET, {}, reply), 0);
  ASSERT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), 0);
  EXPECT_EQ(session_.key_number, 9);
  EXPECT_TRUE(session_.authenticated);
  EXPECT_TRUE(CaptureMatchesSource(session_));  // byte for byte
}

TEST_F(SensorAuthTest, KeySearchTriesNumbersZeroToFourteenInOrder) {
  std::vector<int> tried;
  const auto sender = host_.Sender();
  auto spy = [&](std::span<const std::uint8_t> packet, SecureBytes& reply) {
    // The key number stands big-endian in bytes 2 and 3 of the challenge packet. The packet is
    // then passed on, so the search runs against the real simulation and stops at 9, the sensor's
    // key.
    if (packet[0] == sensor::AUTH_CHALLENGE) tried.push_back(packet[2] << 8 | packet[3]);
    return sender(packet, reply);
  };
  ASSERT_EQ(SensorAuthenticateAnyKey(session_, spy), 0);
  EXPECT_EQ(tried, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A sensor proving key 15 is never found: 15 is not tried.
  sim::K7Config config = torven::testing::InstalledSensorConfig();
  config.key_number = 15;
  auto firmware = std::make_shared<sim::K7Firmware>(config);
  const torven::testing::PipeHost host(std::make_shared<platform::usb::UsbDevice>(firmware, nullptr));
  const auto other_sender = host.Sender();
  tried.clear();
  auto other_spy = [&](std::span<const std::uint8_t> packet, SecureBytes& reply) {
    // This spy records every packet whatever its type. The count of 15 therefore also shows that a
    // wrong key costs one packet and that no host proof follows it.
    tried.push_back(packet[2] << 8 | packet[3]);
    return other_sender(packet, reply);
  };
  SensorSession session;
  EXPECT_EQ(SensorAuthenticateAnyKey(session, other_spy), -1);
  EXPECT_EQ(tried.size(), 15u);
  EXPECT_EQ(tried.back(), 14);
  EXPECT_FALSE(session.authenticated);
}

TEST_F(SensorAuthTest, ChallengesComeFromTheRandomGenerator) {
  std::set<Bytes> challenges;
  const auto sender = host_.Sender();
  auto spy = [&](std::span<const std::uint8_t> packet, SecureBytes& reply) {
    // The challenge is what follows the four header bytes. A set drops duplicates, so five entries
    // after five runs mean that no challenge was repeated.
    challenges.emplace(packet.begin() + 4, packet.end());
    return sender(packet, reply);
  };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SensorAuthenticateKey(session_, spy, 9), kSensorResultOk);
  EXPECT_EQ(challenges.size(), 5u);
  for (const Bytes& c : challenges) {
    EXPECT_EQ(c.size(), 16u);
    // Not the counter-and-XOR form: bytes 8..15 are not made from 0..7.
    bool counter_form = true;
    // Stays true only if all eight bytes fit the pattern; random bytes do so with a chance of 1 in
    // 2^64.
    for (std::size_t i = 8; i < 16; ++i) counter_form = counter_form && c[i] == (c[i - 1] ^ c[i - 8]);
    EXPECT_FALSE(counter_form);
  }
}

TEST_F(SensorAuthTest, FailedReauthenticationKeepsTheWorkingSession) {
  ASSERT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), 0);
  const SensorSession before = session_;
  // Key 3 is not the sensor's: its proof fails, and nothing of the attempt
  // may reach the session.
  EXPECT_EQ(SensorAuthenticateKey(session_, host_.Sender(), 3), kSensorResultNotGenuine);
  EXPECT_EQ(session_.challenge, before.challenge);
  EXPECT_EQ(session_.nonce, before.nonce);
  EXPECT_EQ(session_.session_key, before.session_key);
  EXPECT_EQ(session_.key_number, 9);
  // The sensor must have kept the earlier session key as well: had the failed attempt replaced it
  // there, this frame would come out as noise.
  EXPECT_TRUE(CaptureMatchesSource(session_));  // frames still decrypt
}

TEST_F(SensorAuthTest, StaleSessionKeyGivesNoise) {
  ASSERT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), 0);
  SensorSession stale = session_;
  // Key 9 is the same as before, but a fresh challenge and nonce go into the derivation, so the
  // session key differs.
  ASSERT_EQ(SensorAuthenticateKey(session_, host_.Sender(), 9), kSensorResultOk);  // a new session key
  EXPECT_NE(stale.session_key, session_.session_key);
  EXPECT_EQ(session_.key_number, 9);  // unchanged by a single-key authentication
  EXPECT_FALSE(CaptureMatchesSource(stale));
  EXPECT_TRUE(CaptureMatchesSource(session_));
}

TEST_F(SensorAuthTest, MalformedChallengeRepliesAreRefusedBeforeAnyKeyIsComputed) {
  struct Case {
    const char* what;
    std::optional<std::uint8_t> status;
    std::size_t data_size;
  };
  // A good reply has status 0 and exactly 34 bytes. The first three rows break the size, the
  // fourth the status, and the last has no status at all, as after a failed transfer.
  const Case cases[] = {
      {"33-byte proof reply", 0, 33}, {"35 bytes", 0, 35}, {"no data", 0, 0},
      {"status 2", 2, 34},            {"failed transaction", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    int calls = 0;
    auto fake = [&](std::span<const std::uint8_t>, SecureBytes& reply) {
      ++calls;
      reply.assign(c.data_size, 0x42);
      return c.status;
    };
    SensorSession session;
    session.cipher.round = 77;  // any use of the cipher would wipe this
    UnscrambledKeyTable keys;
    EXPECT_EQ(SensorAuthenticate(session, fake, 9, keys), kSensorResultRequestFailed) << c.what;
    // One call means that the request is not repeated and that no further packet follows a bad
    // reply.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(session.cipher.round, 77) << c.what << ": the cipher ran";
    EXPECT_FALSE(session.authenticated);
  }
  SensorSession session;
  UnscrambledKeyTable keys;
  int calls = 0;
  // The return type is spelled out because std::nullopt alone would not be deduced as an optional
  // status.
  auto never = [&](std::span<const std::uint8_t>, SecureBytes&) -> std::optional<std::uint8_t> {
    ++calls;
    return std::nullopt;
  };
  // 16 and -1 lie just outside the key numbers 0 to 15. They are refused before anything is sent,
  // so calls stays 0.
  EXPECT_EQ(SensorAuthenticate(session, never, 16, keys), kSensorResultRequestFailed);
  EXPECT_EQ(SensorAuthenticate(session, never, -1, keys), kSensorResultRequestFailed);
  EXPECT_EQ(calls, 0);
}

TEST_F(SensorAuthTest, HostProofConfirmsTheHostToTheSensor) {
  EXPECT_EQ(SensorAuthConfirm(session_, host_.Sender(), 9), kSensorResultOk);
  EXPECT_TRUE(firmware_->HostConfirmed());
  // With key 4 the sensor's own proof does not match, so the host gives up with the same result as
  // a plain authentication.
  EXPECT_EQ(SensorAuthConfirm(session_, host_.Sender(), 4), kSensorResultNotGenuine);

  firmware_->InjectFault({K7Fault::Kind::kStatus2, sensor::AUTH_RESPONSE});
  // A status from the sensor is returned in the upper 16 bits with 33 in the lower: 2 * 65536 + 33
  // = 131105. A dropped reply has no status to report and gives the general request failure
  // instead.
  EXPECT_EQ(SensorAuthConfirm(session_, host_.Sender(), 9), 2 * 65536 + 33);
  firmware_->InjectFault({K7Fault::Kind::kDropReply, sensor::AUTH_RESPONSE});
  EXPECT_EQ(SensorAuthConfirm(session_, host_.Sender(), 9), kSensorResultRequestFailed);
}

TEST_F(SensorAuthTest, NoKeyTableMeansNoAuthentication) {
  const Bytes foreign(kSensorKeyTableStoredSize, 0x5A);  // a table without the sensor's key
  ASSERT_EQ(SensorSetKeyTable(foreign.data()), 1);
  // The search reports -1 once all its numbers have failed, while a single-key attempt names the
  // reason.
  EXPECT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), -1);
  EXPECT_EQ(SensorAuthenticateKey(session_, host_.Sender(), 9), kSensorResultNotGenuine);
  EXPECT_FALSE(session_.authenticated);

  // The reset makes the next call go back to the stored setting. Without it, the table set above
  // would still be used and removing the file would prove nothing.
  ResetSensorKeyTableForTesting();
  std::filesystem::remove(root() / "protected" / kSensorKeyTableSetting);
  EXPECT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), -1);
}

TEST_F(SensorAuthTest, WriteMemoryCheckAndDecryptionNeedASession) {
  std::array<std::uint8_t, 24> packet{sensor::WRITE_MEMORY, 22};
  // session_ has not been authenticated here, so both calls must refuse before using its all-zero
  // key.
  EXPECT_EQ(SensorWriteMemoryCheck(session_, packet), kAesInvalidParameter);
  Bytes frame(32);
  EXPECT_EQ(SensorDecryptFrames(session_, frame), kAesInvalidParameter);

  // Known answer (Python): with Ks 575c10b8..., the packet 08 16 00 00
  // 00 00 12 38 01 .. 08 gets the check value cb 61 aa cd 6f cd 1c 30.
  SensorSession known;
  // The flag and the session key are all the check needs, so the session is filled by hand without
  // an exchange.
  known.authenticated = true;
  const Bytes ks{0x57, 0x5c, 0x10, 0xb8, 0x5d, 0x03, 0x96, 0x25, 0xf8, 0xda, 0x94, 0x6f, 0x92, 0x75, 0xfc, 0xa9};
  std::ranges::copy(ks, known.session_key.begin());
  // Sixteen values are given for 24 bytes; the last eight become zero and are where the check
  // value is written.
  packet = {0x08, 0x16, 0, 0, 0, 0, 0x12, 0x38, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(SensorWriteMemoryCheck(known, packet), 0);
  EXPECT_EQ(Bytes(packet.begin() + 16, packet.end()), (Bytes{0xcb, 0x61, 0xaa, 0xcd, 0x6f, 0xcd, 0x1c, 0x30}));
}

TEST_F(SensorAuthTest, ClearingASessionWipesIt) {
  ASSERT_EQ(SensorAuthenticateAnyKey(session_, host_.Sender()), 0);
  session_.Clear();
  const std::array<std::uint8_t, 16> zero{};
  EXPECT_EQ(session_.session_key, zero);
  EXPECT_EQ(session_.nonce, zero);
  EXPECT_EQ(session_.challenge, zero);
  EXPECT_FALSE(session_.authenticated);
  // 0 is also a valid key number, so `authenticated` is what tells a cleared session from one that
  // settled on key 0.
  EXPECT_EQ(session_.key_number, 0);
}

}  // namespace
}  // namespace torven::veinprovider
