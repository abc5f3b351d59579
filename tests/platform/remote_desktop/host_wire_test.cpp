/*
 * Builds packets, channel lists and chunks with the module's own encoders, then checks what the
 * decoders accept and what they refuse; no socket is involved. The record and list cases each
 * stand alone. In the chunk test one ChunkCollector lives through the whole test, so what each Add
 * returns depends on the chunks given to it before.
 */
#include "platform/remote_desktop/host_wire.h"

namespace torven::platform::remote_desktop {
namespace {

// The cast lets a case ask for a kind that has no enumerator, such as 9. The two fields fixed at 0
// leave kind, total and body size as all that varies.
std::vector<std::uint8_t> Packet(std::uint32_t kind, std::uint32_t total, std::size_t body) {
  Record record{static_cast<RecordKind>(kind), 0, total, 0, std::vector<std::uint8_t>(body, 7)};
  return EncodeRecord(record);
}

TEST(HostWireTest, RecordsOutsideTheirBoundsAreNotDecoded) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    bool decoded;
  };
  // The first case shows that a body of exactly kChunkBytes still decodes. The size cases then
  // step one past a bound: kChunkBytes + 1 bytes, 11 bytes of a message of 10, a total of
  // kMaxMessageBytes + 1.
  const Case cases[] = {
      {"a full chunk", Packet(2, 5000, kChunkBytes), true},
      {"a chunk over 1600 bytes", Packet(2, 5000, kChunkBytes + 1), false},
      {"a chunk longer than its message", Packet(2, 10, 11), false},
      {"a message over the cap", Packet(2, static_cast<std::uint32_t>(kMaxMessageBytes + 1), 1), false},
      {"an unknown kind", Packet(9, 0, 0), false},
      {"kind 0", Packet(0, 0, 0), false},
      {"a disconnect with a body", Packet(3, 0, 1), false},
      {"an open with a long name", Packet(4, 0, 8), false},
      {"a short header", std::vector<std::uint8_t>(15, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRecord(c.packet).has_value(), c.decoded) << c.what;
}

TEST(HostWireTest, ChannelListsHoldUpToThirtyShortPrintableNames) {
  // Seven letters is the longest name that passes, and equal names in one list are kept.
  const std::vector<std::string> thirty(30, "VCNRBSP");
  EXPECT_EQ(DecodeChannelList(EncodeChannelList(thirty)).value(), thirty);
  EXPECT_FALSE(DecodeChannelList(EncodeChannelList(std::vector<std::string>(31, "A"))));
  for (const char* bad : {"TOOLONG8", "A B", ""}) {
    EXPECT_FALSE(DecodeChannelList(EncodeChannelList({bad}))) << bad;
  }
  const std::uint8_t unterminated[] = {'A', 'B'};
  EXPECT_FALSE(DecodeChannelList(unterminated));
}

TEST(HostWireTest, ChunksOfAMessageCollectBackAndStrayOnesAreDropped) {
  // Two full chunks and one of 5 bytes, so the middle chunk is neither first nor last.
  std::vector<std::uint8_t> message(2 * kChunkBytes + 5);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 31);
  const auto chunks = SplitIntoChunks(message, 3);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].flags, kChunkFirst);
  EXPECT_EQ(chunks[2].flags, kChunkLast);

  ChunkCollector collector;
  EXPECT_EQ(collector.Add(chunks[1]), ChunkCollector::Step::kBroken);  // no first chunk yet
  EXPECT_EQ(collector.Add(chunks[0]), ChunkCollector::Step::kMore);
  EXPECT_EQ(collector.Add(chunks[1]), ChunkCollector::Step::kMore);
  EXPECT_EQ(collector.Add(chunks[2]), ChunkCollector::Step::kComplete);
  EXPECT_EQ(collector.message(), message);

  // A first chunk starts a new message after a complete one.
  EXPECT_EQ(collector.Add(chunks[0]), ChunkCollector::Step::kMore);
  EXPECT_EQ(collector.Add(chunks[2]), ChunkCollector::Step::kBroken);  // a chunk went missing

  // An empty message still travels as one chunk, and the collector takes it right after a broken
  // message.
  const auto empty = SplitIntoChunks({}, 0);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(collector.Add(empty[0]), ChunkCollector::Step::kComplete);
  EXPECT_TRUE(collector.message().empty());
}

}  // namespace
}  // namespace torven::platform::remote_desktop
