/*
 * Reads and writes the exposure and gain of two camera chips whose registers split these values
 * differently. Each call checks the chip and the argument first, then does its register work
 * inside a wrapper that switches the matching automatic control off and puts register 19 back
 * afterwards. Register access goes through the caller's read and write functions, and the first
 * result other than 1 ends the work and is returned.
 */
#include "veinprovider/sensor_common/camera_chip.h"

#include <array>
#include <bit>
#include <utility>

#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {
namespace {

constexpr int kOk = 1;
constexpr std::uint8_t kAutoControl = 19;
constexpr std::uint8_t kAutoExposure = 0x01;
constexpr std::uint8_t kAutoGain = 0x04;
constexpr std::uint8_t kGainLow = 0;
constexpr int kGainLimit = 112;
constexpr int kExposureLimit = 0xFFFF;

bool KnownChip(std::uint32_t chip_id) { return chip_id == kCameraChip7660 || chip_id == kCameraChip7742; }

// Runs `work` with the automatic control `bit` off, then restores register
// 19; the first failure is the result.
template <class Work>
int WithAutoControlOff(const CameraRegisters& registers, std::uint8_t bit, Work work) {
  std::uint8_t controls = 0;
  if (const int read = registers.read(kAutoControl, &controls); read != kOk) return read;
  // Only the given bit is cleared: controls 0x8F with bit 0x04 become 0x8B.
  int result = registers.write(kAutoControl, static_cast<std::uint8_t>(controls & ~bit));
  if (result == kOk) result = work();
  // Restored even when the write above or `work` failed; an earlier failure still takes precedence
  // over one from this write.
  const int restored = registers.write(kAutoControl, controls);
  return result != kOk ? result : restored;
}

// Reads several registers into `values` in order; the first failure.
template <std::size_t N>
int ReadRegisters(const CameraRegisters& registers, const std::array<std::uint8_t, N>& addresses, std::array<std::uint8_t, N>& values) {
  for (std::size_t i = 0; i < N; ++i) {
    if (const int read = registers.read(addresses[i], &values[i]); read != kOk) return read;
  }
  return kOk;
}

// The register holding gain code bits 9..8, and how they sit in it.
struct GainHigh {
  std::uint8_t address;
  int shift;            // code bits 9..8 sit at bits shift+1..shift
  std::uint8_t keep;    // the register's other bits
};

GainHigh GainHighOf(std::uint32_t chip_id) {
  // Any id but the 7660 gets the 7742 layout, so callers must have passed `KnownChip` first. Each
  // `keep` is the complement of the two code bits: 3 << 6 is 0xC0, which leaves 0x3F.
  return chip_id == kCameraChip7660 ? GainHigh{3, 6, 0x3F} : GainHigh{21, 0, 0xFC};
}

}  // namespace

int SensorWriteSplitValue(const CameraRegisters& registers, std::uint32_t chip_id, int exposure) {
  if (!KnownChip(chip_id)) return kSensorResultUnknownChip;
  if (exposure < 0 || exposure > kExposureLimit) return kSensorResultBadArgument;
  const auto e = static_cast<std::uint32_t>(exposure);
  return WithAutoControlOff(registers, kAutoExposure, [&] {
    if (chip_id == kCameraChip7742) {
      const int low = registers.write(16, static_cast<std::uint8_t>(e & 0xFF));
      return low != kOk ? low : registers.write(15, static_cast<std::uint8_t>(e >> 8));
    }
    // Registers 4 and 7 also hold bits that are not exposure, so the old values are merged in. All
    // reads precede the writes, so a failed read leaves these three registers unwritten.
    std::array<std::uint8_t, 3> old{};  // registers 4, 7, 16
    if (const int read = ReadRegisters(registers, std::array<std::uint8_t, 3>{4, 7, 16}, old); read != kOk) {
      return read;
    }
    // Exposure 0x1237 (4663) splits into 4 for register 7, 0x8D for register 16 and 3 for register
    // 4. If a write fails, the ones before it stay in effect.
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 3> writes{{
        {7, static_cast<std::uint8_t>((old[1] & 0xC0) | ((e >> 10) & 0x3F))},
        {16, static_cast<std::uint8_t>((e >> 2) & 0xFF)},
        {4, static_cast<std::uint8_t>((old[0] & 0xFC) | (e & 0x03))},
    }};
    for (const auto& [address, value] : writes) {
      if (const int wrote = registers.write(address, value); wrote != kOk) return wrote;
    }
    return kOk;
  });
}

