// Listing, opening and closing sensors.
#include <gtest/gtest.h>

#include "drivers/ntvcap64/ntvcap_driver.h"
#include "platform/driver_framework.h"
#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::PluggedSensor;

// No sensor is plugged in beforehand: each test builds its own set, because the order of plugging
// and the number of sensors matter here.
class SensorOpenTest : public testing::SensorInterfaceTest {
 protected:
  // A K-7 look-alike of another vendor, served by the same driver: its
  // interface is listed beside the sensors' but is none of theirs.
  PluggedSensor PlugOtherDevice() {
    // The driver has to be bound to these ids before the device is plugged in, or nothing would
    // serve it. EXPECT is used because ASSERT returns without a value, which this function can't
    // do.
    EXPECT_TRUE(platform::wdf::BindFrameworkDriver(*manager_, 0x1234, 0x5678, drivers::ntvcap64::DriverEntry).ok());
    sim::K7Config config = SensorConfig(0x12340001);
    config.vendor_id = 0x1234;
    config.product_id = 0x5678;
    return Plug(config);
  }
};

TEST_F(SensorOpenTest, EnumerationListsTheSensorsInstanceIdsOnly) {
  // Starts at 99, so the 0 expected below proves that the count is written even when no sensor is
  // found.
  std::uint32_t count = 99;
  std::vector<char> buffer(1024);
  EXPECT_EQ(SensorEnumDevices(buffer.data(), 1024, &count), kSensorResultNoSensor);
  EXPECT_EQ(count, 0u);

  // Plugged in first, so that a listing without a filter would show its id, 12340001, ahead of the
  // two sensors.
  PlugOtherDevice();
  Plug(SensorConfig(0x4B370001));
  Plug(SensorConfig(0x4B3700A2));
  ASSERT_EQ(SensorEnumDevices(buffer.data(), 1024, &count), 1);
  EXPECT_EQ(ListedIds(buffer, count), (std::vector<std::string>{"4b370001", "4b3700a2"}));
  // Texts from the end of the buffer downwards.
  EXPECT_STREQ(buffer.data() + 1024 - 9, "4b370001");
  EXPECT_STREQ(buffer.data() + 1024 - 18, "4b3700a2");

  // Two entries need 2 * (8 + 9) = 34 bytes with 8-byte pointers. At 33 only the first fits, 17
  // holds exactly one, and 16 holds none. The count tells how many entries were stored, also when
  // the buffer is full.
  struct Case {
    std::uint32_t size;
    int result;
    std::uint32_t count;
  };
  // Each entry takes a pointer and 9 bytes of text.
  const Case cases[] = {{34, 1, 2},
                        {33, kSensorResultBufferFull, 1},
                        {17, kSensorResultBufferFull, 1},
                        {16, kSensorResultBufferFull, 0},
                        {0, kSensorResultBufferFull, 0}};
  for (const Case& c : cases) {
    // One byte more than the library is told about. It must keep its 0x7F, which shows that the
    // texts placed at the end don't run over.
    std::vector<char> exact(c.size + 1, '\x7F');
    EXPECT_EQ(SensorEnumDevices(exact.data(), c.size, &count), c.result) << c.size;
    EXPECT_EQ(count, c.count) << c.size;
    EXPECT_EQ(exact[c.size], '\x7F') << "written past the buffer of " << c.size;
  }
  // A missing list is treated as one without room, but a missing count is a bad argument.
  EXPECT_EQ(SensorEnumDevices(nullptr, 1024, &count), kSensorResultBufferFull);
  EXPECT_EQ(SensorEnumDevices(buffer.data(), 1024, nullptr), kSensorResultBadArgument);
}

