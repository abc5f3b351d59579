// A machine with the whole finger logon stack on a simulated K-7: the
// finger-vein provider registered with the framework (NvBioAPI.dll in the
// modules folder), the framework's servers registered, the computer named
// WORKSTATION7, ModalHub.TorvenModalityProvider over the file authentication
// provider and the user database. Fingers are enrolled through the device
// adapter's capture dialog and stored as trvdb add stores them; a person
// answers the service provider's guide dialogs during a call.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/module_loader.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::vein::testing {

// The finger-vein provider registered with the framework, NvBioAPI.dll in
// the modules folder and `servers` ("ModalHub.dll", ...) registered from the
// build, as the installer leaves them; the servers stay loaded while the
// modules returned live.
std::vector<std::unique_ptr<platform::Module>> InstallFingerVeinStack(std::initializer_list<const char*> servers);

// The computer's name as GetComputerNameW reports it on this machine.
inline constexpr char16_t kStackComputer[] = u"WORKSTATION7";

class FingerLogonStackTest : public torven::testing::ProviderModuleTest {
 protected:
  FingerLogonStackTest();

  // Writes a string value of the machine hive, creating its key.
  static void StoreValue(std::u16string_view path, std::u16string_view name, std::u16string_view value);

  // Enrols `finger` through the device adapter's capture dialog and stores
  // it for `account` of this computer at `position`, as trvdb add does.
  void Enrol(const std::string& account, const std::string& password, std::uint64_t finger, com::LONG position);

  // Runs `call` while a person lays `finger` afresh at each of up to
  // `dialogs` guide dialogs; the dialogs answered.
  int WithPerson(std::uint64_t finger, int dialogs, const std::function<void()>& call);

  std::uint32_t sensor() const { return sensor_.instance_id; }

 private:
  torven::testing::UserDatabaseSetup database_;
  const torven::testing::PluggedSensor sensor_;
  std::vector<std::unique_ptr<platform::Module>> servers_;
};

}  // namespace torven::vein::testing
