/*
 * Builds the machine that the LogonUI tests run on and takes its process settings back afterwards.
 * The constructor opens machine settings for writing, writes the credential key, then copies the
 * password provider's module and imports its registration. Derived fixtures add accounts and
 * further providers through the same helpers, so a provider always needs two things: its module in
 * the modules folder and its keys in the registry.
 */
#include "tests/platform/logonui/logon_machine.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"

namespace torven::testing {

namespace fs = std::filesystem;

LogonMachineTest::LogonMachineTest() {
  // Comes first because the steps below write machine settings.
  platform::registry::SetMachineWriteAllowedForTesting(true);
  platform::SetPasswordHashIterationsForTesting(1000);  // the count is not what is tested
  EXPECT_TRUE(platform::lsa::WriteCredentialKey().ok());
  InstallModule(SYSTEM_PASSWORD_PROVIDER_MODULE);
  ImportRegistry(SYSTEM_PASSWORD_PROVIDER_REG);
}

LogonMachineTest::~LogonMachineTest() {
  // Both overrides are undone here so that they do not carry over into later tests of the same
  // process.
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  platform::SetPasswordHashIterationsForTesting(0);
}

void LogonMachineTest::AddLocalAccount(std::u16string_view name, std::u16string_view password, std::uint32_t flags) {
  EXPECT_TRUE(platform::AddAccount(platform::Account{u".", std::u16string(name), u"", flags}, password).ok());
}

void LogonMachineTest::InstallModule(const std::string& built_path) {
  const fs::path folder = platform::ModulesFolder();
  fs::create_directories(folder);
  // Keeps just the file name of the built path; overwriting lets a module be installed twice.
  fs::copy_file(built_path, folder / fs::path(built_path).filename(), fs::copy_options::overwrite_existing);
}

void LogonMachineTest::ImportRegistry(const std::string& reg_path) {
  std::ifstream in(reg_path);
  std::stringstream text;
  text << in.rdbuf();
  platform::tools::RegFileError error;
  auto parsed = platform::tools::ParseRegFile(text.str(), &error);
  // A failed ASSERT leaves this helper alone: the calling constructor or test runs on with the
  // failure recorded.
  ASSERT_TRUE(parsed.ok()) << error.message;
  ASSERT_TRUE(platform::tools::ImportRegFile(*parsed, &error).ok()) << error.message;
}

void LogonMachineTest::RegisterProvider(std::u16string_view clsid, const std::string& built_path) {
  InstallModule(built_path);
  using platform::registry::Key;
  const std::u16string id(clsid);
  auto server = Key::Create(platform::registry::Hive::kLocalMachine, u"Software\\Classes\\CLSID\\" + id + u"\\InprocServer32",
                            platform::registry::Access::kAll);
  ASSERT_TRUE(server.ok());
  // The bare file name is stored, matching the place InstallModule copied it to.
  ASSERT_TRUE(server->SetString(u"", platform::text::Utf8ToUtf16Lossy(fs::path(built_path).filename().string())).ok());
  // The key is created without values; its name carries the class.
  ASSERT_TRUE(Key::Create(platform::registry::Hive::kLocalMachine,
                          u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Providers\\" + id,
                          platform::registry::Access::kAll)
                  .ok());
}

}  // namespace torven::testing
