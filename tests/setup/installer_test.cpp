/*
 * Checks how trvinstall writes protected machine settings and registers a biometric provider, both
 * through direct calls and through the command line. Results are read back with the platform's own
 * readers from the test's machine root, so an exit code alone is not taken as proof. Refusals are
 * provoked by unknown names, by bad options and by switching machine writes off.
 */
#include "setup/trvinstall/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/lsa.h"
#include "platform/protected_setting.h"
#include "platform/registry.h"
#include "setup/trvinstall/trvinstall_cli.h"
#include "platform/tools/tool_messages.h"
#include "tests/setup/installer_fixture.h"

namespace torven::platform::tools {
namespace {

using testing::InstallerTest;

TEST_F(InstallerTest, WritesEveryProtectedSettingWithItsPayload) {
  // An empty payload list would let the loop below pass without checking anything.
  ASSERT_FALSE(ProtectedSettingPayloads().empty());
  ASSERT_TRUE(InstallProtectedSettings().ok());
  for (const ProtectedSettingPayload& payload : ProtectedSettingPayloads()) {
    const auto written = ReadProtectedSetting(payload.name, kMaxProtectedSettingSize);
    ASSERT_TRUE(written) << payload.name;
    EXPECT_TRUE(std::ranges::equal(*written, payload.bytes)) << payload.name;
  }
}

TEST_F(InstallerTest, CredentialKeyIsMadeOnceOnTheMachineAndKept) {
  ASSERT_TRUE(InstallProtectedSettings().ok());
  // The limit of 64 is above the expected 32 bytes, so a key that is too long shows up in the size
  // check.
  const auto key = ReadProtectedSetting(lsa::kCredentialKeySetting, 64);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  const std::vector<std::string> names{lsa::kCredentialKeySetting};
  // Installs again over the existing key, once by name and once with the full set. Neither run may
  // replace the key.
  ASSERT_TRUE(InstallProtectedSettings(names).ok());
  ASSERT_TRUE(InstallProtectedSettings().ok());
  EXPECT_EQ(*ReadProtectedSetting(lsa::kCredentialKeySetting, 64), *key);
}

TEST_F(InstallerTest, TheSensorKeyTableIsOneOfThem) {
  const auto payloads = ProtectedSettingPayloads();
  const auto table = std::ranges::find(payloads, std::string_view("SensorKeyTable"), &ProtectedSettingPayload::name);
  ASSERT_NE(table, payloads.end());
  EXPECT_EQ(table->bytes.size(), 2048u);
}

TEST_F(InstallerTest, UnknownNamesAndForbiddenWritesChangeNothing) {
  // The known name comes first, so code that wrote each setting as it reached it would leave
  // SensorKeyTable behind. The failed read below shows that names are checked before anything is
  // written.
  const std::vector<std::string> names{"SensorKeyTable", "NoSuchSetting"};
  EXPECT_EQ(InstallProtectedSettings(names).error(), kErrorFileNotFound);
  EXPECT_EQ(ReadProtectedSetting("SensorKeyTable", 4096).error(), kErrorFileNotFound);

  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(InstallProtectedSettings().error(), kErrorAccessDenied);
}

TEST_F(InstallerTest, CommandLineListsInstallsAndRefusesWhatItDoesNotKnow) {
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_NE(out_.str().find("SensorKeyTable  (2048 bytes)"), std::string::npos);
  EXPECT_EQ(Run({"SensorKeyTable"}), kExitOk);
  EXPECT_EQ(out_.str(), "wrote SensorKeyTable\n");
  EXPECT_TRUE(ReadProtectedSetting("SensorKeyTable", 4096));
  // No arguments means the whole set, and settings already present are no error.
  EXPECT_EQ(Run({}), kExitOk);

  // Malformed command lines end with the usage code, while a well-formed request for an unknown
  // name ends with the failure code.
  EXPECT_EQ(Run({"--list", "extra"}), kExitUsage);
  EXPECT_EQ(Run({"--bogus"}), kExitUsage);
  EXPECT_EQ(Run({"NoSuchSetting"}), kExitFailed);
  EXPECT_NE(err_.str().find("unknown setting name 'NoSuchSetting' (known: SensorKeyTable, "), std::string::npos)
      << err_.str();

  // SensorKeyTable already exists from the runs above, so the refusal is judged by exit code and
  // message, not by its absence.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(Run({"SensorKeyTable"}), kExitFailed);
  EXPECT_NE(err_.str().find("needs root: writing machine settings"), std::string::npos) << err_.str();
}

TEST_F(InstallerTest, RegistersAProviderThroughTheFrameworkOrSaysWhyNot) {
  EXPECT_EQ(Run({"--register-provider"}), kExitUsage);
  EXPECT_EQ(Run({"--register-provider", NV_VEIN_SP64_MODULE, "--bogus", "x"}), kExitUsage);
  // One path is bad at a time, first the provider's and then the framework's, so each failure has
  // a single cause.
  EXPECT_EQ(Run({"--register-provider", "/no/such/NvVeinSP64.dll", "--framework", NV_BIOAPI_MODULE}), kExitFailed);
  EXPECT_NE(err_.str().find("cannot register /no/such/NvVeinSP64.dll: load the provider module"), std::string::npos)
      << err_.str();
  EXPECT_EQ(Run({"--register-provider", NV_VEIN_SP64_MODULE, "--framework", "/no/such/NvBioAPI.dll"}), kExitFailed);

  ASSERT_EQ(Run({"--register-provider", NV_VEIN_SP64_MODULE, "--framework", NV_BIOAPI_MODULE}), kExitOk)
      << err_.str();
  // rfind with position 0 can match only at the start, which makes this a prefix test that leaves
  // the rest of the line open.
  EXPECT_EQ(out_.str().rfind("registered {e41a9357-67df-44d5-80e3-64935d21b642} \"Biometric Service Provider", 0),
            0u)
      << out_.str();
  // Reads the entry through the framework's registry class, which shows that the provider's path
  // was stored as it was given.
  bioframework::CBioAPIRegistry provider;
  ASSERT_TRUE(provider.SetKeyPath("BSP\\{e41a9357-67df-44d5-80e3-64935d21b642}", "NORTAVI\\BioAPI"));
  ASSERT_TRUE(provider.OpenKey(bioframework::kKeyRead));
  EXPECT_EQ(provider.GetString("Path", ""), NV_VEIN_SP64_MODULE);
}

}  // namespace
}  // namespace torven::platform::tools
