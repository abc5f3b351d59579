/*
 * Pins the sensor driver's binary interface to literal numbers. Control codes are built a second
 * time by a local formula and compared with both the named constants and the header's own helper.
 * Structure offsets, frame sizes and the text of two interface GUIDs are compared with fixed
 * values, so a change of layout or packing shows up here.
 */
#include "sensor/sensor_device_interface.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace torven::sensor {
namespace {

// CTL_CODE(DeviceType, Function, Method, Access) as the platform defines it:
// (DeviceType << 16) | (Access << 14) | (Function << 2) | Method.
constexpr std::uint32_t CtlCode(std::uint32_t device_type, std::uint32_t function, std::uint32_t method,
                                std::uint32_t access) {
  return (device_type << 16) | (access << 14) | (function << 2) | method;
}

TEST(SensorDeviceInterfaceTest, ControlCodesAreCtlCodesOfTheirFunctionNumbers) {
  constexpr std::uint32_t kFileDeviceUnknown = 0x22, kMethodBuffered = 0, kFileWriteAccess = 2;
  struct Case {
    std::uint32_t code;
    std::uint32_t function;
  };
  // Function 5, for example, gives 0x220000 for the device type, 0x8000 for the access and 0x14
  // for the function, together 0x228014.
  const Case cases[] = {
      {IOCTL_SENSOR_WRITE_PIPE, 0},      {IOCTL_SENSOR_READ_PIPE, 1},     {IOCTL_SENSOR_GET_LAST_ERROR, 3},
      {IOCTL_SENSOR_WAIT_EVENT, 3},      {IOCTL_SENSOR_GET_DEVICE_IDS, 4}, {IOCTL_SENSOR_COMMAND, 5},
      {IOCTL_SENSOR_GET_DRV_VERSION, 7}, {IOCTL_SENSOR_GET_DRV_INFO, 8},   {kSensorReservedFirst, 9},
      {kSensorReservedLast, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, CtlCode(kFileDeviceUnknown, c.function, kMethodBuffered, kFileWriteAccess))
        << "function " << c.function;
    EXPECT_EQ(c.code, SensorControlCode(c.function));
  }
}

TEST(SensorDeviceInterfaceTest, LayoutsHaveTheirWireSizesAndOffsets) {
  EXPECT_EQ(offsetof(SensorDeviceIds, idProduct), 2u);
  EXPECT_EQ(offsetof(SensorDeviceIds, bcdDevice), 4u);
  EXPECT_EQ(offsetof(SensorLastError, step), 4u);
  EXPECT_EQ(offsetof(SensorPipeRequest, length), 4u);
  EXPECT_EQ(kFrameSize, 36352u);
  EXPECT_EQ(kImageSize, 34648u);
  EXPECT_EQ(kSensorMaxReplyData, 145408u);
  // With 6 bytes at each side a row is 256 bytes, 244 of them image. 142 rows give the two sizes
  // above: 142 * 256 = 36352 and 142 * 244 = 34648.
  EXPECT_EQ(kFrameImageFirstColumn + kImageWidth, 250u);  // 6 bytes at each side are not image
}

TEST(SensorDeviceInterfaceTest, InterfaceClassesHaveTheirTextForms) {
  EXPECT_EQ(platform::GuidText(GUID_DEVINTERFACE_SENSOR_KMDF, platform::GuidCase::kUpper),
            "{9B9E25DF-9587-4E21-A845-B42C54F10552}");
  // Without a case argument the digits come out in lower case.
  EXPECT_EQ(platform::GuidText(GUID_DEVINTERFACE_SENSOR_WDM), "{53d29ef7-377c-4d14-864b-eb3a85769359}");
}

}  // namespace
}  // namespace torven::sensor
