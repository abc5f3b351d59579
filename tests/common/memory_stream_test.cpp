/*
 * Drives an in-memory IStream through its COM interface and checks results, byte counts, positions
 * and lifetime. The fixture gives each test its own empty stream, whose single position is shared
 * by reads, writes and the helper functions. The helpers learn the position and the size through
 * Seek alone, so the order of calls matters: a size check itself moves the position and then puts
 * it back. The test of the module lock count does without the fixture, because it must see the
 * stream both created and released.
 */
#include "common/stream/memory_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/module_lock.h"

namespace torven::MHub {
namespace {

using namespace torven::com;

class MemoryStreamTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, since a fatal assertion returns from the function and a constructor
  // cannot do that. A failed Create is reported, but the test body still runs.
  MemoryStreamTest() { EXPECT_EQ(MemoryStream::Create(stream_.Receive()), S_OK); }

  // Seeks and reports the new position.
  std::uint64_t SeekTo(LARGE_INTEGER move, DWORD origin = STREAM_SEEK_SET) {
    // A starting value that no test seeks to, so a Seek that succeeds without storing the position
    // is noticed.
    ULARGE_INTEGER position = 0xDEAD;
    EXPECT_EQ(stream_->Seek(move, origin, &position), S_OK);
    return position;
  }
  // The size, leaving the position as it was (a position past the end
  // would grow the stream as it is sought again).
  std::uint64_t Size() {
    // A move of 0 from the current position reports it without changing it.
    const std::uint64_t position = SeekTo(0, STREAM_SEEK_CUR);
    const std::uint64_t size = SeekTo(0, STREAM_SEEK_END);
    SeekTo(static_cast<LARGE_INTEGER>(position));
    return size;
  }

  ComPtr<IStream> stream_;
};

TEST_F(MemoryStreamTest, ReadsStopAtTheEndWithAnError) {
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  ULONG count = 0;
  ASSERT_EQ(stream_->Write(five, 5, &count), S_OK);
  EXPECT_EQ(count, 5u);
  SeekTo(0);
  std::uint8_t read[8] = {};
  // Zero bytes asked before the end succeed; the same request at the end fails further down, so
  // the end check does not depend on the count.
  ASSERT_EQ(stream_->Read(read, 0, &count), S_OK) << "nothing asked inside the data";
  EXPECT_EQ(count, 0u);
  // Eight bytes are asked with five left: a short read is still S_OK, and only the count tells.
  ASSERT_EQ(stream_->Read(read, 8, &count), S_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(read, read + 5), std::vector<std::uint8_t>(five, five + 5));
  // Set to 99 so that the 0 below must have been stored by the failing Read. The result carries
  // Win32 code 0x26 = 38, end of file.
  count = 99;
  EXPECT_EQ(stream_->Read(read, 8, &count), MakeHresult(0x80070026));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream_->Read(read, 0, &count), MakeHresult(0x80070026)) << "even for nothing, at the end";
  // The position is still at the end, so E_POINTER instead of the end error shows that the
  // pointers are checked first.
  EXPECT_EQ(stream_->Read(nullptr, 1, &count), E_POINTER);
  EXPECT_EQ(stream_->Read(read, 1, nullptr), E_POINTER);
  EXPECT_EQ(stream_->Write(nullptr, 1, nullptr), E_POINTER);
}

