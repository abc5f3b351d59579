/*
 * Packs exposure and gain numbers into the bit fields of 8-bit camera registers and unpacks them
 * again, for two chip layouts. Each public function checks the chip id and its argument before any
 * register traffic, then passes its register work as a callback to WithAutoControlOff. That
 * wrapper saves register 19, switches one automatic control off, runs the callback and writes the
 * saved byte back. Registers shared with other settings are read before they are written, so that
 * their remaining bits survive.
 */
#include "veinprovider/sensor_interface/camera_chip.h"

#include <array>
#include <bit>
#include <utility>

#include "veinprovider/sensor_interface/sensor_commands.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kChip7660 = 0x7660;
constexpr std::uint32_t kChip7742 = 0x7742;
constexpr std::uint8_t kAutoControl = 19;
constexpr std::uint8_t kAutoExposure = 0x01;
constexpr std::uint8_t kAutoGain = 0x04;
constexpr std::uint8_t kGainLow = 0;
constexpr int kGainLimit = 112;
constexpr int kExposureLimit = 0xFFFF;

bool KnownChip(std::uint32_t chip_id) { return chip_id == kChip7660 || chip_id == kChip7742; }

// Runs `work` with the automatic control `bit` off, then restores register
// 19; the first failure is the result.
template <class Work>
int WithAutoControlOff(SensorDevice& record, std::uint8_t bit, Work work) {
  std::uint8_t controls = 0;
  // Without the old byte there is nothing to restore, so a failed read ends here with register 19
  // untouched.
  if (const int read = SensorReadRegister(record, kAutoControl, &controls); read != kSensorResultOk) return read;
  int result = SensorWriteRegister(record, kAutoControl, static_cast<std::uint8_t>(controls & ~bit));
  if (result == kSensorResultOk) result = work();
  // Writes back the byte read at the start rather than setting the bit, so a control that was
  // already off stays off. With 0x05 and bit 0x01, the register holds 0x04 during the work and
  // 0x05 afterwards.
  const int restored = SensorWriteRegister(record, kAutoControl, controls);
  // A failed restore is reported only when the work succeeded; a read function may then have
  // filled its out value already.
  return result != kSensorResultOk ? result : restored;
}

// Reads several registers into `values` in order; the first failure.
template <std::size_t N>
int ReadRegisters(SensorDevice& record, const std::array<std::uint8_t, N>& addresses, std::array<std::uint8_t, N>& values) {
  for (std::size_t i = 0; i < N; ++i) {
    if (const int read = SensorReadRegister(record, addresses[i], &values[i]); read != kSensorResultOk) return read;
  }
  return kSensorResultOk;
}

// The register holding gain code bits 9..8, and how they sit in it.
struct GainHigh {
  std::uint8_t address;
  int shift;            // code bits 9..8 sit at bits shift+1..shift
  std::uint8_t keep;    // the register's other bits
};

GainHigh GainHighOf(std::uint32_t chip_id) {
  // Any id other than 0x7660 gets the 0x7742 layout, so callers must have passed KnownChip first.
  return chip_id == kChip7660 ? GainHigh{3, 6, 0x3F} : GainHigh{21, 0, 0xFC};
}

}  // namespace

int SensorWriteSplitValue(SensorDevice& record, int exposure) {
  if (!KnownChip(record.chip_id)) return kSensorResultUnknownChip;
  if (exposure < 0 || exposure > kExposureLimit) return kSensorResultBadArgument;
  const auto e = static_cast<std::uint32_t>(exposure);
  return WithAutoControlOff(record, kAutoExposure, [&] {
    if (record.chip_id == kChip7742) {
      // Both registers belong wholly to the exposure on this chip, so nothing has to be read
      // first.
      const int low = SensorWriteRegister(record, 16, static_cast<std::uint8_t>(e & 0xFF));
      return low != kSensorResultOk ? low : SensorWriteRegister(record, 15, static_cast<std::uint8_t>(e >> 8));
    }
    std::array<std::uint8_t, 3> old{};  // registers 4, 7, 16
    // All three registers are read before the first write, so a failed read leaves the old
    // exposure in place.
    if (const int read = ReadRegisters(record, std::array<std::uint8_t, 3>{4, 7, 16}, old); read != kSensorResultOk) {
      return read;
    }
    // Exposure 0x1235 puts 0x04 into the low six bits of register 7, 0x8D into register 16 and 1
    // into the low two bits of register 4.
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 3> writes{{
        {7, static_cast<std::uint8_t>((old[1] & 0xC0) | ((e >> 10) & 0x3F))},
        {16, static_cast<std::uint8_t>((e >> 2) & 0xFF)},
        {4, static_cast<std::uint8_t>((old[0] & 0xFC) | (e & 0x03))},
    }};
    for (const auto& [address, value] : writes) {
      if (const int wrote = SensorWriteRegister(record, address, value); wrote != kSensorResultOk) return wrote;
    }
    return kSensorResultOk;
  });
}

