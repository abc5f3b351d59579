// The sensor key table: 16 keys of 16 bytes, addressed by key number, that a
// genuine sensor proves it holds. The table is never part of a binary: the
// installer writes it as the protected setting "SensorKeyTable" in its
// 2048-byte scrambled storage form, and the libraries unscramble it into a
// wiping buffer for one authentication at a time.
//
// Unscrambling: each of the 128 stored 16-byte blocks b is turned as a
// 128-bit number (byte 0 most significant) left by (37 b + 11) mod 128 bits,
// each byte i right by (3 i + b) mod 8 bits, each 4-byte group reversed, and
// the block right by (5 b + 3) mod 128 bits; then every 32-bit word
// (little-endian) at position p = 4 b + k gives the digit
// (set bits + 7 p + 3) mod 16. Digits 2j and 2j+1 are the high and low
// halves of table byte j.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::veinprovider {

inline constexpr std::size_t kSensorKeyCount = 16;
inline constexpr std::size_t kSensorKeySize = 16;
inline constexpr std::size_t kSensorKeyTableStoredSize = 2048;
inline constexpr char kSensorKeyTableSetting[] = "SensorKeyTable";

// The plain key table; wiped when it goes.
class UnscrambledKeyTable {
 public:
  UnscrambledKeyTable() = default;
  ~UnscrambledKeyTable();
  UnscrambledKeyTable(const UnscrambledKeyTable&) = delete;
  UnscrambledKeyTable& operator=(const UnscrambledKeyTable&) = delete;

  // Key `number` (0..15).
  std::span<const std::uint8_t, kSensorKeySize> Key(std::size_t number) const;

 private:
  friend void UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>, UnscrambledKeyTable&);
  std::array<std::uint8_t, kSensorKeyCount * kSensorKeySize> keys_{};
};

// Unscrambles the stored form into `table`.
void UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize> stored, UnscrambledKeyTable& table);

// The stored table of this process: the one given to SensorSetKeyTable,
// else the installed protected setting (read each time, so an installation
// is seen at once). Fails with the setting's error, or 13 when it is not
// 2048 bytes.
platform::Result<platform::SecureBytes> StoredKeyTable();

// Copies the 2048 stored bytes into `buffer` when `size` is at least 2048:
// 1; else, or when there is no stored table, 0.
int SensorGetKeyTable(std::uint8_t* buffer, std::size_t size);

// Replaces the stored table with 2048 bytes at `table` for the rest of the
// process: 1 (0 for a null pointer).
int SensorSetKeyTable(const std::uint8_t* table);

// Forgets a table given to SensorSetKeyTable (tests).
void ResetSensorKeyTableForTesting();

}  // namespace torven::veinprovider