TEST_F(SensorOpenTest, ModesOpenTheFirstSensorOrTheOneWithTheInstanceId) {
  PlugOtherDevice();
  const PluggedSensor first = Plug(SensorConfig(0x4B370001));
  const PluggedSensor second = Plug(SensorConfig(0x4B3700A2));

  SensorDevice* device = nullptr;
  ASSERT_EQ(SensorOpen(&device, kSensorOpenFirst, nullptr), 1);  // the other device's path comes first
  EXPECT_EQ(device->path, PathOf(first));
  EXPECT_EQ(device->vendor_id, 0x4E56);
  EXPECT_EQ(device->bcd_device, 0x0003);
  EXPECT_EQ(device->sensor_type, 0x07);
  EXPECT_EQ(device->info, (std::array<std::uint8_t, 2>{1, 0}));
  EXPECT_EQ(device->chip_id, 0x7660u);
  // The sensor proves key 9 and none of the keys before it, so the search that starts at 0 ends
  // there.
  EXPECT_EQ(device->session.key_number, 9);
  EXPECT_TRUE(first.firmware->Authenticated());
  EXPECT_EQ(SensorClose(device), 1);

  // The sensor is listed as 4b3700a2, so the capital A makes this a real test of the comparison.
  // It also has to pass over the first sensor.
  ASSERT_EQ(SensorOpenById(&device, "4B3700A2"), 1);  // instance ids compare case-insensitively
  EXPECT_EQ(device->path, PathOf(second));
  EXPECT_TRUE(second.firmware->Authenticated());
  EXPECT_EQ(SensorClose(device), 1);

  ASSERT_EQ(SensorOpen(&device, kSensorOpenUnauthenticated, nullptr), 1);
  // Key number 0 alone would not be enough, since 0 is also the number of a key. The authenticated
  // flag settles it.
  EXPECT_EQ(device->session.key_number, 0);
  EXPECT_FALSE(device->session.authenticated);
  EXPECT_EQ(SensorClose(device), 1);
}

TEST_F(SensorOpenTest, FailedOpensGiveTheirCodeAndLeaveNoRecordInUse) {
  PlugOtherDevice();
  Plug(SensorConfig(0x4B370001));
  // Has the right vendor and product, so it is found and opened, and fails only when it has to
  // prove a key.
  sim::K7Config stranger = SensorConfig(0x4B370003);
  stranger.keys = {};  // holds none of the installed keys
  const PluggedSensor impostor = Plug(stranger);

  struct Case {
    const char* what;
    int mode;
    const void* target;
    int result;
  };
  const Case cases[] = {
      {"an id no sensor has", kSensorOpenById, "4b37ffff", kSensorResultNoSensor},
      {"the other device's id", kSensorOpenById, "12340001", kSensorResultNoSensor},
      {"no id", kSensorOpenById, nullptr, kSensorResultBadArgument},
      {"a sensor that proves no key", kSensorOpenById, "4b370003", kSensorResultNotGenuine},
      {"an unknown mode", 4, nullptr, kSensorResultBadArgument},
      {"reopening what is no record", kSensorOpenInPlace, "not a record", kSensorResultBadArgument},
  };
  for (const Case& c : cases) {
    // Starts as a pointer that is not null, so the check below proves that a failed open clears
    // the caller's pointer.
    SensorDevice* device = reinterpret_cast<SensorDevice*>(1);
    EXPECT_EQ(SensorOpen(&device, c.mode, c.target), c.result) << c.what;
    EXPECT_EQ(device, nullptr) << c.what;
  }
  EXPECT_EQ(SensorOpen(nullptr, kSensorOpenFirst, nullptr), kSensorResultBadArgument);
  // Had one of the failed opens kept its record, fewer than 64 would be left.
  EXPECT_EQ(FreeRecords(), 64);
  // Only one case gets as far as authenticating this sensor, and counting the free records opens
  // without authentication. All 15 challenges therefore come from a single search.
  EXPECT_EQ(impostor.recorder->CountOf(sensor::AUTH_CHALLENGE), 15);  // keys 0 to 14, never 15
}

TEST_F(SensorOpenTest, AFailedResetFailsTheOpenWithItsCode) {
  const PluggedSensor sensor = Plug();
  sensor.recorder->OverrideReply(sensor::RESET, {0x00, 0x11});  // no sensor type, a status
  SensorDevice* device = nullptr;
  EXPECT_EQ(SensorOpen(&device, kSensorOpenFirst, nullptr), kSensorResultRequestFailed);
  // The record was claimed before the reset failed, so the open has to give it back.
  EXPECT_EQ(FreeRecords(), 64);
}

