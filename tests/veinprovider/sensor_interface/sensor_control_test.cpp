// SensorControl's numbered requests.
#include <gtest/gtest.h>

#include "setup/trvinstall/installer_payloads.h"
#include "tests/veinprovider/sensor_interface/sensor_interface_fixture.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"

namespace torven::veinprovider {
namespace {

// SensorControl takes its two arguments as integers, so pointers have to be converted first. The
// object must live until the call returns. T may be const, which lets read-only tables through as
// well.
template <class T>
std::uintptr_t Address(T* value) {
  return reinterpret_cast<std::uintptr_t>(value);
}

// Every test gets a sensor and a record opened on it with authentication, which found key 9.
class SensorControlTest : public testing::SensorInterfaceTest {
 protected:
  SensorControlTest() : sensor_(Plug()), device_(OpenSensor(sensor_)) {}

  testing::PluggedSensor sensor_;
  SensorDevice* device_;
};

TEST_F(SensorControlTest, RequestsWithoutADeviceAndUnknownOnes) {
  // Request 19 is answered without a record.
  EXPECT_EQ(SensorControl(nullptr, 19, 0, 0), 0x10041300);
  SensorDevice* opened = nullptr;
  // Request 18 writes the new record through the address it is given. The fixture's record stays
  // open on the same sensor, so the two pointers must differ.
  ASSERT_EQ(SensorControl(nullptr, 18, Address(&opened), 0), 1);  // the first sensor, unauthenticated
  EXPECT_NE(opened, nullptr);
  EXPECT_NE(opened, device_);
  // Filled with a value that the request would not give, so the 0 read below must have been
  // written by it.
  std::array<std::uint16_t, 2> numbers{0xEEEE, 0xEEEE};
  ASSERT_EQ(SensorControl(opened, 6, Address(numbers.data()), 0), 1);
  EXPECT_EQ(numbers[0], 0) << "no key number authenticated: the cleared record's 0";
  EXPECT_EQ(SensorControl(nullptr, 18, 0, 0), kSensorResultBadArgument);
  EXPECT_EQ(SensorClose(opened), 1);

  for (const int request : {4, 26, 99, 0, -1}) {
    EXPECT_EQ(SensorControl(device_, request, 0, 0), kSensorResultUnknownRequest) << request;
  }
  // Request 4 is unknown when there is a record, yet gives the bad-device code here: the record is
  // checked before the request number.
  for (const int request : {1, 4, 5, 24, 25}) {
    EXPECT_EQ(SensorControl(nullptr, request, 0, 0), kSensorResultBadDevice) << request;
  }
}

TEST_F(SensorControlTest, RecordRequestsTellAndStoreTheRecordsValues) {
  std::array<std::uint16_t, 2> numbers{};
  ASSERT_EQ(SensorControl(device_, 6, Address(numbers.data()), 0), 1);
  EXPECT_EQ(numbers, (std::array<std::uint16_t, 2>{9, 0x07}));  // key number, sensor type
  // The same number that an opened record keeps as its chip_id.
  EXPECT_EQ(SensorControl(device_, 24, 0, 0), 0x7660);
  // No request has failed on this record so far, so there is no system error to tell.
  EXPECT_EQ(SensorControl(device_, 5, 0, 0), 0);

  // The previous window or callback comes back in its low 32 bits.
  EXPECT_EQ(SensorControl(device_, 12, 0x1122334455667788u, 0x400), 0);
  // Setting a new window returns the old one cut to 32 bits: 0x1122334455667788 comes back as
  // 0x55667788. The message number is replaced in the same call.
  EXPECT_EQ(SensorControl(device_, 12, 0x99, 0x401), 0x55667788);
  EXPECT_EQ(device_->message_number, 0x401u);
  EXPECT_EQ(SensorControl(device_, 13, 0xAABBCCDD00000001u, 7), 0);
  // Storing 0 still returns the previous callback, 0xAABBCCDD00000001, as its low half, 1.
  EXPECT_EQ(SensorControl(device_, 13, 0, 0), 1);

  // A failed request leaves its system error (a refused raw read: 87).
  EXPECT_EQ(SensorControl(device_, 22, 0, 0), 0);
  EXPECT_EQ(SensorControl(device_, 5, 0, 0), 87);
}

TEST_F(SensorControlTest, RegisterAndMemoryRequestsReachTheSensor) {
  // Request 21 writes a register and request 20 reads it back, so the pair proves that the value
  // went to the sensor and returned.
  ASSERT_EQ(SensorControl(device_, 21, 33, 0x5C), 1);
  std::uint8_t byte = 0;
  ASSERT_EQ(SensorControl(device_, 20, 33, Address(&byte)), 1);
  EXPECT_EQ(byte, 0x5C);
  EXPECT_EQ(SensorControl(device_, 20, 33, 0), kSensorResultBadArgument);

  ExpectRegister32RequestsWork(device_);

  ASSERT_EQ(SensorControl(device_, 15, 0x12, 0x34), 1);
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  // The values written, 0x12 and 0x34, come back in the low bytes. The bits above them were not
  // given by the caller.
  ASSERT_EQ(SensorControl(device_, 14, Address(&high), Address(&low)), 1);
  EXPECT_EQ(high, 0x00FF0012u);
  EXPECT_EQ(low, 0x008D0034u);

  ExpectMemoryRequestsWork(device_, sensor_, 0xFFF8);
  EXPECT_EQ(SensorControl(device_, 1, 0, 0), kSensorResultBadArgument);
}

TEST_F(SensorControlTest, RawPipeRequestsCarryTheProtocolBytes) {
  // A packet is the command and its payload length, here 0. The raw requests add nothing, so the
  // caller builds these bytes itself.
  std::array<std::uint8_t, 2> packet{sensor::GET_INFO, 0};
  ASSERT_EQ(SensorControl(device_, 23, Address(packet.data()), packet.size()), 1);
  std::array<std::uint8_t, 6> reply{};
  // The reply waits in the pipe until it is read, so this read has to follow the write. It holds
  // the length 4, the four info bytes and the status 0.
  ASSERT_EQ(SensorControl(device_, 22, Address(reply.data()), reply.size()), 1);
  EXPECT_EQ(reply, (std::array<std::uint8_t, 6>{4, 1, 0, 0x10, 0x00, 0}));
  // Raw requests report failure as 0, not with one of the library's result codes.
  EXPECT_EQ(SensorControl(device_, 23, 0, 16), 0);
}

TEST_F(SensorControlTest, AuthenticationRequestsUseTheKeyTableOfTheProcess) {
  const int key_number = device_->session.key_number;
  EXPECT_EQ(SensorControl(device_, 3, 9, 0), 1);
  EXPECT_EQ(SensorControl(device_, 3, 3, 0), kSensorResultNotGenuine);
  EXPECT_EQ(device_->session.key_number, key_number);  // a single-key check leaves the record's number

  // Key 9 has already been proved by request 3 above, yet the sensor does not count the host as
  // confirmed. Only request 11 brings that about.
  EXPECT_FALSE(sensor_.firmware->HostConfirmed());
  EXPECT_EQ(SensorControl(device_, 11, 9, 0), 1);
  EXPECT_TRUE(sensor_.firmware->HostConfirmed());
  EXPECT_EQ(SensorControl(device_, 11, 2, 0), kSensorResultNotGenuine);

  // A replaced table holds other keys: the sensor proves none of them.
  const std::array<std::uint8_t, 2048> other{};
  // Request 25 swaps the table that later checks use. Key 9, which passed a moment ago, now fails
  // on the same open record.
  EXPECT_EQ(SensorControl(device_, 25, Address(other.data()), 0), 1);
  EXPECT_EQ(SensorControl(device_, 3, 9, 0), kSensorResultNotGenuine);
  // Puts the installed table back, and the check after it shows that key 9 is accepted again.
  EXPECT_EQ(SensorControl(device_, 25, Address(platform::tools::kSensorKeyTablePayload.data()), 0), 1);
  EXPECT_EQ(SensorControl(device_, 3, 9, 0), 1);
  EXPECT_EQ(SensorControl(device_, 25, 0, 0), kSensorResultBadArgument);
}

}  // namespace
}  // namespace torven::veinprovider
