/*
 * Supplies the sensor keys: it fetches the scrambled table, from a process-wide override if one is
 * set and otherwise from the protected setting, and turns it into plain keys. Fetching and
 * unscrambling are separate steps, so the plain form exists only in the table object the caller
 * provides. The override is shared by all threads and is touched only under its mutex.
 */
#include "veinprovider/sensor_auth/sensor_key_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/protected_setting.h"

namespace torven::veinprovider {
namespace {

using Block = std::array<std::uint8_t, 16>;

// The block as a 128-bit number, byte 0 most significant, turned left.
Block RotateBlockLeft(const Block& in, unsigned bits) {
  bits %= 128;
  const unsigned bytes = bits / 8;
  const unsigned shift = bits % 8;
  Block out{};
  for (unsigned i = 0; i < 16; ++i) {
    // Indexes wrap at 16, so bits leaving byte 0 re-enter at byte 15. For 11 bits, `bytes` is 1
    // and `shift` 3: out[0] is in[1] << 3 | in[2] >> 5.
    const std::uint8_t high = in[(i + bytes) % 16];
    const std::uint8_t low = in[(i + bytes + 1) % 16];
    out[i] = shift == 0 ? high : static_cast<std::uint8_t>(high << shift | low >> (8 - shift));
  }
  return out;
}

Block UnscrambleBlock(Block x, unsigned b) {
  x = RotateBlockLeft(x, 37 * b + 11);
  for (unsigned i = 0; i < 16; ++i) x[i] = std::rotr(x[i], static_cast<int>((3 * i + b) % 8));
  for (unsigned word = 0; word < 4; ++word) std::reverse(x.begin() + 4 * word, x.begin() + 4 * word + 4);
  // A right turn written as a left one. Block 1 turns right by 8, so left by 120; block 25 gives
  // 128 - 0, which the rotation reduces to no turn.
  x = RotateBlockLeft(x, 128 - (5 * b + 3) % 128);
  return x;
}

struct Override {
  std::mutex mutex;
  std::optional<platform::SecureBytes> table;
};

// The static is built on first use, and every caller gets the same object.
Override& KeyTableOverride() {
  static Override override;
  return override;
}

}  // namespace

UnscrambledKeyTable::~UnscrambledKeyTable() { platform::SecureWipe(keys_.data(), keys_.size()); }

std::span<const std::uint8_t, kSensorKeySize> UnscrambledKeyTable::Key(std::size_t number) const {
  // Key 15 starts at offset 240. The span points into this table and must not outlive it.
  return std::span(keys_).subspan(number * kSensorKeySize).first<kSensorKeySize>();
}

void UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize> stored, UnscrambledKeyTable& table) {
  for (unsigned b = 0; b < kSensorKeyTableStoredSize / 16; ++b) {
    Block block;
    std::copy_n(stored.begin() + 16 * b, 16, block.begin());
    block = UnscrambleBlock(block, b);
    for (unsigned k = 0; k < 4; ++k) {
      const std::uint32_t word = static_cast<std::uint32_t>(block[4 * k]) |
                                 static_cast<std::uint32_t>(block[4 * k + 1]) << 8 |
                                 static_cast<std::uint32_t>(block[4 * k + 2]) << 16 |
                                 static_cast<std::uint32_t>(block[4 * k + 3]) << 24;
      const unsigned position = 4 * b + k;
      // With b = 2 and k = 1 the position is 9; a word with 10 set bits gives (10 + 63 + 3) mod 16
      // = 12, the low half of byte 4.
      const auto digit = static_cast<std::uint8_t>((std::popcount(word) + 7 * position + 3) % 16);
      std::uint8_t& byte = table.keys_[position / 2];
      // The even position overwrites the whole byte and the odd one adds its low half, so
      // positions must run upwards; this also lets a used table be filled again.
      byte = position % 2 == 0 ? static_cast<std::uint8_t>(digit << 4) : static_cast<std::uint8_t>(byte | digit);
    }
    platform::SecureWipe(block.data(), block.size());
  }
}

platform::Result<platform::SecureBytes> StoredKeyTable() {
  using Stored = platform::Result<platform::SecureBytes>;
  {
    Override& override = KeyTableOverride();
    std::lock_guard lock(override.mutex);
    if (override.table) return *override.table;
  }
  auto setting = platform::ReadProtectedSetting(kSensorKeyTableSetting, kSensorKeyTableStoredSize);
  if (!setting) return setting;
  // Callers build a fixed 2048-byte span from the result, so any other size has to be refused
  // here.
  if (setting->size() != kSensorKeyTableStoredSize) return Stored::Error(platform::kErrorInvalidData);
  return setting;
}

int SensorGetKeyTable(std::uint8_t* buffer, std::size_t size) {
  if (buffer == nullptr || size < kSensorKeyTableStoredSize) return 0;
  const auto stored = StoredKeyTable();
  if (!stored) return 0;
  std::memcpy(buffer, stored->data(), kSensorKeyTableStoredSize);
  return 1;
}

int SensorSetKeyTable(const std::uint8_t* table) {
  if (table == nullptr) return 0;
  Override& override = KeyTableOverride();
  std::lock_guard lock(override.mutex);
  // No length is passed, so the caller must provide 2048 readable bytes.
  override.table.emplace(table, table + kSensorKeyTableStoredSize);
  return 1;
}

void ResetSensorKeyTableForTesting() {
  Override& override = KeyTableOverride();
  std::lock_guard lock(override.mutex);
  override.table.reset();
}

}  // namespace torven::veinprovider
