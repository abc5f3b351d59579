// A machine set up for LogonUI: its own machine root, machine settings
// writable, the LSA's credential key, and the Windows password provider
// installed and registered as the setup of Windows leaves it.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

class LogonMachineTest : public MachineRootTest {
 protected:
  LogonMachineTest();
  ~LogonMachineTest() override;

  // A local account with `password` and account flags.
  static void AddLocalAccount(std::u16string_view name, std::u16string_view password, std::uint32_t flags = 0);
  // Copies a built module into the machine's modules folder.
  static void InstallModule(const std::string& built_path);
  // Imports a registry file.
  static void ImportRegistry(const std::string& reg_path);
  // Installs the built module and registers its class `clsid` (braced
  // text) as an in-process server and a credential provider.
  static void RegisterProvider(std::u16string_view clsid, const std::string& built_path);
};

}  // namespace torven::testing
