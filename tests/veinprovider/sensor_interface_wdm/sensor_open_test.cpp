// Listing, opening and closing sensors through NtvCap, and the requests of
// an open record.
#include <gtest/gtest.h>

#include <vector>

#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::PluggedSensor;

class SensorOpenTest : public testing::SensorWdmTest {
 protected:
  // The ids SensorEnumDevices lists, read through the pointers it stored.
  static std::vector<std::string> Listed() {
    std::vector<char> buffer(1024);
    std::uint32_t count = 0;
    if (SensorEnumDevices(buffer.data(), 1024, &count) != 1) return {};
    return ListedIds(buffer, count);
  }
  // True when the library holds no handle on the sensor (NtvCap admits one).
  bool SensorFree(const PluggedSensor& sensor) { return manager_->Open(PathOf(sensor)).ok(); }
};

TEST_F(SensorOpenTest, ASensorOfBcdDeviceAbove0FHasNoInterfaceSoNothingIsListedOrOpened) {
  Plug(SensorConfig(0x4B370001, 0x0010));
  std::uint32_t count = 9;
  std::vector<char> buffer(64);
  EXPECT_EQ(SensorEnumDevices(buffer.data(), 64, &count), kSensorResultNoSensor);
  EXPECT_EQ(count, 0u);
  SensorDevice* device = nullptr;
  EXPECT_EQ(SensorOpenFirst(&device), kSensorResultNoSensor);

  Plug(SensorConfig(0x4B370002, 0x000F));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"4b370002"}));
  ASSERT_EQ(SensorOpenFirst(&device), 1);
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, AnOpenSensorIsAuthenticatedAndHeldByOneHandleUntilItCloses) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(sensor.firmware->Authenticated());
  std::array<std::uint16_t, 2> numbers{};
  ASSERT_EQ(SensorControl(device, 6, reinterpret_cast<std::uintptr_t>(numbers.data()), 0), 1);
  EXPECT_EQ(numbers, (std::array<std::uint16_t, 2>{9, 0x07}));  // key number, sensor type
  EXPECT_EQ(device->bcd_device, 0x0003);
  SensorDevice* unnamed = nullptr;
  EXPECT_EQ(SensorOpen(&unnamed, kSensorOpenById, nullptr), kSensorResultBadArgument) << "a sensor is listed";

  // NtvCap admits one handle: a second open of the same sensor finds it busy.
  SensorDevice* second = nullptr;
  EXPECT_EQ(SensorOpenById(&second, IdOf(sensor).c_str()), kSensorResultNoSensor);
  EXPECT_EQ(second, nullptr);
  EXPECT_FALSE(SensorFree(sensor));
  EXPECT_EQ(SensorClose(device), 1);
  EXPECT_EQ(SensorClose(device), kSensorResultBadDevice);
  EXPECT_TRUE(SensorFree(sensor));
  device = OpenSensor(sensor);
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, FailedOpensGiveTheirCodeAndLetTheSensorGo) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = nullptr;
  EXPECT_EQ(SensorOpenById(&device, "4b37ffff"), kSensorResultNoSensor);
  EXPECT_EQ(SensorOpenById(&device, nullptr), kSensorResultBadArgument);
  EXPECT_EQ(device, nullptr);

  // A sensor that proves only key 15, which is never tried.
  const int resets = sensor.recorder->CountOf(sensor::RESET);
  sim::K7Config other_key = SensorConfig(0x4B370002);
  other_key.key_number = 15;
  const PluggedSensor stranger = Plug(other_key);
  EXPECT_EQ(SensorOpenById(&device, IdOf(stranger).c_str()), kSensorResultNotGenuine);
  EXPECT_EQ(stranger.recorder->CountOf(sensor::AUTH_CHALLENGE), 15);
  EXPECT_TRUE(SensorFree(stranger));

  // A RESET answered with a status fails the open with that status. (NtvCap
  // resets the sensor first, as it powers the idle device up for the open.)
  sensor.recorder->OverrideReply(sensor::RESET, {0x00, 0x11}, /*skip=*/1);
  EXPECT_EQ(SensorOpenById(&device, IdOf(sensor).c_str()), SensorReplyResult(0x11));
  EXPECT_EQ(sensor.recorder->CountOf(sensor::RESET), resets + 2);
  EXPECT_TRUE(SensorFree(sensor));
  // Mode 2 opens without authenticating.
  ASSERT_EQ(SensorControl(nullptr, 18, reinterpret_cast<std::uintptr_t>(&device), 0), 1);
  EXPECT_EQ(sensor.recorder->CountOf(sensor::AUTH_CHALLENGE), 0);
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, RequestsAnswerAStatusSAsSTimes65536Plus1) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(SensorControl(device, 19, 0, 0), 0x06082401);
  EXPECT_EQ(SensorControlBuzzer(device, 2, 1, 1), 1);
  sensor.recorder->OverrideReply(sensor::CONTROL_BUZZER, {0x00, 0x13});
  EXPECT_EQ(SensorControlBuzzer(device, 2, 1, 1), 0x130001);
  // The LED memory is kept before the reply is judged.
  sensor.recorder->OverrideReply(sensor::CONTROL_PILOT_LED, {0x00, 0x05});
  EXPECT_EQ(SensorControlPilotLed(device, 1, 2, 3, 4), 0x50001);
  EXPECT_TRUE(device->led_memory[0].valid);
  EXPECT_EQ(device->led_memory[0].mode, 2);
  EXPECT_FALSE(device->led_memory[1].valid);

  std::array<std::uint8_t, 4> info{};
  ASSERT_EQ(SensorQueryInfo(device, info.data()), 1);
  EXPECT_EQ(info, (std::array<std::uint8_t, 4>{1, 0, 0x10, 0x00}));
  EXPECT_EQ(SensorQueryInfo(device, nullptr), kSensorResultBadArgument);
  // A reply of another length than the command's is refused.
  sensor.recorder->OverrideReply(sensor::GET_INFO, {0x02, 0x01, 0x00, 0x00});
  EXPECT_EQ(SensorQueryInfo(device, info.data()), kSensorResultRequestFailed);

  std::uint32_t version = 0;
  std::uint32_t returned = 0;
  EXPECT_EQ(SensorDeviceIoControl(device, sensor::IOCTL_SENSOR_GET_DRV_VERSION, nullptr, 0, &version, 4, &returned), 1);
  EXPECT_EQ(version, sensor::kNtvCapDriverVersion);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(SensorDeviceIoControl(device, 0x228FFC, nullptr, 0, nullptr, 0, nullptr), kSensorResultRequestFailed);
  EXPECT_EQ(SensorControl(device, 5, 0, 0), 87);  // STATUS_INVALID_PARAMETER's system error
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, MemoryAndRegisterRequestsReachTheSensorWithThisLibrarysCodes) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  ExpectMemoryRequestsWork(device, sensor, 0x0010);
  ExpectRegister32RequestsWork(device);
  std::array<std::uint8_t, 8> back{};
  sensor.firmware->InjectFault({sim::K7Fault::Kind::kStatus2, sensor::READ_MEMORY});
  EXPECT_EQ(SensorControl(device, 1, 0x0010, reinterpret_cast<std::uintptr_t>(back.data())), 2 * 65536 + 1);
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, CameraRequestsUseThe7660LayoutWhateverTheChip) {
  sim::K7Config config = SensorConfig();
  config.chip_id = 0x7742;
  const PluggedSensor sensor = Plug(config);
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(SensorControl(device, 8, 0xABCD, 0), 1);
  EXPECT_EQ(sensor.firmware->Register(16), (0xABCD >> 2) & 0xFF);
  EXPECT_EQ(sensor.firmware->Register(7) & 0x3F, 0xABCD >> 10);
  EXPECT_EQ(sensor.firmware->Register(4) & 0x03, 0xABCD & 3);
  int exposure = 0;
  ASSERT_EQ(SensorControl(device, 10, reinterpret_cast<std::uintptr_t>(&exposure), 0), 1);
  EXPECT_EQ(exposure, 0xABCD);
  // Request 14: the low byte of each 32-bit register after request 15's writes.
  ASSERT_EQ(SensorControl(device, 15, 0x12, 0x34), 1);
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  ASSERT_EQ(SensorControl(device, 14, reinterpret_cast<std::uintptr_t>(&high), reinterpret_cast<std::uintptr_t>(&low)),
            1);
  EXPECT_EQ(high, 0x12);
  EXPECT_EQ(low, 0x34);
  std::uint32_t word = 0;
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(SensorQueryWord(device, bytes, 0x11223344, &word), 1);
  EXPECT_EQ(word, 0x11223344u);  // the simulated firmware echoes the value
  EXPECT_EQ(SensorClose(device), 1);
}

}  // namespace
}  // namespace torven::veinprovider
