// Message framing on the channel: the header, the client's chunk joining,
// the server's reads, and the pad byte that keeps the two in step.
#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "remotesensor/protocol/chunk_assembler.h"
#include "remotesensor/protocol/read_assembler.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/protocol/vc_messages.h"

namespace torven::remotesensor {
namespace {

// Checks both directions of the channel's framing on plain byte vectors, with no real channel.
// Chunks with flags go through ChunkAssembler, while ReadAssembler pulls scripted reads and has
// only their sizes to tell where a message ends. A message that fills its last 1600-byte read
// would therefore look unfinished, which is why PadForServerReads adds a byte to it. Counting
// supplies bytes that rise by one and wrap after 255, so a lost or misplaced piece shows up in a
// comparison.
std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The header takes 20 bytes, so 19 are refused and 20 give an empty payload. With bytes 1 to 21,
// the first four read little-endian as 0x04030201, the last four header bytes, 17 to 20, as
// 0x14131211, and byte 21 is the whole payload.
TEST(VCMessageTest, SplitDropsMessagesWithoutAWholeHeader) {
  EXPECT_FALSE(SplitMessage(Counting(19)));
  const std::vector<std::uint8_t> bytes = Counting(21, 1);
  const std::optional<VCMessage> split = SplitMessage(bytes);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->header.sequence, 0x04030201u);
  EXPECT_EQ(split->header.thread_id, 0x14131211u);
  ASSERT_EQ(split->payload.size(), 1u);
  EXPECT_EQ(split->payload[0], 21);
  EXPECT_TRUE(SplitMessage(Counting(20))->payload.empty());
}

// The known values are not one unbroken range: 0x0306 is accepted but 0x0304 is not, and 0x2003
// lies just past 0x2002. MakeVCData has to agree with IsVCDataType by returning null for the
// unknown ones.
TEST(VCMessageTest, OnlyTheTwentyTwoTypesAreKnown) {
  EXPECT_TRUE(IsVCDataType(0x0306));
  EXPECT_TRUE(IsVCDataType(0x2002));
  for (std::uint32_t unknown : {0x0000u, 0x0006u, 0x0104u, 0x0304u, 0x2003u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(IsVCDataType(unknown)) << unknown;
    EXPECT_EQ(MakeVCData(unknown), nullptr) << unknown;
  }
}

// Zero is a multiple of 1600 too, yet an empty message stays empty. 1600 becomes 1601 and 3200
// becomes 3201, while sizes that already end in a short read are left alone.
TEST(VCMessageTest, OnlyWholeChunkMultiplesArePadded) {
  for (const auto& [size, padded] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 0}, {20, 20}, {1599, 1599}, {1600, 1601}, {1601, 1601}, {3200, 3201}}) {
    const std::vector<std::uint8_t> bytes = Counting(size, 1);
    CSecureBuffer message(bytes.data(), bytes.size());
    PadForServerReads(message);
    ASSERT_EQ(message.size(), padded) << size;
    if (padded != size) {
      EXPECT_EQ(message.data()[size], 0);
    }
  }
}

// In the cases below, flag 1 starts a message, 0 continues it, 2 ends it and 3 is a whole message
// in one chunk.
struct Chunk {
  std::vector<std::uint8_t> bytes;
  std::uint32_t flags;
};

TEST(ChunkAssemblerTest, FlagsDelimitMessages) {
  const auto a = Counting(3, 0x10);
  const auto b = Counting(2, 0x20);
  const auto c = Counting(1, 0x30);
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<std::vector<std::uint8_t>> messages;
  };
  // A chunk with flag 8 is skipped without disturbing the message around it, so a, b, c give a and
  // c. In the last case b arrives with flag 0 and no first chunk, and still opens the message that
  // c ends.
  const std::vector<Case> cases = {
      {"first, middle, middle, last join in order", {{a, 1}, {b, 0}, {c, 0}, {a, 2}}, {Joined({a, b, c, a})}},
      {"a second first discards what was collected", {{a, 1}, {b, 1}, {c, 2}}, {Joined({b, c})}},
      {"only", {{c, 3}}, {c}},
      {"other flags are ignored", {{a, 5}, {b, 4}}, {}},
      {"ignored flags inside a message", {{a, 1}, {b, 8}, {c, 2}}, {Joined({a, c})}},
      {"two messages in a row", {{a, 3}, {b, 1}, {c, 2}}, {a, Joined({b, c})}},
      {"a message after a complete one starts afresh", {{a, 3}, {b, 0}, {c, 2}}, {a, Joined({b, c})}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ChunkAssembler assembler;
    std::vector<std::vector<std::uint8_t>> messages;
    for (const Chunk& chunk : test.chunks) {
      // The bytes are copied out at once, because the assembler goes on to build the next message.
      if (assembler.Add(chunk.bytes, chunk.flags)) messages.emplace_back(assembler.message().begin(), assembler.message().end());
    }
    EXPECT_EQ(messages, test.messages);
  }
}

