#include "setup/trvinstall/module_installation.h"

#include <gtest/gtest.h>

#include "platform/data_module.h"
#include "platform/machine_root.h"
#include "platform/messages.h"
#include "platform/tools/tool_messages.h"
#include "tests/setup/installer_fixture.h"

namespace torven::platform::tools {
namespace {

namespace fs = std::filesystem;

const fs::path kBuiltModuleDir = TORVEN_MODULE_DIR;

using ModuleInstallationTest = testing::InstallerTest;

// The message `id` of the data module `name`, as an error text reads it.
std::u16string Message(const char* name, std::uint32_t id) {
  const auto module = LoadDataModule(name);
  if (!module) return u"(not loaded)";
  char16_t text[256];
  const std::uint32_t length = FormatMessage(kFormatMessageFromHModule | kFormatMessageFromSystem |
                                                 kFormatMessageIgnoreInserts,
                                             {module->get(), {}}, id, ui::kLanguageUserDefault, text, 256);
  return std::u16string(text, length);
}

TEST_F(ModuleInstallationTest, TheDataModulesAreInstalledAndRead) {
  ASSERT_EQ(Run({"--install-modules", (kBuiltModuleDir / "netmsg.dll").string(), (kBuiltModuleDir / "wininet.dll").string(),
                 (kBuiltModuleDir / "SharedText.dll").string()}),
            kExitOk)
      << err_.str();
  EXPECT_NE(out_.str().find("installed " + (ModulesFolder() / "SharedText.dll").string()), std::string::npos);

  EXPECT_EQ(Message("netmsg.dll", 2103), u"The server could not be located.\r\n");
  EXPECT_EQ(Message("wininet.dll", 12029), u"A connection with the server could not be established\r\n");
  const auto shared = LoadDataModule("SharedText.dll");
  ASSERT_TRUE(shared.ok());
  EXPECT_EQ((*shared)->LoadString(61441), u"指静脈センサーが接続されていません。");
  EXPECT_FALSE((*shared)->LoadString(61440));
}

TEST_F(ModuleInstallationTest, OneFileThatCannotBeCopiedInstallsNone) {
  const fs::path files[] = {kBuiltModuleDir / "netmsg.dll", root() / "Missing.dll"};
  const ModuleInstallation installed = InstallModules(files);
  EXPECT_EQ(installed.status.error(), kErrorFileNotFound);
  EXPECT_EQ(installed.failed_file, files[1].string());
  EXPECT_TRUE(fs::is_empty(ModulesFolder())) << "no module and no temporary file is left";
  EXPECT_EQ(Run({"--install-modules"}), kExitUsage);

  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(Run({"--install-modules", files[0].string()}), kExitFailed);
  EXPECT_NE(err_.str().find("root"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(ModulesFolder() / "netmsg.dll"));
}

}  // namespace
}  // namespace torven::platform::tools