// Negative moves are refused from the current position and from the end alike. Going back is
// possible only with an absolute position, as Size() does.
TEST_F(MemoryStreamTest, SeeksMoveForwardOnlyAndGrowTheStream) {
  EXPECT_EQ(SeekTo(10), 10u);
  EXPECT_EQ(Size(), 10u) << "a seek past the end grows the stream";
  ULARGE_INTEGER position = 0;
  EXPECT_EQ(stream_->Seek(-1, STREAM_SEEK_CUR, &position), DISP_E_OVERFLOW);
  EXPECT_EQ(stream_->Seek(-1, STREAM_SEEK_END, &position), DISP_E_OVERFLOW);
  // 2^32 is the first position that no longer fits in 32 bits.
  EXPECT_EQ(stream_->Seek(0x100000000LL, STREAM_SEEK_SET, &position), DISP_E_OVERFLOW);
  // The origins run from 0 to 2, so 3 is the first unknown one.
  EXPECT_EQ(stream_->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(SeekTo(0, STREAM_SEEK_CUR), 10u) << "the failed seeks left the position";
  // Both moves go past the end: 10 + 2 = 12 grows the stream to 12, then 12 + 3 = 15.
  EXPECT_EQ(SeekTo(2, STREAM_SEEK_END), 12u);
  EXPECT_EQ(SeekTo(3, STREAM_SEEK_CUR), 15u);
  EXPECT_EQ(stream_->Seek(1, STREAM_SEEK_SET, nullptr), S_OK);
}

TEST_F(MemoryStreamTest, AShrunkStreamGrowsAgainAtThePosition) {
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  ULONG count = 0;
  ASSERT_EQ(stream_->Write(five, 5, &count), S_OK);
  // Cuts bytes 3, 4 and 5 off while the position stays at 5, three past the new end.
  ASSERT_EQ(stream_->SetSize(2), S_OK);
  EXPECT_EQ(SeekTo(0, STREAM_SEEK_CUR), 5u) << "the position beyond the size stays";
  const std::uint8_t nine = 9;
  // Written at offset 5, so the size becomes 6. Offsets 2 to 4 read 0 afterwards: the bytes cut
  // off earlier do not come back.
  ASSERT_EQ(stream_->Write(&nine, 1, nullptr), S_OK);
  EXPECT_EQ(Size(), 6u);
  SeekTo(0);
  std::uint8_t read[6] = {};
  ASSERT_EQ(stream_->Read(read, 6, &count), S_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(read, read + 6), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 9}));

  EXPECT_EQ(stream_->SetSize(0x100000000ULL), DISP_E_OVERFLOW);
  ASSERT_EQ(stream_->SetSize(0), S_OK);
  EXPECT_EQ(SeekTo(0, STREAM_SEEK_END), 0u);
}

// The count is compared with its value at the start, as other objects may hold the module too. A
// raw pointer is used so that the result of Release can be checked: 0 means the last reference
// went, and the lock must be gone by then.
TEST(MemoryStreamLifeTest, AStreamLocksItsModuleWhileItLives) {
  const long before = this_module_lock_count.load();
  IStream* stream = nullptr;
  ASSERT_EQ(MemoryStream::Create(&stream), S_OK);
  EXPECT_EQ(this_module_lock_count.load(), before + 1);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(this_module_lock_count.load(), before);
}

TEST_F(MemoryStreamTest, AnswersIStreamOnlyAndLeavesTheRestUnimplemented) {
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(stream_->QueryInterface(IUnknown::kIid, unknown.ReceiveVoid()), S_OK);
  ComPtr<ISequentialStream> sequential;
  // IStream derives from ISequentialStream, yet the base interface is not answered, and the
  // pointer must stay null.
  EXPECT_EQ(stream_->QueryInterface(ISequentialStream::kIid, sequential.ReceiveVoid()), E_NOINTERFACE);
  EXPECT_FALSE(sequential);
  EXPECT_EQ(stream_->QueryInterface(IStream::kIid, nullptr), E_POINTER);
  STATSTG stat{};
  IStream* clone = nullptr;
  EXPECT_EQ(stream_->Stat(&stat, 0), E_NOTIMPL);
  EXPECT_EQ(stream_->Clone(&clone), E_NOTIMPL);
  // Null arguments still give E_NOTIMPL, not E_POINTER.
  EXPECT_EQ(stream_->CopyTo(nullptr, 1, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream_->Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream_->Revert(), E_NOTIMPL);
  EXPECT_EQ(stream_->LockRegion(0, 1, 0), E_NOTIMPL);
  EXPECT_EQ(stream_->UnlockRegion(0, 1, 0), E_NOTIMPL);
  EXPECT_EQ(MemoryStream::Create(nullptr), E_POINTER);
}

}  // namespace
}  // namespace torven::MHub
