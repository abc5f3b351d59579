/*
 * Installs modules into the machine's modules folder and checks that a batch goes in whole or not
 * at all. Good batches are read back by bare module name through the data-module loader. Bad
 * batches mix sound files with one that is no module of ours or does not exist, and must name that
 * file and leave the folder empty. The command line is run beside the direct calls for its exit
 * codes and messages.
 */
#include "setup/trvinstall/module_installation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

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
  // The marker text differs from each expected message, so a module that does not load shows as
  // such in the failed comparison.
  if (!module) return u"(not loaded)";
  char16_t text[256];
  const std::uint32_t length = FormatMessage(kFormatMessageFromHModule | kFormatMessageFromSystem |
                                                 kFormatMessageIgnoreInserts,
                                             {module->get(), {}}, id, ui::kLanguageUserDefault, text, 256);
  // The text is cut to the returned length, so a lookup that returns 0 gives an empty string and
  // not leftover buffer contents.
  return std::u16string(text, length);
}

TEST_F(ModuleInstallationTest, TheDataModulesAreInstalledAndRead) {
  ASSERT_EQ(Run({"--install-modules", (kBuiltModuleDir / "netmsg.dll").string(), (kBuiltModuleDir / "wininet.dll").string(),
                 (kBuiltModuleDir / "SharedText.dll").string()}),
            kExitOk)
      << err_.str();
  EXPECT_NE(out_.str().find("installed " + (ModulesFolder() / "SharedText.dll").string()), std::string::npos);

  // The bare name is found because the modules were installed above.
  EXPECT_EQ(Message("netmsg.dll", 2103), u"The server could not be located.\r\n");
  EXPECT_EQ(Message("wininet.dll", 12029), u"A connection with the server could not be established\r\n");
  const auto shared = LoadDataModule("SharedText.dll");
  ASSERT_TRUE(shared.ok());
  EXPECT_EQ((*shared)->LoadString(61441), u"指静脈センサーが接続されていません。");
  // 61440 is the id just below the one read above. An id without a string gives no value.
  EXPECT_FALSE((*shared)->LoadString(61440));
}

// Only modules of ours are installed: code modules that export what our
// loaders look up and data modules; any other file fails the whole step.
TEST_F(ModuleInstallationTest, AFileThatIsNotAModuleOfOursInstallsNone) {
  const fs::path text = root() / "Notes.dll";
  std::ofstream(text) << "module";
  const fs::path truncated = root() / "Truncated.dll";
  {
    // The first 4096 bytes of a real module begin like a sound one, so a check of the leading
    // bytes alone would accept them.
    std::ifstream whole(kBuiltModuleDir / "ModalHub.dll", std::ios::binary);
    std::vector<char> head(4096);
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount is the number of bytes really read, so a shorter module would not be padded with
    // zeros.
    std::ofstream(truncated, std::ios::binary).write(head.data(), whole.gcount());
  }
  // A shared object of this machine, but with none of our entry points.
  const fs::path foreign = fs::read_symlink("/proc/self/exe");
  for (const fs::path& bad : {text, truncated, foreign}) {
    // The bad file comes last, after two good ones. An installer that copied each file as soon as
    // it had checked it would leave the first two behind.
    const fs::path files[] = {kBuiltModuleDir / "ModalHub.dll", kBuiltModuleDir / "netmsg.dll", bad};
    const ModuleInstallation installed = InstallModules(files);
    EXPECT_EQ(installed.status.error(), kErrorBadFormat) << bad;
    EXPECT_EQ(installed.failed_file, bad.string());
    EXPECT_TRUE(fs::is_empty(ModulesFolder())) << bad;
  }
  EXPECT_EQ(Run({"--install-modules", text.string()}), kExitFailed);
  EXPECT_NE(err_.str().find("cannot install " + text.string() +
                            ": an attempt was made to load a program with an incorrect format (11)"),
            std::string::npos)
      << err_.str();

  // The same two good files go in without the third, so the failures above were due to the bad
  // file.
  const fs::path good[] = {kBuiltModuleDir / "ModalHub.dll", kBuiltModuleDir / "netmsg.dll"};
  EXPECT_TRUE(InstallModules(good).status.ok());
  EXPECT_TRUE(fs::exists(ModulesFolder() / "ModalHub.dll"));
}

TEST_F(ModuleInstallationTest, OneFileThatCannotBeCopiedInstallsNone) {
  // The first file exists and could be copied. Its absence from the folder afterwards shows that
  // the step was undone or never begun.
  const fs::path files[] = {kBuiltModuleDir / "netmsg.dll", root() / "Missing.dll"};
  const ModuleInstallation installed = InstallModules(files);
  EXPECT_EQ(installed.status.error(), kErrorFileNotFound);
  EXPECT_EQ(installed.failed_file, files[1].string());
  EXPECT_TRUE(fs::is_empty(ModulesFolder())) << "no module and no temporary file is left";
  EXPECT_EQ(Run({"--install-modules"}), kExitUsage);

  registry::SetMachineWriteAllowedForTesting(false);
  // files[0] is a sound module, so the missing write permission is what stops it.
  EXPECT_EQ(Run({"--install-modules", files[0].string()}), kExitFailed);
  EXPECT_NE(err_.str().find("root"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(ModulesFolder() / "netmsg.dll"));
}

}  // namespace
}  // namespace torven::platform::tools
