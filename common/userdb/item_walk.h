// Stepping through the items of a plain database content, for the store's
// walkers. Each item and its record number must lie inside the content;
// more than kMaxItems items is malformed too (both 87).
#pragma once

#include <cstdint>
#include <span>

#include "common/userdb/db_layout.h"
#include "platform/result.h"

namespace torven::userdb {

inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline void WriteU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

struct ItemPosition {
  std::uint32_t offset;  // of its item length
  std::uint32_t size;    // 2 + itemLength
  std::uint16_t record_id;
};

// Calls visit(ItemPosition) for each item in order; visit returns 0 to go
// on, or an error that ends the walk and is returned.
template <class Visit>
platform::Win32Error WalkItems(std::span<const std::uint8_t> plain, Visit&& visit) {
  if (plain.size() < kHeaderSize) return platform::kErrorInvalidParameter;
  std::size_t items = 0;
  for (std::size_t at = kHeaderSize; at < plain.size();) {
    if (plain.size() - at < 4 || ++items > kMaxItems) return platform::kErrorInvalidParameter;
    const std::size_t size = 2u + ReadU16(plain, at);
    if (size < 4 || size > plain.size() - at) return platform::kErrorInvalidParameter;
    const ItemPosition item{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size), ReadU16(plain, at + 2)};
    if (const platform::Win32Error error = visit(item); error != platform::kSuccess) return error;
    at += size;
  }
  return platform::kSuccess;
}

}  // namespace torven::userdb