int SensorReadSplitValue(SensorDevice& record, int* exposure) {
  if (!KnownChip(record.chip_id)) return kSensorResultUnknownChip;
  if (exposure == nullptr) return kSensorResultBadArgument;
  return WithAutoControlOff(record, kAutoExposure, [&] {
    if (record.chip_id == kChip7742) {
      std::array<std::uint8_t, 2> value{};  // registers 15, 16
      const int read = ReadRegisters(record, std::array<std::uint8_t, 2>{15, 16}, value);
      if (read == kSensorResultOk) *exposure = value[0] << 8 | value[1];
      return read;
    }
    std::array<std::uint8_t, 3> value{};  // registers 4, 7, 16
    const int read = ReadRegisters(record, std::array<std::uint8_t, 3>{4, 7, 16}, value);
    // The masks drop the foreign bits of registers 7 and 4: 0x04, 0x8D and 1 give 0x1000 + 0x234 +
    // 1 = 0x1235. The out value is set only after every read succeeded.
    if (read == kSensorResultOk) *exposure = (value[1] & 0x3F) << 10 | value[2] << 2 | (value[0] & 0x03);
    return read;
  });
}

int SensorWriteStepValue(SensorDevice& record, int gain) {
  if (!KnownChip(record.chip_id)) return kSensorResultUnknownChip;
  if (gain < 0 || gain >= kGainLimit) return kSensorResultBadArgument;
  // Gain 100 is 6 << 4 | 4, so six set bits stand above the low nibble: code 0x3F4. The largest
  // gain, 111, gives 0x3FF and just fills the ten bits.
  const auto code = static_cast<std::uint32_t>(((1 << (gain >> 4)) - 1) << 4 | (gain & 0x0F));
  const GainHigh high = GainHighOf(record.chip_id);
  return WithAutoControlOff(record, kAutoGain, [&] {
    if (const int low = SensorWriteRegister(record, kGainLow, static_cast<std::uint8_t>(code & 0xFF));
        low != kSensorResultOk) {
      return low;
    }
    std::uint8_t old = 0;
    if (const int read = SensorReadRegister(record, high.address, &old); read != kSensorResultOk) return read;
    const auto bits = static_cast<std::uint8_t>(((code >> 8) & 0x03) << high.shift);
    // For code 0x3F4 on chip 0x7660 the two high bits arrive as 0xC0, and the low six bits of
    // register 3 stay as read.
    return SensorWriteRegister(record, high.address, static_cast<std::uint8_t>((old & high.keep) | bits));
  });
}

int SensorReadStepValue(SensorDevice& record, int* gain) {
  if (!KnownChip(record.chip_id)) return kSensorResultUnknownChip;
  if (gain == nullptr) return kSensorResultBadArgument;
  const GainHigh high = GainHighOf(record.chip_id);
  return WithAutoControlOff(record, kAutoGain, [&] {
    std::array<std::uint8_t, 2> value{};  // register 0, the high register
    const int read = ReadRegisters(record, std::array<std::uint8_t, 2>{kGainLow, high.address}, value);
    if (read != kSensorResultOk) return read;
    // Code 0x3F4 has six set bits above its low nibble, which gives back 6 << 4 | 4 = 100.
    // Counting bits drops their positions, so different codes can read as the same gain.
    const std::uint32_t code = static_cast<std::uint32_t>((value[1] >> high.shift) & 0x03) << 8 | value[0];
    *gain = std::popcount((code >> 4) & 0x3F) << 4 | (value[0] & 0x0F);
    return read;
  });
}

}  // namespace torven::veinprovider
