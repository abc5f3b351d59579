/*
 * Drives trvinstall's server registration through its command line and judges the result by
 * whether a ProgID can be resolved afterwards. The first test goes through a full path, an
 * unregistration and then a bare module name. The second goes through the failures and checks
 * their exit codes and messages.
 */
#include "setup/trvinstall/com_server_registration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/guid_text.h"
#include "platform/machine_root.h"
#include "platform/tools/tool_messages.h"
#include "tests/setup/installer_fixture.h"

namespace torven::platform::tools {
namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = TORVEN_MODULE_DIR;

// Looks the ProgID up as a client would, so it tests what registration achieved and not just what
// the command reported.
bool CredentialRegistered() {
  com::CLSID clsid{};
  return com::SUCCEEDED(com::CLSIDFromProgID(u"ModalHub.Credential", &clsid));
}

using ComServerRegistrationTest = testing::InstallerTest;

TEST_F(ComServerRegistrationTest, RegistersAndUnregistersAServerByPathOrBareName) {
  ASSERT_EQ(Run({"--register-server", (kBuilt / "ModalHub.dll").string()}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "registered " + (kBuilt / "ModalHub.dll").string() + " (0x00000000)\n");
  EXPECT_TRUE(CredentialRegistered());
  ASSERT_EQ(Run({"--unregister-server", (kBuilt / "ModalHub.dll").string()}), kExitOk) << err_.str();
  EXPECT_FALSE(CredentialRegistered());

  // A bare name needs the module in the modules folder first. The server was unregistered above,
  // so a hit below comes from this second registration.
  fs::copy_file(kBuilt / "ModalHub.dll", ModulesFolder() / "ModalHub.dll");
  ASSERT_EQ(Run({"--register-server", "ModalHub.dll"}), kExitOk) << err_.str();
  EXPECT_TRUE(CredentialRegistered());
}

TEST_F(ComServerRegistrationTest, FailuresAreToldInWords) {
  EXPECT_EQ(Run({"--register-server"}), kExitUsage);
  EXPECT_EQ(Run({"--register-server", "NoSuchServer.dll"}), kExitFailed);
  EXPECT_NE(err_.str().find("cannot register NoSuchServer.dll: cannot load the module"), std::string::npos)
      << err_.str();
  // A module that is no COM server.
  EXPECT_EQ(Run({"--register-server", (kBuilt / "NvBioAPI.dll").string()}), kExitFailed);
  EXPECT_NE(err_.str().find("has no DllRegisterServer (0x800401F9)"), std::string::npos) << err_.str();

  // The same module registers in the test above, so the refusal here comes from the write
  // permission alone.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(Run({"--register-server", (kBuilt / "ModalHub.dll").string()}), kExitFailed);
  EXPECT_NE(err_.str().find("needs root"), std::string::npos);
  EXPECT_FALSE(CredentialRegistered());
}

}  // namespace
}  // namespace torven::platform::tools