TEST_F(SensorOpenTest, ClosingFreesTheRecordAndWipesItsSession) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  std::vector<std::uint8_t> image(sensor::kImageSize);
  const std::array<std::uint8_t, 16> parameters{};
  // A capture is needed to fill the frame buffer. This check and the one on the session key make
  // sure there is something to wipe, or the checks after closing would prove nothing.
  ASSERT_EQ(SensorCaptureFrames(device, 1, parameters.data(), image.data()), 1);
  EXPECT_FALSE(device->frame_buffer.empty());
  EXPECT_NE(device->session.session_key, (std::array<std::uint8_t, 16>{}));

  EXPECT_EQ(SensorClose(device), 1);
  // The record belongs to the library and stays readable after closing, which is what lets the
  // test look for leftovers.
  EXPECT_EQ(device->session.session_key, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(device->session.challenge, (std::array<std::uint8_t, 16>{}));
  EXPECT_TRUE(device->frame_buffer.empty());
  EXPECT_FALSE(device->device);
  EXPECT_EQ(device->flags & kSensorInUse, 0u);

  // The in-use flag is gone, so a second close is refused and can't release the record twice.
  EXPECT_EQ(SensorClose(device), kSensorResultBadDevice);
  EXPECT_EQ(SensorClose(nullptr), kSensorResultBadDevice);
  // Of the right type, but not one of the library's own records, so it must be refused too.
  SensorDevice stray;
  EXPECT_EQ(SensorClose(&stray), kSensorResultBadDevice);
}

TEST_F(SensorOpenTest, AFailedReopenWipesTheSessionItHad) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device->session.session_key, (std::array<std::uint8_t, 16>{}));
  const std::array<std::uint8_t, 2048> other_keys{};
  // Swaps the key table under an open record. The session stays as it was, but the next
  // authentication can't succeed.
  ASSERT_EQ(SensorControl(device, 25, reinterpret_cast<std::uintptr_t>(other_keys.data()), 0), 1);
  SensorDevice* reopened = nullptr;
  // In this mode the target is the record itself. Its old session must not survive the failure:
  // keys and nonce are wiped, the device is closed and the record is free again.
  EXPECT_EQ(SensorOpen(&reopened, kSensorOpenInPlace, device), kSensorResultNotGenuine);
  EXPECT_EQ(reopened, nullptr);
  EXPECT_EQ(device->session.session_key, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(device->session.nonce, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(device->flags & kSensorInUse, 0u);
  EXPECT_FALSE(device->device);
}

TEST_F(SensorOpenTest, LedMemorySurvivesAReopenInPlaceButNotAFreshOpen) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  // Selector 3 sets both LEDs. The two parameters differ, 75 and 76, so a mix-up between them
  // would show in the check of parameter2 below.
  ASSERT_EQ(SensorControlPilotLed(device, 3, 2, 75, 76), 1);
  EXPECT_TRUE(device->led_memory[0].valid);

  SensorDevice* reopened = nullptr;
  ASSERT_EQ(SensorOpen(&reopened, kSensorOpenInPlace, device), 1);
  // Reopening in place keeps the address, so pointers that callers hold to the record remain good.
  EXPECT_EQ(reopened, device);
  for (const SensorLedMemory& led : device->led_memory) {
    EXPECT_TRUE(led.valid);
    EXPECT_EQ(led.mode, 2);
    EXPECT_EQ(led.parameter2, 76);
  }
  ASSERT_EQ(SensorClose(device), 1);

  // Getting the same record again matters: its LED entries were valid before the close, so finding
  // them invalid shows that they were cleared and not merely never set.
  SensorDevice* fresh = OpenSensor(sensor);
  EXPECT_EQ(fresh, device);  // the same record, free again
  EXPECT_FALSE(fresh->led_memory[0].valid);
  EXPECT_FALSE(fresh->led_memory[1].valid);
}

TEST_F(SensorOpenTest, AllRecordsInUseGive22) {
  Plug();
  // All the records are opened on one sensor at the same time, so the limit lies in the number of
  // records and not of sensors.
  EXPECT_EQ(FreeRecords(), 64);
  EXPECT_EQ(FreeRecords(), 64);  // and closing gave them all back
}

}  // namespace
}  // namespace torven::veinprovider
