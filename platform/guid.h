// GUIDs as the system names device interface classes, COM classes and
// interfaces: the four-field structure, compared as a whole, and its braced
// text form {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace torven::platform
