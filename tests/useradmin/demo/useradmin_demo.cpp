// The user administration's demo program, run by the demo stage once the
// running account's logon is open: as TrvUserAdmin (so it finds the
// satellite beside it), it shows what the account and system utilities
// answer for that account, and checks its Windows password, right and
// wrong, through TRVSVC.
//
//   useradmin_demo     reads the account's right password and a wrong one,
//                      one a line, on standard input
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accounts.h"
#include "platform/host.h"
#include "platform/module_loader.h"
#include "platform/security.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/resource_chain.h"
#include "useradmin/utilities/accounts.h"
#include "useradmin/utilities/file_version_info.h"
#include "useradmin/utilities/password_check.h"

namespace {

using namespace torven;
namespace tools = platform::tools;

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// "0", or the number with its words.
std::string Outcome(platform::Win32Error code) {
  return code == platform::kSuccess ? "0" : tools::DescribeError(code);
}

std::string Hresult(com::HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void ShowName(const char* what, std::uint32_t format) {
  std::u16string name;
  const platform::Win32Error error = useradmin::GetCurrentUserName(name, format);
  std::printf("%-44s %s\n", what, error == platform::kSuccess ? Utf8(name).c_str() : Outcome(error).c_str());
}

void ShowSid(const std::u16string& account) {
  platform::Sid sid;
  std::u16string domain;
  platform::SidNameUse use{};
  const platform::Win32Error error = platform::LookupAccountNameW(nullptr, account.c_str(), &sid, &domain, &use);
  std::printf("%-44s %s\n", "SID", error == platform::kSuccess ? Utf8(sid.Text()).c_str() : Outcome(error).c_str());
}

void ShowAdministratorChecks(const std::u16string& domain, const std::u16string& user) {
  bool is_domain = true;
  const platform::Win32Error logon = useradmin::IsDomainLogon(is_domain);
  std::printf("%-44s %s, domain logon %s\n", "IsDomainLogon", Outcome(logon).c_str(), is_domain ? "yes" : "no");
  std::printf("%-44s %s\n", "IsAdministrator", useradmin::IsAdministrator() ? "TRUE" : "FALSE");
  for (const bool check_domain : {false, true}) {
    const std::string what = "CheckAdministratorAccount, domain check " + std::string(check_domain ? "on" : "off");
    std::printf("%-44s %s\n", what.c_str(),
                Outcome(useradmin::CheckAdministratorAccount(domain, user, check_domain)).c_str());
  }
}

// The check of each password: whether it gave what it should.
bool CheckPasswords(const std::u16string& domain, const std::u16string& user) {
  const char* whats[] = {"CheckWindowsPassword, right password", "CheckWindowsPassword, wrong password"};
  const com::HRESULT expected[] = {com::S_OK, platform::kErrorInvalidPassword};
  bool as_expected = true;
  for (int i = 0; i < 2; ++i) {
    const std::optional<platform::SecureU16String> password = tools::ReadSecretLine(std::cin);
    if (!password) {
      std::cerr << "useradmin_demo: the password " << tools::kSecretRefused << '\n';
      return false;
    }
    const com::HRESULT hr = useradmin::CheckWindowsPassword(user, domain, *password);
    std::printf("%-44s %s\n", whats[i],
                hr == com::S_OK || hr == platform::kErrorInvalidPassword ? Outcome(static_cast<platform::Win32Error>(hr)).c_str()
                                                                        : Hresult(hr).c_str());
    as_expected = as_expected && hr == expected[i];
  }
  return as_expected;
}

void ShowFileVersion(std::u16string_view file) {
  useradmin::CFileVersionInfo info;
  const platform::Win32Error error = info.Load(file);
  const std::string what = Utf8(file) + " FileVersion";
  std::printf("%-44s %s\n", what.c_str(),
              error == platform::kSuccess ? Utf8(info.QueryValue(u"FileVersion")).c_str() : Outcome(error).c_str());
}

int Run() {
  // Pretends to be the program beside which the satellite lies.
  const platform::ScopedHostProgram host(platform::HostProgramPath().parent_path() / "TrvUserAdmin");
  auto satellite = platform::ui::LoadResourceSatellite();
  std::printf("%-44s %s\n", "running as", platform::HostProgramPath().c_str());
  std::printf("%-44s %s\n", "satellite", satellite ? (*satellite)->path().c_str() : Outcome(satellite.error()).c_str());

  std::u16string account;
  const platform::Win32Error error = useradmin::GetCurrentUserName(account, platform::kNameSamCompatible);
  if (error != platform::kSuccess) {
    std::cerr << "useradmin_demo: cannot read the running account's name: " << tools::DescribeError(error) << '\n';
    return tools::kExitFailed;
  }
  ShowName("GetCurrentUserName, format 2 (SAM)", platform::kNameSamCompatible);
  ShowName("GetCurrentUserName, format 8 (UPN)", platform::kNameUserPrincipal);
  ShowSid(account);
  std::u16string user, domain;
  useradmin::SplitAccountName(account, user, domain);
  std::printf("%-44s user %s, domain %s\n", "SplitAccountName", Utf8(user).c_str(), Utf8(domain).c_str());
  ShowAdministratorChecks(domain, user);
  const bool passwords_as_expected = CheckPasswords(domain, user);
  ShowFileVersion(u"NvVeinSP64.dll");

  // The lead adds here: error box 61952 with code 63494 and a Yes/No
  // question, each saved as a PNG, once the message boxes of the utilities
  // land (ShowErrorMessage, ShowMessage), with their event-log entries.
  return passwords_as_expected ? tools::kExitOk : tools::kExitFailed;
}

constexpr std::string_view kUsage =
    "usage: useradmin_demo\n"
    "  shows the running account's names, SID and administrator checks as TrvUserAdmin sees them,\n"
    "  checks its Windows password through TRVSVC (the right one, then a wrong one, one a line on\n"
    "  standard input) and reads NvVeinSP64.dll's file version\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = tools::AnswerHelpOrUnknownOption("useradmin_demo", argc, argv, kUsage, {}, std::cout,
                                                             std::cerr)) {
    return *answered;
  }
  if (argc > 1) {
    std::cerr << "useradmin_demo: takes no arguments\n" << kUsage;
    return tools::kExitUsage;
  }
  if (!tools::PrepareMachineRoot("useradmin_demo", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  return Run();
}
