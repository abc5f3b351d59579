// Items to records and back: TrvDbFile::ParseRecord and StoreRecord.
#include <algorithm>

#include "common/userdb/item_walk.h"
#include "common/userdb/trv_db_file.h"

namespace torven {
namespace {

using platform::Win32Error;
using userdb::ReadU16;
using userdb::WriteU16;

constexpr Win32Error kOutside = platform::kErrorInvalidParameter;
constexpr Win32Error kBadFormat = platform::kErrorBadFormat;

// Reads the fields of one item, never past it.
class ItemReader {
 public:
  explicit ItemReader(std::span<const std::uint8_t> item) : item_(item) {}

  std::size_t consumed() const { return at_; }

  // at_ never passes the end of the item, so the subtraction cannot wrap. On failure neither the
  // value nor the position changes.
  Win32Error Number(std::uint16_t& value) {
    if (item_.size() - at_ < 2) return kOutside;
    value = ReadU16(item_, at_);
    at_ += 2;
    return platform::kSuccess;
  }

  // A counted UTF-16LE text: its length within the bound, its bytes inside
  // the item, an even count, and a terminator when not empty.
  template <std::size_t N>
  Win32Error Text(TrvDbText<N>& text) {
    std::uint16_t length = 0;
    if (const Win32Error error = Number(length); error != platform::kSuccess) return error;
    // Tested before the bytes are looked for, so a length above N gives 11 even when the item is
    // also too short for it.
    if (length > N) return kBadFormat;
    if (item_.size() - at_ < length) return kOutside;
    const auto bytes = item_.subspan(at_, length);
    // The odd test comes first: with a length of 1, bytes[length - 2] would lie before the text.
    // "AB" is stored with length 6, four bytes of letters and two zero bytes; a length of 0 is an
    // empty text without a terminator.
    if (length % 2 != 0 || (length != 0 && (bytes[length - 2] != 0 || bytes[length - 1] != 0))) return kBadFormat;
    // Clears what a longer text may have left when the record is being reused.
    text.bytes.fill(0);
    std::copy(bytes.begin(), bytes.end(), text.bytes.begin());
    text.length = length;
    at_ += length;
    return platform::kSuccess;
  }

  Win32Error Template(platform::SecureBytes& blob) {
    std::uint16_t length = 0;
    if (const Win32Error error = Number(length); error != platform::kSuccess) return error;
    // A record without a template is refused here, as StoreRecord refuses to write one.
    if (length == 0) return kBadFormat;
    if (item_.size() - at_ < length) return kOutside;
    const auto bytes = item_.subspan(at_, length);
    try {
      blob.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      return platform::kErrorNotEnoughMemory;
    }
    at_ += length;
    return platform::kSuccess;
  }

 private:
  std::span<const std::uint8_t> item_;
  std::size_t at_ = 0;
};

// Writes the fields of one item into room checked beforehand.
class ItemWriter {
 public:
  // Nothing here checks for room: StoreRecord must have compared the whole item with the buffer
  // before it makes a writer.
  ItemWriter(std::span<std::uint8_t> buffer, std::size_t at) : buffer_(buffer), at_(at) {}

  void Number(std::uint16_t value) {
    WriteU16(buffer_, at_, value);
    at_ += 2;
  }
  // Writes the count and then the bytes, the layout that Text and Template read back. The count
  // fits 16 bits because StoreRecord refuses items longer than 0xFFFF.
  void Bytes(std::span<const std::uint8_t> bytes) {
    Number(static_cast<std::uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ += bytes.size();
  }
  template <std::size_t N>
  void Text(const TrvDbText<N>& text) {
    Bytes(std::span(text.bytes.data(), text.length));
  }

 private:
  std::span<std::uint8_t> buffer_;
  std::size_t at_;
};

template <std::size_t N>
bool WithinBound(const TrvDbText<N>& text) {
  // ItemWriter::Text takes length bytes from an array bounded by N, so a larger length would read
  // past the text.
  return text.length <= N;
}

}  // namespace

// Reads the fields in their stored order through a reader confined to this one item. After the
// first error the remaining reads are skipped. On failure *offset stays put, but the record may be
// partly filled and must not be used.
Win32Error TrvDbFile::ParseRecord(std::span<const std::uint8_t> plain, std::uint32_t* offset, TrvDbRecord* record) {
  if (offset == nullptr || record == nullptr) return kOutside;
  const std::size_t at = *offset;
  // The first test keeps the subtraction in the second from wrapping when the offset is already
  // past the end.
  if (at > plain.size() || plain.size() - at < 2) return kOutside;
  const std::uint16_t item_length = ReadU16(plain, at);
  if (plain.size() - at - 2 < item_length) return kOutside;
  ItemReader reader(plain.subspan(at + 2, item_length));
  record->itemLength = item_length;
  Win32Error error = platform::kSuccess;
  for (std::uint16_t* number : {&record->recordId, &record->verifyEnabled, &record->securityLevel}) {
    if (error == platform::kSuccess) error = reader.Number(*number);
  }
  if (error == platform::kSuccess) error = reader.Text(record->accountName);
  if (error == platform::kSuccess) error = reader.Text(record->domainName);
  if (error == platform::kSuccess) error = reader.Text(record->personName);
  if (error == platform::kSuccess) error = reader.Text(record->password);
  if (error == platform::kSuccess) error = reader.Number(record->authority);
  if (error == platform::kSuccess) error = reader.Number(record->fingerPosition);
  if (error == platform::kSuccess) error = reader.Text(record->comment);
  if (error == platform::kSuccess) error = reader.Template(record->templateBlob);
  // Four empty texts, an empty comment and a 1-byte template make the shortest item: its length is
  // 23, so one at offset 14 ends at 39.
  if (error != platform::kSuccess) return error;
  // The walkers step by itemLength: it must end where the template does.
  if (reader.consumed() != item_length) return kBadFormat;
  *offset = static_cast<std::uint32_t>(at + 2 + item_length);
  return platform::kSuccess;
}

// Makes all its checks before the first byte is written, so a refused record leaves the buffer and
// *offset unchanged.
Win32Error TrvDbFile::StoreRecord(std::span<std::uint8_t> buffer, std::uint32_t* offset, const TrvDbRecord& record) {
  if (offset == nullptr) return kOutside;
  const bool bounded = WithinBound(record.accountName) && WithinBound(record.domainName) &&
                       WithinBound(record.personName) && WithinBound(record.password) && WithinBound(record.comment);
  const std::size_t item_length = record.ComputedItemLength();
  // The length is stored in 16 bits; a larger one would be cut and the walkers would step to the
  // wrong place.
  if (!bounded || record.templateBlob.empty() || item_length > 0xFFFF) return kBadFormat;
  const std::size_t at = *offset;
  if (at > buffer.size() || buffer.size() - at < 2 + item_length) return kOutside;
  ItemWriter writer(buffer, at);
  // The stored length leaves out its own two bytes, which is why the room check above adds 2. From
  // here on the order must stay that of ParseRecord.
  for (std::uint16_t number : {static_cast<std::uint16_t>(item_length), record.recordId, record.verifyEnabled,
                               record.securityLevel}) {
    writer.Number(number);
  }
  writer.Text(record.accountName);
  writer.Text(record.domainName);
  writer.Text(record.personName);
  writer.Text(record.password);
  writer.Number(record.authority);
  writer.Number(record.fingerPosition);
  writer.Text(record.comment);
  writer.Bytes(record.templateBlob);
  *offset = static_cast<std::uint32_t>(at + 2 + item_length);
  return platform::kSuccess;
}

}  // namespace torven
