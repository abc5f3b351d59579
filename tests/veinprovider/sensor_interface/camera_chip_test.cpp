// Exposure and gain of both camera chips (control requests 7 to 10).
// Register values below were worked out by hand from the chips' layouts.
#include <gtest/gtest.h>

#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::Bytes;

class CameraChipTest : public testing::SensorInterfaceTest {
 protected:
  // Overwrites sensor_ and device_, so a test that plugs a second chip must first close the device
  // and unplug the old sensor.
  void PlugChip(std::uint16_t chip_id) {
    sim::K7Config config = testing::InstalledSensorConfig();
    config.chip_id = chip_id;
    sensor_ = Plug(config);
    device_ = OpenSensor(sensor_);
    ASSERT_NE(device_, nullptr);
  }
  // Presets a register the way another program would have left it.
  void Preset(std::uint8_t address, std::uint8_t value) { ASSERT_EQ(SensorControl(device_, 21, address, value), 1); }
  // The WRITE_REGISTER packets of register 19 since the last ForgetPackets.
  std::vector<std::uint8_t> AutoControlWrites() const {
    std::vector<std::uint8_t> values;
    for (const Bytes& packet : sensor_.recorder->Packets()) {
      // Byte 2 of the packet is the register address and byte 3 the value written.
      if (packet[0] == sensor::WRITE_REGISTER && packet[2] == 19) values.push_back(packet[3]);
    }
    return values;
  }

  testing::PluggedSensor sensor_;
  SensorDevice* device_ = nullptr;
};

