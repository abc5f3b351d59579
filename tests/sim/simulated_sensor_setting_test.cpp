// The machine's simulated K-7 for a process without a device manager: the
// setting plugs the keyed sensor at the device manager's first use; without
// the setting, or with a setting others could have changed, nothing changes.
// Each case is a fresh process, as the sensor is taken once per process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>

#include "platform/device_manager.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/simulated_sensor_setting.h"
#include "sensor/sensor_device_interface.h"
#include "tests/support/child_process.h"
#include "setup/trvinstall/installer.h"
#include "tests/sim/support/simulated_sensor.h"
#include "tests/support/machine_root_fixture.h"
#include "veinprovider/sensor_interface/sensor_interface.h"

namespace torven::platform::devices {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::Link;

constexpr std::uint32_t kSerialNumber = 0x4b370001;

class SimulatedSensorSettingTest : public testing::MachineRootTest {
 protected:
  SimulatedSensorSettingTest() {
    fs::create_directories(ModulesFolder());
    for (const char* module : {"NtvCap64.dll", "NtvCap.dll", "SimulatedSensor.dll"}) {
      fs::copy_file(fs::path(TORVEN_MODULE_DIR) / module, ModulesFolder() / module);
    }
    WriteKeysFile();
  }

  // A fresh keys file that only its owner may change.
  void WriteKeysFile() {
    keys_file_ = root() / "k7-firmware-keys.hex";
    fs::remove(keys_file_);
    std::ofstream keys(keys_file_);
    for (const auto& key : testing::InstalledSensorKeys()) {
      for (const std::uint8_t byte : key) keys << std::hex << std::setw(2) << std::setfill('0') << int{byte};
      keys << "\n";
    }
    keys.close();
    fs::permissions(keys_file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }

  // Writes the setting as root does (the child's own registry connection).
  void WriteSetting(const std::u16string& road, bool open_to_users) const {
    auto key = registry::Key::Create(registry::Hive::kLocalMachine, kSimulatedSensorKey, registry::Access::kAll);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetString(kSimulatedSensorKeysValue, keys_file_.u16string()).ok());
    ASSERT_TRUE(key->SetString(kSimulatedSensorRoadValue, road).ok());
    ASSERT_TRUE(key->SetDword(kSimulatedSensorSerialValue, kSerialNumber).ok());
    ASSERT_TRUE(key->SetUsersMaySetValues(open_to_users).ok());
  }

  // Runs `prepare` and then the device manager's first use in a fresh
  // process: 1 when it found the sensor plugged and could open it, 0 when
  // it found no device manager, 2 otherwise.
  static int SensorInFreshProcess(const std::function<void()>& prepare,
                                  const Guid& interface_class = sensor::GUID_DEVINTERFACE_SENSOR_KMDF) {
    ChildProcess child([&](Link&) {
      prepare();
      if (::testing::Test::HasFailure()) return 3;
      const auto manager = SystemDeviceManager();
      if (!manager) return 0;
      const auto paths = manager->ListInterfaces(interface_class);
      if (paths.size() != 1 || paths[0].find("#4b370001#") == std::string::npos) return 2;
      return manager->Open(paths[0]) ? 1 : 2;
    });
    return child.Join();
  }

  fs::path keys_file_;
};

TEST_F(SimulatedSensorSettingTest, TheSettingPlugsTheKeyedSensorOnTheNamedRoad) {
  EXPECT_EQ(SensorInFreshProcess([&] { WriteSetting(u"framework", false); }), 1);
  EXPECT_EQ(SensorInFreshProcess([&] { WriteSetting(u"wdm", false); }, sensor::GUID_DEVINTERFACE_SENSOR_WDM), 1);
}

TEST_F(SimulatedSensorSettingTest, AProductLibraryOpensTheSensorAndItsKeysAuthenticateIt) {
  // 1 when the sensor interface library opened the sensor with
  // authentication, in a fresh process.
  auto authenticated_open = [&] {
    ChildProcess child([&](Link&) {
      EXPECT_TRUE(platform::tools::InstallProtectedSettings().ok());
      WriteSetting(u"framework", false);
      if (::testing::Test::HasFailure()) return 3;
      veinprovider::SensorDevice* device = nullptr;
      const int opened = veinprovider::SensorOpen(&device, veinprovider::kSensorOpenFirst, nullptr);
      if (opened == 1) veinprovider::SensorClose(device);
      return opened == 1 ? 1 : 0;
    });
    return child.Join();
  };
  EXPECT_EQ(authenticated_open(), 1);

  // Other keys than the installed ones: the sensor is there, but not ours.
  std::ofstream keys(keys_file_);
  for (int key = 0; key < 16; ++key) keys << std::string(32, 'a') << "\n";
  keys.close();
  EXPECT_EQ(authenticated_open(), 0);
}

TEST_F(SimulatedSensorSettingTest, AProcessWithItsOwnDeviceManagerKeepsIt) {
  ChildProcess child([&](Link&) {
    WriteSetting(u"framework", false);
    const auto own = std::make_shared<DeviceManager>();
    SetSystemDeviceManager(own);
    const bool kept = SystemDeviceManager() == own && own->ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF).empty();
    SetSystemDeviceManager(nullptr);
    return kept && !::testing::Test::HasFailure() ? 0 : 1;
  });
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(SimulatedSensorSettingTest, WithoutASafeSettingTheProcessHasNoDeviceManager) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"no setting", [] {}},
      {"a key every user may set", [&] { WriteSetting(u"framework", true); }},
      {"an unknown road", [&] { WriteSetting(u"usb", false); }},
      {"keys others may change",
       [&] {
         WriteSetting(u"framework", false);
         fs::permissions(keys_file_, fs::perms::others_write, fs::perm_options::add);
       }},
      {"keys behind a link",
       [&] {
         const fs::path link = root() / "keys-link";
         fs::create_symlink(keys_file_, link);
         keys_file_ = link;
         WriteSetting(u"framework", false);
       }},
      {"no keys file",
       [&] {
         fs::remove(keys_file_);
         WriteSetting(u"framework", false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteKeysFile();
    EXPECT_EQ(SensorInFreshProcess(c.prepare), 0);
  }
}

}  // namespace
}  // namespace torven::platform::devices
