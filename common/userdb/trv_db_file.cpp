// The store's record operations over one fresh read of the database.
#include "common/userdb/trv_db_file.h"

#include <new>
#include <vector>

#include "common/userdb/db_layout.h"
#include "common/userdb/item_walk.h"
#include "common/userdb/record_ids.h"

namespace torven {
namespace {

using platform::Win32Error;

constexpr char kWriteLockName[] = "TorvenUserDatabase";

// The image may have spare room after the content. Walking or writing that too would take the
// spare bytes for items, so the view ends at length. It points into the image and must not outlive
// it.
std::span<const std::uint8_t> Content(const platform::SecureBytes& image, std::uint32_t length) {
  return std::span(image.data(), length);
}

// Room the records take as items.
std::size_t ItemsSize(std::span<const TrvDbRecord> records) {
  // The 2 is the item length field, which ComputedItemLength leaves out.
  std::size_t size = 0;
  for (const TrvDbRecord& record : records) size += 2 + record.ComputedItemLength();
  return size;
}

}  // namespace

// Waits without a limit, so a caller is held up for as long as another thread or process has the
// mutex.
platform::Result<TrvDbFile::WriteLock> TrvDbFile::WriteLock::Acquire() {
  auto mutex = platform::Mutex::Create(kWriteLockName);
  if (!mutex) return platform::Result<WriteLock>::Error(mutex.error());
  // An abandoned hold is ours now; the files it left are whole.
  const platform::WaitResult result = (*mutex)->Wait(platform::kInfinite);
  if (result != platform::WaitResult::kSignalled && result != platform::WaitResult::kAbandoned) {
    return platform::Result<WriteLock>::Error(platform::kErrorInternal);
  }
  // The mutex moves into the lock, and from there into the result. A moved-from lock holds null,
  // which its destructor passes over, so the hold is released once.
  return WriteLock(std::move(*mutex));
}

TrvDbFile::WriteLock::~WriteLock() {
  if (mutex_) (void)mutex_->Release();
}

Win32Error TrvDbFile::CountRecords(std::uint16_t* count) const {
  if (count == nullptr) return platform::kErrorInvalidParameter;
  *count = 0;
  platform::SecureBytes image;
  std::uint32_t length = 0;
  Win32Error error = ReadImage(0, image, &length);
  // A missing file is an empty database here, with *count already 0.
  if (error == kNoDatabase) return platform::kSuccess;
  if (error != platform::kSuccess) return error;
  std::uint16_t items = 0;
  // WalkItems ends with an error above 65535 items, so the 16-bit counter cannot wrap. It checks
  // the item lengths but does not parse the fields.
  error = userdb::WalkItems(Content(image, length), [&](const userdb::ItemPosition&) {
    ++items;
    return platform::kSuccess;
  });
  if (error == platform::kSuccess) *count = items;
  return error;
}

// Slots beyond the last item are left as they were. After an error the slots filled so far stay
// filled, and the one being parsed may be incomplete.
Win32Error TrvDbFile::ReadAllRecords(std::span<TrvDbRecord> records) const {
  platform::SecureBytes image;
  std::uint32_t length = 0;
  Win32Error error = ReadExistingImage(0, image, &length);
  if (error != platform::kSuccess) return error;
  std::uint32_t offset = userdb::kHeaderSize;
  for (std::size_t index = 0; offset < length; ++index) {
    if (index == records.size()) return platform::kErrorInvalidParameter;
    if ((error = ParseRecord(Content(image, length), &offset, &records[index])) != platform::kSuccess) return error;
  }
  return platform::kSuccess;
}

Win32Error TrvDbFile::ReadRecords(std::vector<TrvDbRecord>& records) const {
  records.clear();
  VerifiedCopy copy;
  Win32Error error = LoadDatabase(copy);
  if (error == kNoDatabase) return platform::kSuccess;
  if (error != platform::kSuccess) return error;
  const std::span<const std::uint8_t> plain(copy.plain);
  std::size_t items = 0;
  // Counted first so that the reserve below makes all the room at once and earlier records are not
  // moved as the vector grows.
  error = userdb::WalkItems(plain, [&](const userdb::ItemPosition&) {
    ++items;
    return platform::kSuccess;
  });
  if (error != platform::kSuccess) return error;
  std::uint32_t offset = userdb::kHeaderSize;
  try {
    records.reserve(items);
    // Each record is made and filled at once, while its bytes are at hand.
    for (std::size_t i = 0; i < items; ++i) {
      // On a parse error the vector keeps the records made so far, the last perhaps half filled,
      // so callers must not use it unless the call succeeded.
      if ((error = ParseRecord(plain, &offset, &records.emplace_back())) != platform::kSuccess) return error;
    }
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  return platform::kSuccess;
}

// Removes the old items and appends the new ones in memory, then writes once. An error before
// WriteBuffer leaves the file as it was.
Win32Error TrvDbFile::UpdateRecords(std::span<const TrvDbRecord> records) const {
  if (records.empty()) return platform::kErrorInvalidParameter;
  auto lock = WriteLock::Acquire();
  if (!lock) return lock.error();
  platform::SecureBytes image;
  std::uint32_t length = 0;
  // The room asked for is as if nothing were removed, since a number that is not stored frees
  // none. With 200 bytes of content, replacing a 60-byte item by a 70-byte one asks for 270,
  // shrinks to 140 and ends at 210.
  Win32Error error = ReadExistingImage(ItemsSize(records), image, &length);
  if (error != platform::kSuccess) return error;
  std::vector<std::uint16_t> ids;
  for (const TrvDbRecord& record : records) ids.push_back(record.recordId);
  // length goes in as the old content length and comes back as the new one, which is where
  // StoreRecord starts appending.
  if ((error = RemoveRecordsById(ids, image, length, &length)) != platform::kSuccess) return error;
  for (const TrvDbRecord& record : records) {
    if ((error = StoreRecord(image, &length, record)) != platform::kSuccess) return error;
  }
  return WriteBuffer(Content(image, length));
}

Win32Error TrvDbFile::DeleteRecordsById(std::span<const std::uint32_t> ids) const {
  if (ids.empty()) return platform::kErrorInvalidParameter;
  std::vector<std::uint16_t> numbers;
  try {
    numbers.reserve(ids.size());
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  // Only the low 16 bits count: 65541 stands for record 5.
  for (const std::uint32_t entry : ids) numbers.push_back(static_cast<std::uint16_t>(entry));
  auto lock = WriteLock::Acquire();
  if (!lock) return lock.error();
  platform::SecureBytes image;
  std::uint32_t length = 0;
  Win32Error error = ReadExistingImage(0, image, &length);
  if (error != platform::kSuccess) return error;
  // Numbers that are not stored change nothing here, and the file is still written again.
  if ((error = RemoveRecordsById(numbers, image, length, &length)) != platform::kSuccess) return error;
  return WriteBuffer(Content(image, length));
}

// Takes no lock, so the number stays free until AddRecord only if the caller holds the WriteLock
// over both calls.
Win32Error TrvDbFile::NextRecordId(std::uint16_t* id) const {
  if (id == nullptr) return platform::kErrorInvalidParameter;
  platform::SecureBytes image;
  std::uint32_t length = 0;
  if (const Win32Error error = ReadOrStartImage(0, image, &length); error != platform::kSuccess) return error;
  return userdb::SmallestFreeRecordId(Content(image, length), id);
}

Win32Error TrvDbFile::AddRecord(TrvDbRecord* record) const {
  if (record == nullptr) return platform::kErrorInvalidParameter;
  // The mutex is recursive for its thread, so a caller that already holds the lock gets through
  // here.
  auto lock = WriteLock::Acquire();
  if (!lock) return lock.error();
  platform::SecureBytes image;
  std::uint32_t length = 0;
  // Measured before the number is chosen, which does not matter: the record number takes two bytes
  // whatever its value.
  const std::size_t item_size = 2 + record->ComputedItemLength();
  Win32Error error = ReadOrStartImage(item_size, image, &length);
  if (error != platform::kSuccess) return error;
  std::uint16_t id = 0;
  if ((error = userdb::SmallestFreeRecordId(Content(image, length), &id)) != platform::kSuccess) return error;
  // Must be set before StoreRecord, which writes it into the item. It stays set in the caller's
  // record even if a later step fails.
  record->recordId = id;
  if ((error = StoreRecord(image, &length, *record)) != platform::kSuccess) return error;
  // StoreRecord has already refused lengths above 0xFFFF, so the cast loses nothing.
  record->itemLength = static_cast<std::uint16_t>(record->ComputedItemLength());
  return WriteBuffer(Content(image, length));
}

}  // namespace torven