TEST_F(CameraChipTest, ExposureAndGainRoundTripOnBothChips) {
  struct Case {
    std::uint16_t chip;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> exposure_registers;  // after writing 0xBEEF
    std::vector<std::pair<std::uint8_t, std::uint8_t>> gain_registers;      // after writing 0x6A
  };
  // On 0x7660, 0xBEEF is split three ways: bits 0-1 (3) go to register 4, bits 2-9 (0xBB) to 16,
  // bits 10-15 (0x2F) to 7. 0x7742 takes the low byte in 16 and the high byte in 15. In gain 0x6A
  // the low digit A goes to register 0, and the high digit 6 becomes six set bits: four in
  // register 0's upper half, two in register 3 or 21.
  const Case cases[] = {
      {0x7660, {{7, 0xEF}, {16, 0xBB}, {4, 0xF3}}, {{0, 0xFA}, {3, 0xD5}}},
      {0x7742, {{16, 0xEF}, {15, 0xBE}}, {{0, 0xFA}, {21, 0x17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    PlugChip(c.chip);
    // These presets fill the bits that the controls must leave alone: 0xFF in register 7 becomes
    // 0xEF, keeping its top two bits, and 0x15 in register 3 becomes 0xD5.
    Preset(7, 0xFF);
    Preset(4, 0xF0);
    Preset(3, 0x15);
    Preset(21, 0x14);
    sensor_.recorder->ForgetPackets();
    ASSERT_EQ(SensorControl(device_, 8, 0xBEEF, 0), 1);
    // Register 19 starts at 0x05. The exposure write clears bit 0 and the gain write further down
    // clears bit 2; each then puts 0x05 back, so the other automatic control stays on throughout.
    EXPECT_EQ(AutoControlWrites(), (std::vector<std::uint8_t>{0x04, 0x05}));  // automatic exposure off, then back
    for (const auto& [address, value] : c.exposure_registers) EXPECT_EQ(sensor_.firmware->Register(address), value);
    int exposure = 0;
    // The generic argument is an integer, so the address of the result variable is passed through
    // it.
    ASSERT_EQ(SensorControl(device_, 10, reinterpret_cast<std::uintptr_t>(&exposure), 0), 1);
    EXPECT_EQ(exposure, 0xBEEF);

    sensor_.recorder->ForgetPackets();
    ASSERT_EQ(SensorControl(device_, 7, 0x6A, 0), 1);
    EXPECT_EQ(AutoControlWrites(), (std::vector<std::uint8_t>{0x01, 0x05}));  // automatic gain off, then back
    for (const auto& [address, value] : c.gain_registers) EXPECT_EQ(sensor_.firmware->Register(address), value);
    // Covers both ends of the range, 0x00 and 0x6F, and the step from 0x0F to 0x10, where the low
    // digit wraps and the first doubling bit is set.
    for (const int gain : {0x00, 0x0F, 0x10, 0x35, 0x6A, 0x6F}) {
      ASSERT_EQ(SensorControl(device_, 7, static_cast<std::uintptr_t>(gain), 0), 1);
      int read = -1;
      ASSERT_EQ(SensorControl(device_, 9, reinterpret_cast<std::uintptr_t>(&read), 0), 1);
      EXPECT_EQ(read, gain);
    }
    EXPECT_EQ(sensor_.firmware->Register(19), 0x05);
    // The device is closed before its sensor is unplugged, and both before the next round plugs
    // another chip.
    ASSERT_EQ(SensorClose(device_), 1);
    ASSERT_TRUE(manager_->Unplug(sensor_.instance_id).ok());
  }
}

TEST_F(CameraChipTest, ValuesOutOfRangeAndUnknownChipsAreRefusedBeforeTheSensorIsTouched) {
  PlugChip(0x7660);
  sensor_.recorder->ForgetPackets();
  int out = 0;
  const auto out_address = reinterpret_cast<std::uintptr_t>(&out);
  struct Case {
    int request;
    std::uintptr_t argument;
    int result;
  };
  // 112 is 0x70, one past the largest gain 0x6F, and 0x10000 is one past a 16-bit exposure. The -1
  // arrives as a huge unsigned value. For requests 9 and 10 the argument is the result's address,
  // so 0 is a null pointer.
  const Case cases[] = {
      {7, 112, kSensorResultBadArgument},
      {7, static_cast<std::uintptr_t>(-1), kSensorResultBadArgument},
      {8, 0x10000, kSensorResultBadArgument},
      {9, 0, kSensorResultBadArgument},
      {10, 0, kSensorResultBadArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(SensorControl(device_, c.request, c.argument, 0), c.result) << c.request;
  EXPECT_TRUE(sensor_.recorder->Packets().empty());
  ASSERT_EQ(SensorClose(device_), 1);
  ASSERT_TRUE(manager_->Unplug(sensor_.instance_id).ok());

  PlugChip(0x0000);
  // Opening succeeds even with an unknown chip; it is the exposure and gain requests that refuse
  // it. Their arguments below are valid, so the chip id alone decides the result.
  EXPECT_EQ(device_->chip_id, 0u);
  sensor_.recorder->ForgetPackets();
  for (const int request : {7, 8}) EXPECT_EQ(SensorControl(device_, request, 1, 0), kSensorResultUnknownChip);
  for (const int request : {9, 10}) EXPECT_EQ(SensorControl(device_, request, out_address, 0), kSensorResultUnknownChip);
  EXPECT_TRUE(sensor_.recorder->Packets().empty());
}

TEST_F(CameraChipTest, AFailedStepStillRestoresTheAutomaticControls) {
  PlugChip(0x7660);
  // The exposure write reads registers 19, 4, 7 and 16: the read of 4 fails.
  sensor_.recorder->OverrideReply(sensor::READ_REGISTER, {0x00, 0x11}, /*skip=*/1);
  sensor_.recorder->ForgetPackets();
  // The reply's second byte is the status, returned in the upper 16 bits with 33 below: 0x11 *
  // 65536 + 33. Skipping one reply lets the read of register 19 through, so the failure comes
  // after automatic exposure has been switched off.
  EXPECT_EQ(SensorControl(device_, 8, 0x1234, 0), 0x11 * 65536 + 33);
  EXPECT_EQ(AutoControlWrites(), (std::vector<std::uint8_t>{0x04, 0x05}));
  EXPECT_EQ(sensor_.firmware->Register(19), 0x05);

  // The gain read reads registers 19, 0 and 3: the read of 3 fails.
  sensor_.recorder->OverrideReply(sensor::READ_REGISTER, {0x00, 0x12}, /*skip=*/2);
  sensor_.recorder->ForgetPackets();
  int gain = -1;
  EXPECT_EQ(SensorControl(device_, 9, reinterpret_cast<std::uintptr_t>(&gain), 0), 0x12 * 65536 + 33);
  // The caller's variable is written only when both gain registers were read.
  EXPECT_EQ(gain, -1);
  // Reading the gain also switches automatic gain off for its duration, so a failed read has to
  // restore register 19 just as a write does.
  EXPECT_EQ(AutoControlWrites(), (std::vector<std::uint8_t>{0x01, 0x05}));
  EXPECT_EQ(sensor_.firmware->Register(19), 0x05);
}

}  // namespace
}  // namespace torven::veinprovider
