// GUIDs as the system names device interface classes, COM classes and
// interfaces: the four-field structure, compared as a whole, and its braced
// text form {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torven::platform {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

enum class GuidCase { kLower, kUpper };

// The braced text form, 38 characters.
inline std::string GuidText(const Guid& guid, GuidCase letters = GuidCase::kLower) {
  const char* digits = letters == GuidCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text = "{";
  auto put = [&](std::uint64_t value, int nibbles) {
    for (int shift = (nibbles - 1) * 4; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0x0F];
  };
  put(guid.data1, 8);
  text += '-';
  put(guid.data2, 4);
  text += '-';
  put(guid.data3, 4);
  text += '-';
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 2) text += '-';
    put(guid.data4[i], 2);
  }
  text += '}';
  return text;
}

// Reads the braced text form in either letter case; nullopt for anything
// but exactly those 38 characters.
inline std::optional<Guid> GuidFromText(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::size_t at = 1;
  bool ok = true;
  auto take = [&](int nibbles) {
    std::uint64_t value = 0;
    for (int i = 0; i < nibbles; ++i) {
      const char c = text[at++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      ok = ok && digit >= 0;
      value = value << 4 | static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
    }
    return value;
  };
  auto dash = [&] { ok = ok && text[at++] == '-'; };
  Guid guid;
  guid.data1 = static_cast<std::uint32_t>(take(8));
  dash();
  guid.data2 = static_cast<std::uint16_t>(take(4));
  dash();
  guid.data3 = static_cast<std::uint16_t>(take(4));
  dash();
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 2) dash();
    guid.data4[i] = static_cast<std::uint8_t>(take(2));
  }
  if (!ok) return std::nullopt;
  return guid;
}

}  // namespace torven::platform
