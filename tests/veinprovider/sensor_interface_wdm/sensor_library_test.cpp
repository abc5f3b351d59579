// What the WDM-side library answers without a sensor: its settings, the
// requests that need no device, refusals of bad handles and arguments, and
// its debug print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver_trace.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"
#include "veinprovider/sensor_interface_wdm/sensor_interface_wdm.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

namespace registry = platform::registry;

// Each test runs against the fixture's machine root, where the recovery settings key does not
// exist until UtilKey creates it.
class SensorLibraryTest : public testing::MachineRootTest {
 protected:
  // The permission is a process-wide override, so the destructor clears it with nullopt to keep it
  // from reaching later tests.
  SensorLibraryTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~SensorLibraryTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  static registry::Key UtilKey() {
    auto key = registry::Key::Create(registry::Hive::kLocalMachine, kRecoverySettingsKey, registry::Access::kAll);
    EXPECT_TRUE(key.ok());
    return std::move(*key);
  }
};

TEST_F(SensorLibraryTest, TheRecoveryCountIsTheSettingClampedToTenOrFourWhenUnreadable) {
  // Must run before UtilKey, whose Create call makes the key and would turn this into the "no
  // value" case.
  EXPECT_EQ(SensorRecoveryCount(), 4u);  // no key
  registry::Key key = UtilKey();
  EXPECT_EQ(SensorRecoveryCount(), 4u);  // no value
  // A stored 0 is used as 0, not taken as unset. 11 becomes 10, and 0xFFFFFFFF becomes 10 too,
  // which shows an unsigned comparison: read as -1 it would pass under the limit.
  for (const auto& [stored, used] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {2, 2}, {10, 10}, {11, 10},
                                      {0xFFFFFFFF, 10}}) {
    ASSERT_TRUE(key.SetDword(kRecoveryCountValue, stored).ok());
    EXPECT_EQ(SensorRecoveryCount(), used) << stored;
  }
  // The text "2" yields 4, not 2: a value of the wrong type counts as unreadable and is not
  // converted.
  ASSERT_TRUE(key.SetString(kRecoveryCountValue, "2").ok());  // not a DWORD
  EXPECT_EQ(SensorRecoveryCount(), 4u);
}

TEST_F(SensorLibraryTest, RequestsWithoutADeviceAndBadHandlesGetTheirCodes) {
  // Request 19 answers with no device at all, so it is handled before the handle is checked.
  EXPECT_EQ(SensorControl(nullptr, 19, 0, 0), 0x06082401);
  // An unknown number gets its own code even with a null device, so the number is judged before
  // the handle.
  for (const int request : {0, 4, 20, 25, -1}) {
    EXPECT_EQ(SensorControl(nullptr, request, 0, 0), kSensorResultUnknownRequest) << request;
  }
  // The variable's own address: not null and readable, yet no record of the library's, so a null
  // check alone would let it through.
  SensorDevice* not_a_record = reinterpret_cast<SensorDevice*>(&not_a_record);
  for (SensorDevice* device : {static_cast<SensorDevice*>(nullptr), not_a_record}) {
    EXPECT_EQ(SensorControl(device, 1, 0, 0), kSensorResultBadDevice);
    EXPECT_EQ(SensorControl(device, 5, 0, 0), kSensorResultBadDevice);
    EXPECT_EQ(SensorClose(device), kSensorResultBadDevice);
    EXPECT_EQ(SensorControlPilotLed(device, 3, 1, 0, 0), kSensorResultBadDevice);
    EXPECT_EQ(SensorControlBuzzer(device, 2, 0, 0), kSensorResultBadDevice);
    // Left unset and far smaller than an image, which is fine because a bad handle must be refused
    // before the buffer is used.
    std::uint8_t info[4];
    EXPECT_EQ(SensorQueryInfo(device, info), kSensorResultBadDevice);
    EXPECT_EQ(SensorCaptureFrames(device, 1, info, info), kSensorResultBadDevice);
    EXPECT_EQ(SensorDeviceIoControl(device, 0x22801C, nullptr, 0, info, 4, nullptr), kSensorResultBadDevice);
  }
  EXPECT_EQ(SensorOpen(nullptr, kSensorOpenFirst, nullptr), kSensorResultBadArgument);
  // Starts out non-null so that the check below proves a refused open clears the caller's pointer.
  SensorDevice* device = not_a_record;
  EXPECT_EQ(SensorOpen(&device, 4, nullptr), kSensorResultBadArgument);
  EXPECT_EQ(device, nullptr);
  // No device manager, so no sensor.
  EXPECT_EQ(SensorOpenFirst(&device), kSensorResultNoSensor);
  EXPECT_EQ(SensorOpen(&device, kSensorOpenById, nullptr), kSensorResultNoSensor) << "the listing comes first";
  // Starts at 7 so that the 0 below must have been written by the failing call.
  std::uint32_t count = 7;
  EXPECT_EQ(SensorEnumDevices(nullptr, 0, &count), kSensorResultNoSensor);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(SensorEnumDevices(nullptr, 0, nullptr), kSensorResultBadArgument);
}

TEST_F(SensorLibraryTest, TheDebugPrintReachesTheDebuggerOutputCutTo512Characters) {
  std::vector<std::string> lines;
  // The sink refers to the local `lines`, so it is removed before the first ASSERT can leave the
  // test. Each view is copied into a string, as its text need not outlive the call.
  platform::wdf::SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  SensorDebugPrint("sensor %d of %s\n", 3, "four");
  SensorDebugPrint("%s", std::string(2000, 'x').c_str());
  platform::wdf::SetTraceSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "sensor 3 of four\n");
  // 2000 characters go in; the range of 500 to 512 pins the cut without fixing its exact place,
  // and the last check shows that nothing but the text came out.
  EXPECT_LE(lines[1].size(), 512u);
  EXPECT_GE(lines[1].size(), 500u);
  EXPECT_EQ(lines[1].find_first_not_of('x'), std::string::npos);
}

}  // namespace
}  // namespace torven::veinprovider
