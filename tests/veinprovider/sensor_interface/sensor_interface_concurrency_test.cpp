// The library from several threads: each thread opens and uses its own
// sensor while another lists the sensors and claims records. (Two users of
// one sensor would spoil each other's sessions: a RESET ends the sensor's;
// the provider keeps them apart with a mutex per sensor.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

namespace torven::veinprovider {
namespace {

class SensorInterfaceConcurrencyTest : public testing::SensorInterfaceTest {};

TEST_F(SensorInterfaceConcurrencyTest, ThreadsOpeningCapturingAndListingAtOnceKeepTheirOwnRecords) {
  Plug(SensorConfig(0x4B370001));  // the first listed: the lister's
  const testing::PluggedSensor sensors[] = {Plug(SensorConfig(0x4B370002)), Plug(SensorConfig(0x4B370003))};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (const testing::PluggedSensor& sensor : sensors) {
    threads.emplace_back([&] {
      const std::array<std::uint8_t, 16> parameters{};
      std::vector<std::uint8_t> image(sensor::kImageSize);
      for (int round = 0; round < 8; ++round) {
        SensorDevice* device = nullptr;
        ASSERT_EQ(SensorOpenById(&device, IdOf(sensor).c_str()), 1);
        EXPECT_EQ(SensorCaptureFrames(device, 1, parameters.data(), image.data()), 1);
        const auto sources = sensor.firmware->LastSourceImages();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), sources[0].begin()));
        EXPECT_EQ(SensorClose(device), 1);
      }
    });
  }
  threads.emplace_back([&] {
    std::vector<char> list(1024);
    while (!stop) {
      std::uint32_t count = 0;
      EXPECT_EQ(SensorEnumDevices(list.data(), 1024, &count), 1);
      EXPECT_EQ(count, 3u);
      SensorDevice* device = nullptr;
      if (SensorOpen(&device, kSensorOpenUnauthenticated, nullptr) == 1) {
        EXPECT_EQ(SensorClose(device), 1);
      }
    }
  });
  threads[0].join();
  threads[1].join();
  stop = true;
  threads[2].join();
  EXPECT_EQ(FreeRecords(), 64);
}

}  // namespace
}  // namespace torven::veinprovider
