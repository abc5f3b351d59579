/*
 * Checks the byte layouts of the sensor codec in both directions. Packets are a code, one length
 * byte and the payload; replies are a length field, the data and a status byte; command outputs
 * are a status, a four-byte length and the data. The reply tests build on each other: first the
 * length field alone, then whole replies in a buffer, and last replies fetched piece by piece
 * through a Source that records the size of each read.
 */
#include "sensor/sensor_codec.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace torven::sensor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length is a single byte, so 255 bytes of payload is the most a packet can carry and 256 is
// refused rather than truncated.
TEST(SensorPacketTest, EncodesCodeLengthAndPayload) {
  const Bytes payload{0x00, 0x09, 1, 2, 3};
  const auto packet = EncodeSensorPacket(AUTH_CHALLENGE, payload);
  ASSERT_TRUE(packet);
  EXPECT_EQ(Bytes(packet->Bytes().begin(), packet->Bytes().end()), (Bytes{0x20, 5, 0x00, 0x09, 1, 2, 3}));
  EXPECT_EQ(packet->Code(), AUTH_CHALLENGE);
  EXPECT_EQ(Bytes(packet->Payload().begin(), packet->Payload().end()), payload);

  const auto reset = EncodeSensorPacket(RESET, {});
  ASSERT_TRUE(reset);
  EXPECT_EQ(Bytes(reset->Bytes().begin(), reset->Bytes().end()), (Bytes{0x00, 0x00}));

  EXPECT_TRUE(EncodeSensorPacket(QUERY_WORD, Bytes(255, 7)));
  EXPECT_FALSE(EncodeSensorPacket(QUERY_WORD, Bytes(256, 7)));
}

// The reported size includes the two header bytes, 2 + 4 = 6, and is thus the offset at which the
// next packet begins.
TEST(SensorPacketTest, DecodesOnlyWholePackets) {
  const Bytes stream{0x06, 0x04, 0x02, 0x01, 0x00, 0x00, 0x00};  // a LED packet, then a RESET begun
  const auto led = DecodeSensorPacket(stream);
  ASSERT_TRUE(led);
  EXPECT_EQ(led->code, CONTROL_PILOT_LED);
  EXPECT_EQ(led->size, 6u);
  EXPECT_EQ(Bytes(led->payload.begin(), led->payload.end()), (Bytes{0x02, 0x01, 0x00, 0x00}));
  EXPECT_FALSE(DecodeSensorPacket(std::span(stream).subspan(6)));  // one byte of the next
  EXPECT_FALSE(DecodeSensorPacket(std::span(stream).first(5)));    // payload cut short
  EXPECT_FALSE(DecodeSensorPacket({}));
}

