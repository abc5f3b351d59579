/*
 * Checks how the sensor key table is fetched, replaced and unscrambled, with the installer's own
 * payload as input. SensorGetKeyTable gives out the table set for the process if there is one, and
 * otherwise the installed protected setting, which must be exactly 2048 bytes long. Unscrambling
 * works on the bytes alone, so its two tests install nothing. The set table and the permission to
 * write machine settings are both process-wide, and the fixture takes them back after each test.
 */
#include "veinprovider/sensor_auth/sensor_key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/protected_setting.h"
#include "platform/registry.h"
#include "setup/trvinstall/installer.h"
#include "tests/sim/support/simulated_sensor.h"

namespace torven::veinprovider {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Finds the payload by its setting name. If it is missing, the test is marked as failed and an
// empty span is returned, so callers should check the size before using the bytes.
std::span<const std::uint8_t> InstallerKeyTable() {
  for (const auto& payload : platform::tools::ProtectedSettingPayloads()) {
    if (payload.name == kSensorKeyTableSetting) return payload.bytes;
  }
  ADD_FAILURE() << "the installer has no sensor key table";
  return {};
}

class SensorKeyTableTest : public torven::testing::MachineRootTest {
 protected:
  // The tests install and overwrite a machine-wide setting, which needs this permission; the
  // destructor removes the override again.
  SensorKeyTableTest() { platform::registry::SetMachineWriteAllowedForTesting(true); }
  ~SensorKeyTableTest() override {
    ResetSensorKeyTableForTesting();
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  }
};

TEST_F(SensorKeyTableTest, InstalledTableUnscramblesToTheSensorKeys) {
  const auto stored = InstallerKeyTable();
  ASSERT_EQ(stored.size(), kSensorKeyTableStoredSize);
  UnscrambledKeyTable keys;
  // A span of fixed extent requires the size to match exactly, which is why the size is asserted
  // first.
  UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>(stored.data(), stored.size()), keys);
  const auto& expected = torven::testing::InstalledSensorKeys();  // made outside the code under test
  for (std::size_t number = 0; number < kSensorKeyCount; ++number) {
    EXPECT_TRUE(std::ranges::equal(keys.Key(number), expected[number])) << "key " << number;
  }
}

TEST_F(SensorKeyTableTest, EveryStoredBitCounts) {
  // Flipping one stored bit changes the set-bit count of one word, and so
  // one digit of one key.
  const auto stored = InstallerKeyTable();
  Bytes changed(stored.begin(), stored.end());
  // Flips bit 4 of one byte, which moves the set-bit count of its word up or down by one.
  changed[1000] ^= 0x10;
  UnscrambledKeyTable original, altered;
  UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>(stored.data(), stored.size()), original);
  UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>(changed), altered);
  int keys_changed = 0;
  for (std::size_t number = 0; number < kSensorKeyCount; ++number) {
    keys_changed += std::ranges::equal(original.Key(number), altered.Key(number)) ? 0 : 1;
  }
  // Zero would mean that the bit is ignored, and more than one that a stored word feeds several
  // keys.
  EXPECT_EQ(keys_changed, 1);
}

TEST_F(SensorKeyTableTest, GetKeyTableCopiesTheInstalledSetting) {
  Bytes buffer(4096, 0);
  EXPECT_EQ(SensorGetKeyTable(buffer.data(), buffer.size()), 0);  // nothing installed yet
  ASSERT_TRUE(platform::tools::InstallProtectedSettings().ok());
  // One byte too few is refused outright; the table is not cut to fit. Success is 1, and each kind
  // of refusal is 0.
  EXPECT_EQ(SensorGetKeyTable(buffer.data(), kSensorKeyTableStoredSize - 1), 0);
  EXPECT_EQ(SensorGetKeyTable(nullptr, buffer.size()), 0);
  ASSERT_EQ(SensorGetKeyTable(buffer.data(), buffer.size()), 1);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2048, InstallerKeyTable().begin()));
  EXPECT_EQ(buffer[2048], 0);  // nothing past the table

  // A setting of another size is not a key table.
  ASSERT_TRUE(platform::WriteProtectedSetting(kSensorKeyTableSetting, Bytes(2047, 1)).ok());
  // StoredKeyTable names the reason, while SensorGetKeyTable reduces it to 0.
  EXPECT_EQ(StoredKeyTable().error(), platform::kErrorInvalidData);
  EXPECT_EQ(SensorGetKeyTable(buffer.data(), buffer.size()), 0);
}

TEST_F(SensorKeyTableTest, SetKeyTableReplacesTheTableForTheProcess) {
  ASSERT_TRUE(platform::tools::InstallProtectedSettings().ok());
  const Bytes replacement(kSensorKeyTableStoredSize, 0x5A);
  EXPECT_EQ(SensorSetKeyTable(nullptr), 0);
  EXPECT_EQ(SensorSetKeyTable(replacement.data()), 1);
  Bytes buffer(kSensorKeyTableStoredSize);
  // The installed table is still there, so getting the replacement back shows that the process's
  // table takes precedence.
  ASSERT_EQ(SensorGetKeyTable(buffer.data(), buffer.size()), 1);
  EXPECT_EQ(buffer, replacement);
  // Dropping the replacement brings the installed bytes back, so SensorSetKeyTable did not write
  // to the setting.
  ResetSensorKeyTableForTesting();
  ASSERT_EQ(SensorGetKeyTable(buffer.data(), buffer.size()), 1);
  EXPECT_TRUE(std::ranges::equal(buffer, InstallerKeyTable()));
}

}  // namespace
}  // namespace torven::veinprovider
