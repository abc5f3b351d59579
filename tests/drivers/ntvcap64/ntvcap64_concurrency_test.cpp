// NtvCap64 under load: requests from several handles while the machine
// sleeps and wakes; each transaction's packet and reply stay together.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/drivers/ntvcap64/ntvcap64_test_support.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::drivers::ntvcap64 {
namespace {

using testing::Bytes;
using testing::Command;

class NtvCap64ConcurrencyTest : public testing::SensorMachineTest {};

TEST_F(NtvCap64ConcurrencyTest, RequestsOfManyHandlesNeverInterleaveWithEachOtherOrThePowerOperations) {
  const testing::PluggedSensor sensor = Plug();
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int user = 0; user < 4; ++user) {
    users.emplace_back([&] {
      auto handle = Open(sensor);
      for (int round = 0; round < 20 || !stop; ++round) {
        // Each reply must be the one of its own packet.
        EXPECT_EQ(Command(*handle, sensor::READ_REGISTER, {10}).output, (Bytes{0, 1, 0, 0, 0, 0x76}));
        EXPECT_EQ(Command(*handle, sensor::GET_INFO).output, (Bytes{0, 4, 0, 0, 0, 1, 0, 0x10, 0x00}));
        EXPECT_EQ(Command(*handle, sensor::READ_REGISTER, {11}).output, (Bytes{0, 1, 0, 0, 0, 0x60}));
      }
    });
  }
  for (int cycle = 0; cycle < 20; ++cycle) {
    manager_->SleepMachine();
    manager_->WakeMachine();
  }
  stop = true;
  for (std::thread& user : users) user.join();
}

}  // namespace
}  // namespace torven::drivers::ntvcap64