// A first byte below 0x80 is the length itself. Otherwise its low seven bits count the big-endian
// length bytes that follow: 82 8E 00 has two, and 0x8E00 is 36352. The largest length accepted is
// 0x023800, or 145408. Longer forms than needed still decode, such as 81 00 for 0.
TEST(ReplyLengthTest, LengthFieldsDecodeAsSpecified) {
  struct Case {
    Bytes field;
    std::optional<std::uint32_t> length;
  };
  const Case cases[] = {
      {{0x00}, 0},
      {{0x01}, 1},
      {{0x7F}, 127},
      {{0x80}, 0},  // long form without length bytes
      {{0x81, 0x80}, 128},
      {{0x81, 0x00}, 0},
      {{0x82, 0x8E, 0x00}, 36352},
      {{0x83, 0x02, 0x38, 0x00}, 145408},
      {{0x84, 0x00, 0x02, 0x38, 0x00}, 145408},
      {{0x83, 0x02, 0x38, 0x01}, std::nullopt},        // beyond the largest legal reply
      {{0x84, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},  // would not even fit 32 bits of data
      {{0x85, 0, 0, 0, 0, 1}, std::nullopt},           // more than 4 length bytes
      {{0xFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto extra = std::span(c.field).subspan(1);
    EXPECT_EQ(DecodeReplyLength(c.field[0], extra), c.length) << "first byte " << int(c.field[0]);
  }
  EXPECT_EQ(ReplyLengthExtraBytes(0x84), 4u);
  EXPECT_FALSE(ReplyLengthExtraBytes(0x85));
  // The count of extra bytes must be the one announced.
  EXPECT_FALSE(DecodeReplyLength(0x82, Bytes{0x8E}));
  // A short-form first byte announces no extra bytes, so even one is refused.
  EXPECT_FALSE(DecodeReplyLength(0x05, Bytes{0x00}));
}

// The lengths sit on both sides of each change in field size: 127 still fits the first byte, 128
// needs one extra byte and 256 needs two.
TEST(ReplyLengthTest, EncodesTheShortestField) {
  struct Case {
    std::uint32_t length;
    Bytes field;
  };
  const Case cases[] = {{0, {0x00}},          {127, {0x7F}},
                        {128, {0x81, 0x80}},  {255, {0x81, 0xFF}},
                        {256, {0x82, 0x01, 0x00}}, {36352, {0x82, 0x8E, 0x00}},
                        {145408, {0x83, 0x02, 0x38, 0x00}}};
  for (const Case& c : cases) {
    const SensorLengthField field = EncodeReplyLength(c.length);
    EXPECT_EQ(Bytes(field.Bytes().begin(), field.Bytes().end()), c.field) << c.length;
    EXPECT_EQ(DecodeReplyLength(field.bytes[0], field.Bytes().subspan(1)), c.length);
  }
}

// The size counts the length field, the data and the status: 1 + 2 + 1 = 4.
TEST(SensorReplyTest, ParsesWholeRepliesAndRefusesBrokenOnes) {
  const Bytes wire{0x02, 0xAB, 0xCD, 0x00, 0xEE};
  const auto reply = ParseSensorReply(wire);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 0);
  EXPECT_EQ(Bytes(reply->data.begin(), reply->data.end()), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(reply->size, 4u);  // the 0xEE after it is not part of it

  // 0x80 is the long form with no length bytes, meaning length 0, so the status follows at once.
  const Bytes empty_wire{0x80, 0x02};
  const auto empty = ParseSensorReply(empty_wire);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 2);
  EXPECT_TRUE(empty->data.empty());

  // In order: nothing at all, data without a status, a missing length byte, 128 bytes stated with
  // one present, and five length bytes.
  const Bytes broken[] = {{}, {0x02, 0xAB, 0xCD}, {0x81}, {0x81, 0x80, 1}, {0x85, 0, 0, 0, 0, 0, 0}};
  for (const Bytes& bytes : broken) EXPECT_FALSE(ParseSensorReply(bytes)) << bytes.size() << " bytes";
}

TEST(SensorReplyTest, EncodedRepliesParseBack) {
  for (const std::size_t size : {0u, 1u, 34u, 127u, 128u, 36352u, 145408u}) {
    Bytes data(size);
    // The byte counter wraps from 255 to 0, giving data that changes at each position, so a
    // shifted copy would not compare equal.
    std::iota(data.begin(), data.end(), std::uint8_t{3});
    const Bytes wire = EncodeSensorReply(1, data);
    const auto reply = ParseSensorReply(wire);
    ASSERT_TRUE(reply) << size;
    EXPECT_EQ(reply->size, wire.size());
    EXPECT_EQ(reply->status, 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reply->data.begin(), reply->data.end()));
  }
}

// A byte source of the kind every reply reader has: reads of exact sizes.
struct Source {
  explicit Source(Bytes wire) : bytes(std::move(wire)) {}
  Bytes bytes;
  std::size_t at = 0;
  std::vector<std::size_t> reads;
  // Notes the size before checking it, so a failed read shows up in `reads` too. `at` moves only
  // after a full copy and never passes the end, which keeps the subtraction from wrapping.
  bool operator()(std::span<std::uint8_t> into) {
    reads.push_back(into.size());
    if (bytes.size() - at < into.size()) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
    at += into.size();
    return true;
  }
};

// The first byte, 0x82, tells how many length bytes to fetch, hence reads of 1, 2, 36352 and 1.
// With length 0 the data read is left out altogether, and `data`, still full from the first reply,
// must come back empty.
TEST(SensorReplyTest, ReadsARepliesPiecesInTheirOrder) {
  Bytes frame(36352, 0x5A);
  Source source(EncodeSensorReply(2, frame));
  Bytes data;
  EXPECT_EQ(ReadSensorReply(source, data), 2);
  EXPECT_EQ(data, frame);
  EXPECT_EQ(source.reads, (std::vector<std::size_t>{1, 2, 36352, 1}));

  Source no_data({0x00, 0x00});
  EXPECT_EQ(ReadSensorReply(no_data, data), 0);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(no_data.reads, (std::vector<std::size_t>{1, 1}));
}

// Lengths are judged before any data is fetched. 0x7FFFFF is over the limit and ends after the
// length bytes, while 0x86 announces six of them and ends after the first byte. The last two
// sources run dry, one within its data and one before its status.
TEST(SensorReplyTest, ReadingStopsAtAMalformedLengthOrAFailedRead) {
  Bytes data;
  Source oversized({0x83, 0x7F, 0xFF, 0xFF, 0x00});
  EXPECT_FALSE(ReadSensorReply(oversized, data));
  EXPECT_EQ(oversized.reads, (std::vector<std::size_t>{1, 3}));  // no data read for it

  Source too_many({0x86, 0, 0, 0, 0, 0, 1});
  EXPECT_FALSE(ReadSensorReply(too_many, data));
  EXPECT_EQ(too_many.reads, (std::vector<std::size_t>{1}));

  Source cut({0x03, 1, 2});
  EXPECT_FALSE(ReadSensorReply(cut, data));
  Source no_status({0x01, 9});
  EXPECT_FALSE(ReadSensorReply(no_status, data));
}

// Here the status comes first and the length is little-endian, unlike in a reply: 03 00 00 00 is
// 3. The byte after the stated data is ignored.
TEST(CommandOutputTest, ParsesStatusLengthAndData) {
  const Bytes output{0x02, 0x03, 0x00, 0x00, 0x00, 7, 8, 9, 0xFF};
  const auto parsed = ParseCommandOutput(output);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->status, 2);
  EXPECT_EQ(Bytes(parsed->data.begin(), parsed->data.end()), (Bytes{7, 8, 9}));

  const Bytes empty_output{0x00, 0, 0, 0, 0};
  const auto empty = ParseCommandOutput(empty_output);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->data.empty());

  // For the last entry, the 5 header bytes plus 0xFFFFFFFF would come to 4 in 32-bit arithmetic
  // and seem to fit the 5 bytes given.
  const Bytes broken[] = {
      {0x00, 0, 0, 0},                  // shorter than its header
      {0x00, 0x04, 0, 0, 0, 1, 2, 3},   // fewer data than stated
      {0x00, 0x01, 0x38, 0x02, 0x00},   // 145,409 bytes stated
      {0x00, 0xFF, 0xFF, 0xFF, 0xFF},   // a length that would wrap
  };
  for (const Bytes& bytes : broken) EXPECT_FALSE(ParseCommandOutput(bytes)) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace torven::sensor
