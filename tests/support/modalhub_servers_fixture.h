// Gives each test a fresh machine root with the framework's three servers
// (ModalHub.dll, VeinModality.dll, LocalAuthStore.dll) registered from the
// build, as the installer registers them, and the data modules error texts
// come from (netmsg.dll, wininet.dll, SharedText.dll) installed in its
// modules folder. The test may write the machine hive.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

// Installs the data modules and registers the three servers on the current
// machine root, as ModalHubServersTest does for each test (fails the test
// when one does not register). The machine hive must be writable.
void InstallModalHubServers();

class ModalHubServersTest : public MachineRootTest {
 public:
  static constexpr const char* kServers[] = {"ModalHub.dll", "VeinModality.dll", "LocalAuthStore.dll"};
  static constexpr const char* kDataModules[] = {"netmsg.dll", "wininet.dll", "SharedText.dll"};

  // Runs entry point `name` ("DllRegisterServer", ...) of `server`, one of kServers.
  static com::HRESULT RunServerExport(const std::string& server, const char* name);
  // The build's copy of module `file`.
  static std::string BuiltModule(const std::string& file);

 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace torven::testing
