// Text forms of 16-byte identifiers.
//
// The BioAPI registry and the installation helpers write a UUID's bytes in
// storage order, lower case: {7fb03872-4a74-4c3f-9d3b-607e44066efc}. The COM
// side reads the same 16 bytes as a little-endian GUID structure and writes
// it in upper case: bytes e4 1a 93 57 67 df 44 d5 ... give
// {57931AE4-DF67-D544-80E3-64935D21B642}. Both forms are 38 characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bioapi/bioapi_types.h"

namespace torven::bioapi {

using UuidBytes = std::array<std::uint8_t, 16>;

enum class LetterCase { kLower, kUpper };

namespace uuid_text_detail {

// Byte i of the text, in the order the braces-and-dashes layout writes them.
inline constexpr std::array<int, 16> kStorageOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr std::array<int, 16> kGuidStructOrder{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr std::array<bool, 16> kDashAfter{false, false, false, true, false, true, false, true,
                                                  false, true, false, false, false, false, false, false};

inline std::string Format(const std::uint8_t* bytes, const std::array<int, 16>& order, LetterCase letters) {
  const char* digits = letters == LetterCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t byte = bytes[order[i]];
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
    if (kDashAfter[i]) text += '-';
  }
  text += '}';
  return text;
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline std::optional<UuidBytes> Parse(std::string_view text, const std::array<int, 16>& order) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  UuidBytes bytes{};
  std::size_t pos = 1;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = HexValue(text[pos]);
    const int low = HexValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[order[i]] = static_cast<std::uint8_t>(high << 4 | low);
    pos += 2;
    if (kDashAfter[i] && text[pos++] != '-') return std::nullopt;
  }
  return bytes;
}

}  // namespace uuid_text_detail

// Storage-order text (the registry's key names use kLower).
inline std::string UuidToText(const BioAPI_UUID& uuid, LetterCase letters = LetterCase::kLower) {
  return uuid_text_detail::Format(uuid, uuid_text_detail::kStorageOrder, letters);
}

// GUID-structure text: the bytes read as a little-endian GUID, upper case.
inline std::string GuidStructText(const BioAPI_UUID& uuid) {
  return uuid_text_detail::Format(uuid, uuid_text_detail::kGuidStructOrder, LetterCase::kUpper);
}

// Parses either case; nullopt unless the text is exactly the 38-character form.
inline std::optional<UuidBytes> UuidFromText(std::string_view text) {
  return uuid_text_detail::Parse(text, uuid_text_detail::kStorageOrder);
}
inline std::optional<UuidBytes> UuidFromGuidStructText(std::string_view text) {
  return uuid_text_detail::Parse(text, uuid_text_detail::kGuidStructOrder);
}

// The 16 bytes of a UUID as a value (for maps and comparisons).
inline UuidBytes ToUuidBytes(const BioAPI_UUID& uuid) {
  UuidBytes bytes;
  std::copy(uuid, uuid + 16, bytes.begin());
  return bytes;
}

inline bool IsNilUuid(const BioAPI_UUID& uuid) {
  for (std::uint8_t byte : uuid) {
    if (byte != 0) return false;
  }
  return true;
}

}  // namespace torven::bioapi
