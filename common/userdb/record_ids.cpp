// Record numbers: collecting, sorting, removing items by number and
// choosing the next free number.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/userdb/item_walk.h"
#include "common/userdb/record_ids.h"
#include "common/userdb/trv_db_file.h"

namespace torven {

using platform::Win32Error;

// *count is set even when the walk fails, to the numbers stored until then, so the result must be
// looked at first. WalkItems stops above 65535 items, so the count fits 16 bits.
Win32Error TrvDbFile::CollectRecordIds(std::span<const std::uint8_t> plain, std::span<std::uint16_t> ids,
                                       std::uint16_t* count) {
  if (count == nullptr) return platform::kErrorInvalidParameter;
  std::size_t found = 0;
  const Win32Error error = userdb::WalkItems(plain, [&](const userdb::ItemPosition& item) {
    if (found == ids.size()) return platform::kErrorInvalidParameter;
    ids[found++] = item.record_id;
    return platform::kSuccess;
  });
  *count = static_cast<std::uint16_t>(found);
  return error;
}

// std::sort's depth is bounded whatever the numbers are.
void TrvDbFile::SortRecordIds(std::span<std::uint16_t> ids) { std::sort(ids.begin(), ids.end()); }

// Works in two passes: the first notes where the items lie, the second closes the gaps.
// plain_length is taken by value, so new_length may point to the caller's same variable. Malformed
// content is refused before anything moves.
Win32Error TrvDbFile::RemoveRecordsById(std::span<const std::uint16_t> ids, std::span<std::uint8_t> plain,
                                        std::uint32_t plain_length, std::uint32_t* new_length) {
  if (new_length == nullptr || plain_length > plain.size()) return platform::kErrorInvalidParameter;
  // The items of the buffer being edited, never of another read.
  std::vector<userdb::ItemPosition> items;
  const auto content = std::span<const std::uint8_t>(plain.data(), plain_length);
  Win32Error error = userdb::WalkItems(content, [&](const userdb::ItemPosition& item) {
    items.push_back(item);
    return platform::kSuccess;
  });
  if (error != platform::kSuccess) return error;
  std::vector<bool> removed(items.size(), false);
  // The item list does not change in this loop, so a number given twice marks the same first item
  // twice and a later duplicate in the file stays.
  for (const std::uint16_t id : ids) {
    const auto first = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.record_id == id; });
    if (first != items.end()) removed[static_cast<std::size_t>(first - items.begin())] = true;
  }
  std::uint32_t kept = static_cast<std::uint32_t>(userdb::kHeaderSize);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (removed[i]) continue;
    // Source and target may overlap, hence memmove. With items at 14, 39 and 70 and the end at 90,
    // removing the second moves the third to 39 and leaves kept at 59.
    std::memmove(plain.data() + kept, plain.data() + items[i].offset, items[i].size);
    kept += items[i].size;
  }
  // The tail still holds old item bytes, passwords and templates among them; in the example these
  // are the 31 bytes from 59 to 90.
  platform::SecureWipe(plain.data() + kept, plain_length - kept);
  *new_length = kept;
  return platform::kSuccess;
}

namespace userdb {

Win32Error SmallestFreeRecordId(std::span<const std::uint8_t> plain, std::uint16_t* id) {
  // Sized for the largest count the walk accepts, so collecting cannot run out of room.
  std::vector<std::uint16_t> ids(kMaxItems);
  std::uint16_t count = 0;
  if (const Win32Error error = TrvDbFile::CollectRecordIds(plain, ids, &count); error != platform::kSuccess) {
    return error;
  }
  // A full database has no room for another item.
  if (count == kMaxItems) return platform::kErrorInvalidParameter;
  ids.resize(count);
  TrvDbFile::SortRecordIds(ids);
  std::uint32_t candidate = 0;
  // Relies on the sorted order. For {0, 0, 1, 3} the candidate goes to 1, the second 0 is passed
  // over, 1 makes it 2, and 3 ends the search with 2.
  for (const std::uint16_t used : ids) {
    if (used > candidate) break;
    if (used == candidate) ++candidate;
  }
  // Fewer than 65535 items, so some number below 65535 is free.
  *id = static_cast<std::uint16_t>(candidate);
  return platform::kSuccess;
}

}  // namespace userdb
}  // namespace torven