TEST(ChunkAssemblerTest, AMessageOverTheCapIsDroppedUntilTheNextFirstChunk) {
  // This is exactly the cap, so it fits alone but not after the four bytes already collected.
  const std::vector<std::uint8_t> huge(kMaxRelayMessageBytes);
  const auto small = Counting(4);
  ChunkAssembler assembler;
  EXPECT_FALSE(assembler.Add(small, kChunkFirst));
  EXPECT_FALSE(assembler.Add(huge, kChunkMiddle));  // one byte over: dropped
  // The last chunk of a dropped message must not be delivered as a short message of its own.
  EXPECT_FALSE(assembler.Add(small, kChunkLast));
  EXPECT_TRUE(assembler.message().empty());
  ASSERT_TRUE(assembler.Add(small, kChunkOnly));
  EXPECT_EQ(assembler.message().size(), 4u);
  EXPECT_TRUE(assembler.Add(huge, kChunkOnly));  // exactly the cap is kept
}

// A channel whose reads hand out scripted pieces, then silence.
class ScriptedChannel {
 public:
  // Each entry is the result of one read: a vector is delivered data and nullopt is a failed read.
  // Once the queue is empty, reads return 0.
  explicit ScriptedChannel(std::deque<std::optional<std::vector<std::uint8_t>>> reads) : reads_(std::move(reads)) {}

  // Queues `message` as the channel delivers it: 1600-byte reads, then the rest.
  static std::deque<std::optional<std::vector<std::uint8_t>>> Reads(const std::vector<std::uint8_t>& message) {
    std::deque<std::optional<std::vector<std::uint8_t>>> reads;
    // A 1601-byte message gives pieces of 1600 and 1, a 3200-byte one gives two full pieces with
    // no short one after them, and an empty one gives none.
    for (std::size_t at = 0; at < message.size(); at += kChannelChunkLength) {
      const std::size_t size = std::min(kChannelChunkLength, message.size() - at);
      reads.emplace_back(std::vector<std::uint8_t>(message.begin() + at, message.begin() + at + size));
    }
    return reads;
  }

  // The returned function keeps a pointer to this channel, so the channel must outlive the
  // assembler that reads from it. Failed and silent reads are counted as well.
  ChannelRead Reader() {
    return [this](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
      ++read_count_;
      if (reads_.empty()) return 0;
      std::optional<std::vector<std::uint8_t>> next = std::move(reads_.front());
      reads_.pop_front();
      if (!next) return std::nullopt;
      std::copy(next->begin(), next->end(), into.begin());
      return next->size();
    };
  }

  int read_count() const { return read_count_; }

 private:
  std::deque<std::optional<std::vector<std::uint8_t>>> reads_;
  int read_count_ = 0;
};

