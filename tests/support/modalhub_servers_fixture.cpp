#include "tests/support/modalhub_servers_fixture.h"

#include <filesystem>

#include "platform/machine_root.h"
#include "platform/module_loader.h"
#include "platform/registry.h"

namespace torven::testing {

void InstallModalHubServers() {
  for (const char* module : ModalHubServersTest::kDataModules) {
    std::filesystem::copy_file(ModalHubServersTest::BuiltModule(module), platform::ModulesFolder() / module);
  }
  for (const char* server : ModalHubServersTest::kServers) {
    ASSERT_EQ(ModalHubServersTest::RunServerExport(server, "DllRegisterServer"), com::S_OK) << server;
  }
}

void ModalHubServersTest::SetUp() {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  InstallModalHubServers();
}

void ModalHubServersTest::TearDown() { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }

com::HRESULT ModalHubServersTest::RunServerExport(const std::string& server, const char* name) {
  auto module = platform::Module::Load(BuiltModule(server));
  if (!module) return com::CO_E_DLLNOTFOUND;
  auto entry = reinterpret_cast<com::HRESULT (*)()>((*module)->Resolve(name));
  return entry == nullptr ? com::CO_E_ERRORINDLL : entry();
}

std::string ModalHubServersTest::BuiltModule(const std::string& file) {
  return std::string(TORVEN_MODULE_DIR) + "/" + file;
}

}  // namespace torven::testing
