/*
 * Puts the sensor library on a simulated machine and gives its tests shared steps for opening,
 * capturing and checking requests. The constructor installs the machine's device manager as the
 * system's, so library calls reach the simulated sensors, and the destructor takes it away again.
 * Records and the key table are process-wide, so they are reset between tests. CaptureFrames
 * leaves its image and timing in the fixture, where the image checks read them.
 */
#include "tests/veinprovider/sensor_library_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"
#include "veinprovider/sensor_common/sensor_record_table.h"

namespace torven::testing {

SensorLibraryTest::SensorLibraryTest(SensorDriver driver) : SensorMachineTest(driver) {
  // Starts from an empty record table even if an earlier test left a sensor open.
  veinprovider::ResetSensorRecordsForTesting();
  platform::devices::SetSystemDeviceManager(manager_);
}

SensorLibraryTest::~SensorLibraryTest() {
  // Records go first, while the manager they were opened through is still installed. The base
  // class, which holds that manager, is destroyed after this body.
  veinprovider::ResetSensorRecordsForTesting();
  veinprovider::ResetSensorKeyTableForTesting();
  platform::devices::SetSystemDeviceManager(nullptr);
}

std::string SensorLibraryTest::IdOf(const PluggedSensor& sensor) {
  char id[16];
  // Eight lowercase hex digits with leading zeros, the form the library lists: 0x4B370002 gives
  // "4b370002".
  std::snprintf(id, sizeof id, "%08x", sensor.instance_id);
  return id;
}

std::vector<std::string> SensorLibraryTest::ListedIds(const std::vector<char>& buffer, std::uint32_t count) {
  std::vector<std::string> ids;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* text = nullptr;
    // The buffer begins with `count` pointers to the id strings. They are copied out because a
    // char buffer holds no pointer objects to read directly.
    std::memcpy(&text, buffer.data() + i * sizeof text, sizeof text);
    // Each string must lie in the caller's own buffer, not in memory of the library's.
    EXPECT_GE(text, buffer.data());
    EXPECT_LT(text, buffer.data() + buffer.size());
    ids.emplace_back(text);
  }
  return ids;
}

veinprovider::SensorDevice* SensorLibraryTest::OpenSensor(const PluggedSensor& sensor) {
  veinprovider::SensorDevice* device = nullptr;
  // A failure is recorded but does not stop the test, so callers that go on to use the record
  // check for null first.
  EXPECT_EQ(veinprovider::SensorOpenById(&device, IdOf(sensor).c_str()), 1);
  return device;
}

void SensorLibraryTest::ExpectMemoryRequestsWork(veinprovider::SensorDevice* device, const PluggedSensor& sensor,
                                                 std::uint32_t address) {
  const auto at = [](const std::uint8_t* bytes) { return reinterpret_cast<std::uintptr_t>(bytes); };
  const std::array<std::uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(veinprovider::SensorControl(device, 2, address, at(data.data())), 1);
  EXPECT_EQ(sensor.firmware->MemoryBlock(address), data);
  std::array<std::uint8_t, 8> back{};
  ASSERT_EQ(veinprovider::SensorControl(device, 1, address, at(back.data())), 1);
  EXPECT_EQ(back, data);
  // 0x0004 is not a multiple of 8, 0x10000 is past the 16-bit range, and an 8-byte block at 0xFFFC
  // would run over its end.
  for (const std::uintptr_t wrong : {0x0004u, 0x10000u, 0xFFFCu}) {
    EXPECT_EQ(veinprovider::SensorControl(device, 1, wrong, at(back.data())), veinprovider::kSensorResultBadAddress)
        << wrong;
    EXPECT_EQ(veinprovider::SensorControl(device, 2, wrong, at(data.data())), veinprovider::kSensorResultBadAddress)
        << wrong;
  }
  EXPECT_EQ(veinprovider::SensorControl(device, 1, address, 0), veinprovider::kSensorResultBadArgument);
  EXPECT_EQ(veinprovider::SensorControl(device, 2, address, 0), veinprovider::kSensorResultBadArgument);
}

void SensorLibraryTest::ExpectRegister32RequestsWork(veinprovider::SensorDevice* device) {
  ASSERT_EQ(veinprovider::SensorControl(device, 17, 0x04001000, 0xCAFEF00D), 1);
  std::uint32_t word = 0;
  ASSERT_EQ(veinprovider::SensorControl(device, 16, 0x04001000, reinterpret_cast<std::uintptr_t>(&word)), 1);
  EXPECT_EQ(word, 0xCAFEF00Du);
  EXPECT_EQ(veinprovider::SensorControl(device, 16, 0x04001000, 0), veinprovider::kSensorResultBadArgument);
}

int SensorLibraryTest::CaptureFrames(veinprovider::SensorDevice* device, int frames) {
  // Room for one to four images: 0 frames still gets one, 9 gets four. The library receives the
  // count unclamped, so its own range check can be tested. The fill lets ImageUntouched tell
  // whether a failed capture wrote anything.
  image_.assign(sensor::kImageSize * static_cast<std::size_t>(std::clamp(frames, 1, 4)), kUntouched);
  const std::uint64_t start = platform::clock::MonotonicMs();
  const int result = veinprovider::SensorCaptureFrames(device, frames, parameters_.data(), image_.data());
  elapsed_ms_ = platform::clock::MonotonicMs() - start;
  return result;
}

bool SensorLibraryTest::ImageUntouched() const {
  return std::ranges::all_of(image_, [](std::uint8_t b) { return b == kUntouched; });
}

Bytes SensorLibraryTest::SensorImagesOf(const PluggedSensor& sensor) {
  Bytes images;
  // Joined in capture order, the layout of image_, so the two compare directly.
  for (const auto& image : sensor.firmware->LastSourceImages()) images.insert(images.end(), image.begin(), image.end());
  return images;
}

}  // namespace torven::testing