TEST(ReadAssemblerTest, ServerReadsEndAMessageAtTheFirstShortRead) {
  // The fake clock lets the pauses between silent reads be measured exactly.
  platform::FakeClock clock;
  struct Case {
    const char* name;
    std::size_t size;
    ReadOutcome outcome;
    int reads;
  };
  const std::vector<Case> cases = {
      {"1599 bytes: one read, complete", 1599, ReadOutcome::kMessage, 1},
      {"1601 bytes: 1600 and 1", 1601, ReadOutcome::kMessage, 2},
      {"nothing waiting", 0, ReadOutcome::kNoMessage, 1},
      {"3200 bytes unpadded: silence after full pieces drops it after 100 empty reads", 3200, ReadOutcome::kFailed,
       2 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> message = Counting(c.size);
    ScriptedChannel channel(ScriptedChannel::Reads(message));
    ReadAssembler assembler(channel.Reader());
    const std::uint64_t start = platform::clock::MonotonicMs();
    ASSERT_EQ(assembler.ReadMessage(), c.outcome);
    EXPECT_EQ(channel.read_count(), c.reads);
    if (c.outcome == ReadOutcome::kMessage) {
      EXPECT_EQ(std::vector<std::uint8_t>(assembler.message().begin(), assembler.message().end()), message);
    } else {
      EXPECT_TRUE(assembler.message().empty());
    }
    if (c.outcome == ReadOutcome::kFailed) {
      // The 100 empty reads have 99 pauses between them; the last one gives up without waiting
      // again.
      EXPECT_EQ(platform::clock::MonotonicMs() - start, 99u * kSilentReadPauseMs);
    }
  }
}

TEST(ReadAssemblerTest, AMessageOfWholeChunksIsCompleteOnceTheClientPadsIt) {
  // A GUI streaming callback whose message is exactly two chunks.
  std::vector<std::uint8_t> pixels(3200 - 20 - 16);
  CVCData_GuiStreaming streaming;
  streaming.bitmap = {1, static_cast<std::uint32_t>(pixels.size()), {static_cast<std::uint32_t>(pixels.size()), pixels.data()}};
  CSecureBuffer payload;
  streaming.WriteRequest(payload);
  CSecureBuffer message;
  VCBuildMessage(1, VCDataType::kGuiStreaming, 2, 3, 4, payload, message);
  // The test depends on this size: 20 header bytes, 16 bytes of fields and 3164 pixels make 3200.
  ASSERT_EQ(message.size(), 3200u);
  // The message is now 3201 bytes and is read as 1600, 1600 and 1, the short read marking its end.
  PadForServerReads(message);

  const std::vector<std::uint8_t> sent(message.data(), message.data() + message.size());
  const std::vector<std::uint8_t> next = Counting(30);
  auto reads = ScriptedChannel::Reads(sent);
  // Without the pad byte, the third read would return these 30 bytes and they would be joined to
  // the streaming message.
  reads.emplace_back(next);
  ScriptedChannel channel(std::move(reads));
  ReadAssembler assembler(channel.Reader());
  ASSERT_EQ(assembler.ReadMessage(), ReadOutcome::kMessage);
  const std::optional<VCMessage> split = SplitMessage(assembler.message());
  ASSERT_TRUE(split);
  EXPECT_EQ(split->header.type, 0x2001u);
  CVCData_GuiStreaming read;
  // The pad byte is still at the end of the payload, which is 3181 bytes for 3180 of content, and
  // the reader has to accept it as whole.
  ASSERT_EQ(read.ReadRequest(split->payload), VCReadResult::kWhole);
  EXPECT_EQ(read.bitmap.Bitmap.Length, pixels.size());
  // The next message is read on its own.
  ASSERT_EQ(assembler.ReadMessage(), ReadOutcome::kMessage);
  EXPECT_EQ(assembler.message().size(), 30u);
}

TEST(ReadAssemblerTest, AFailedReadOrAnOversizedMessageGivesNoMessage) {
  platform::FakeClock clock;
  {
    // The full first piece leaves a message open, and the failed read must discard it rather than
    // deliver the part.
    ScriptedChannel channel({Counting(1600), std::nullopt});
    ReadAssembler assembler(channel.Reader());
    EXPECT_EQ(assembler.ReadMessage(), ReadOutcome::kFailed);
    EXPECT_TRUE(assembler.message().empty());
  }
  {
    // Full chunks up to one byte over the cap, then the byte: read to its end and dropped.
    const std::size_t full_reads = kMaxRelayMessageBytes / kChannelChunkLength;
    std::size_t reads = 0;
    ReadAssembler assembler([&](std::span<std::uint8_t>) -> std::optional<std::size_t> {
      ++reads;
      if (reads <= full_reads) return kChannelChunkLength;
      // The remainder plus one brings the total to the cap plus one byte.
      if (reads == full_reads + 1) return kMaxRelayMessageBytes % kChannelChunkLength + 1;
      return 0;
    });
    EXPECT_EQ(assembler.ReadMessage(), ReadOutcome::kFailed);
    EXPECT_EQ(reads, full_reads + 1);
    // The dropped message leaves nothing behind, so the next silent read simply reports that no
    // message is waiting.
    EXPECT_EQ(assembler.ReadMessage(), ReadOutcome::kNoMessage);
  }
}

}  // namespace
}  // namespace torven::remotesensor