int SensorReadSplitValue(const CameraRegisters& registers, std::uint32_t chip_id, int* exposure) {
  if (!KnownChip(chip_id)) return kSensorResultUnknownChip;
  if (exposure == nullptr) return kSensorResultBadArgument;
  return WithAutoControlOff(registers, kAutoExposure, [&] {
    if (chip_id == kCameraChip7742) {
      std::array<std::uint8_t, 2> value{};  // registers 15, 16
      const int read = ReadRegisters(registers, std::array<std::uint8_t, 2>{15, 16}, value);
      if (read == kOk) *exposure = value[0] << 8 | value[1];
      return read;
    }
    std::array<std::uint8_t, 3> value{};  // registers 4, 7, 16
    const int read = ReadRegisters(registers, std::array<std::uint8_t, 3>{4, 7, 16}, value);
    // Reverses the split: 4 << 10 | 0x8D << 2 | 3 is 4663. The output is set once all reads
    // succeed, so it may be filled even though restoring register 19 then fails and the call
    // returns that error.
    if (read == kOk) *exposure = (value[1] & 0x3F) << 10 | value[2] << 2 | (value[0] & 0x03);
    return read;
  });
}

int SensorWriteStepValue(const CameraRegisters& registers, std::uint32_t chip_id, int gain) {
  if (!KnownChip(chip_id)) return kSensorResultUnknownChip;
  if (gain < 0 || gain >= kGainLimit) return kSensorResultBadArgument;
  // The upper part of the gain becomes a run of that many one bits above the low four. Gain 87 is
  // 5 * 16 + 7, so the code is 0x1F7; the largest gain, 111, fills all ten bits with 0x3FF.
  const auto code = static_cast<std::uint32_t>(((1 << (gain >> 4)) - 1) << 4 | (gain & 0x0F));
  const GainHigh high = GainHighOf(chip_id);
  return WithAutoControlOff(registers, kAutoGain, [&] {
    if (const int low = registers.write(kGainLow, static_cast<std::uint8_t>(code & 0xFF));
        low != kOk) {
      return low;
    }
    std::uint8_t old = 0;
    if (const int read = registers.read(high.address, &old); read != kOk) return read;
    // For code 0x1F7 the high bits are 1, which is 0x40 in register 3 of the 7660 and 0x01 in
    // register 21 of the 7742.
    const auto bits = static_cast<std::uint8_t>(((code >> 8) & 0x03) << high.shift);
    return registers.write(high.address, static_cast<std::uint8_t>((old & high.keep) | bits));
  });
}

int SensorReadStepValue(const CameraRegisters& registers, std::uint32_t chip_id, int* gain) {
  if (!KnownChip(chip_id)) return kSensorResultUnknownChip;
  if (gain == nullptr) return kSensorResultBadArgument;
  const GainHigh high = GainHighOf(chip_id);
  return WithAutoControlOff(registers, kAutoGain, [&] {
    std::array<std::uint8_t, 2> value{};  // register 0, the high register
    const int read = ReadRegisters(registers, std::array<std::uint8_t, 2>{kGainLow, high.address}, value);
    if (read != kOk) return read;
    // Joins the ten-bit code again; counting the ones in bits 4..9 then gives back the upper part.
    // Code 0x1F7 has five, so the gain is 5 * 16 + 7 = 87.
    const std::uint32_t code = static_cast<std::uint32_t>((value[1] >> high.shift) & 0x03) << 8 | value[0];
    *gain = std::popcount((code >> 4) & 0x3F) << 4 | (value[0] & 0x0F);
    return read;
  });
}

}  // namespace torven::veinprovider
