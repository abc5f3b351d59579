// The user administration's demo program, run by the demo stage once the
// running account's logon is open: as TrvUserAdmin (so it finds the
// satellite beside it), it shows what the account and system utilities
// answer for that account, and checks its Windows password, right and
// wrong, through TRVSVC; then shows an error box and a question as the
// program does, with their event entries.
//
//   useradmin_demo [--snapshots DIR]   reads the account's right password and
//                                      a wrong one, one a line, on standard
//                                      input; DIR gets the boxes' PNGs
//   useradmin_demo manager ...         the capture and matching manager's
//                                      operations (manager_demo.h)
//   useradmin_demo gate ...            the start-up authentication and the
//                                      emergency password (gate_demo.h)
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"
#include "platform/host.h"
#include "platform/module_loader.h"
#include "platform/security.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/message_box.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/ui_driver.h"
#include "tests/useradmin/demo/gate_demo.h"
#include "tests/useradmin/demo/manager_demo.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/accounts.h"
#include "useradmin/utilities/event_log.h"
#include "useradmin/utilities/file_version_info.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/password_check.h"

namespace {

using namespace torven;
namespace tools = platform::tools;
namespace ui = platform::ui;
namespace fs = std::filesystem;

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// The text on one line, its line feeds shown as "\n".
std::string OneLine(std::u16string_view text) {
  std::string line;
  for (const char c : Utf8(text)) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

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

// The account's SID, shown; nothing when it cannot be read.
std::optional<platform::Sid> ShowSid(const std::u16string& account) {
  platform::Sid sid;
  std::u16string domain;
  platform::SidNameUse use{};
  const platform::Win32Error error = platform::LookupAccountNameW(nullptr, account.c_str(), &sid, &domain, &use);
  std::printf("%-44s %s\n", "SID", error == platform::kSuccess ? Utf8(sid.Text()).c_str() : Outcome(error).c_str());
  if (error != platform::kSuccess) return std::nullopt;
  return sid;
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

// Shows a box on a thread of its own, as the program would, prints it,
// saves it as `name`.png in `snapshots` (when given) and presses `button`.
void AnswerBox(const std::optional<fs::path>& snapshots, const char* name, std::function<ui::LResult()> show,
               std::uint32_t button) {
  ui::DialogThread thread(std::move(show));
  const ui::WindowHandle box = thread.WaitForWindow();
  if (box == 0) {
    std::printf("%-44s not shown\n", name);
    return;
  }
  constexpr std::uint32_t kBoxTextControl = 0xFFFF;
  std::printf("%-44s caption \"%s\", text \"%s\"\n", name, OneLine(ui::TextOf(box)).c_str(),
              OneLine(ui::TextOf(ui::FindControl(box, kBoxTextControl))).c_str());
  if (snapshots && !ui::SaveWindowPng(box, *snapshots / (std::string(name) + ".png"))) {
    std::cerr << "useradmin_demo: cannot write " << (*snapshots / name).string() << ".png\n";
  }
  (void)ui::Press(ui::GetDlgItem(box, button));
  std::printf("%-44s answered %d\n", name, static_cast<int>(thread.Result()));
}

// The box start-up shows when the server product is installed (error box
// 61952 with 63494) and a restart question (61967, answered No), each with
// the entry the program writes under the running account.
void ShowBoxes(const std::optional<fs::path>& snapshots, const platform::Sid* user) {
  AnswerBox(snapshots, "useradmin-error-box", [] {
    return useradmin::ShowErrorMessage(useradmin::kIdsInitializationFailed, useradmin::kIdsServerProductInstalled,
                                       ui::kMbOk | ui::kMbIconError, 0);
  }, ui::kIdOk);
  const bool error_written = useradmin::WriteEventLogWithCode(
      useradmin::kEventKindError, useradmin::kIdsInitializationFailed, useradmin::kIdsServerProductInstalled, user);
  AnswerBox(snapshots, "useradmin-question", [] {
    return useradmin::ShowMessage(useradmin::kIdsRestartToApplyMethod, std::nullopt,
                                  ui::kMbYesNo | ui::kMbIconQuestion, 0);
  }, ui::kIdNo);
  const bool information_written =
      useradmin::WriteEventLog(useradmin::kEventKindInformation, useradmin::kIdsEndedNormally, std::nullopt, user);
  std::printf("%-44s %s\n", "event entries written", error_written && information_written ? "2" : "not all");
}

// Runs `command` as TrvUserAdmin, beside which the satellite lies.
int AsTrvUserAdmin(const std::function<int()>& command) {
  const platform::ScopedHostProgram host(platform::HostProgramPath().parent_path() / "TrvUserAdmin");
  auto satellite = platform::ui::LoadResourceSatellite();
  std::printf("%-44s %s\n", "running as", platform::HostProgramPath().c_str());
  std::printf("%-44s %s\n", "satellite", satellite ? (*satellite)->path().c_str() : Outcome(satellite.error()).c_str());
  return command();
}

int Run(const std::optional<fs::path>& snapshots) {
  std::u16string account;
  const platform::Win32Error error = useradmin::GetCurrentUserName(account, platform::kNameSamCompatible);
  if (error != platform::kSuccess) {
    std::cerr << "useradmin_demo: cannot read the running account's name: " << tools::DescribeError(error) << '\n';
    return tools::kExitFailed;
  }
  ShowName("GetCurrentUserName, format 2 (SAM)", platform::kNameSamCompatible);
  ShowName("GetCurrentUserName, format 8 (UPN)", platform::kNameUserPrincipal);
  const std::optional<platform::Sid> sid = ShowSid(account);
  std::u16string user, domain;
  useradmin::SplitAccountName(account, user, domain);
  std::printf("%-44s user %s, domain %s\n", "SplitAccountName", Utf8(user).c_str(), Utf8(domain).c_str());
  ShowAdministratorChecks(domain, user);
  const bool passwords_as_expected = CheckPasswords(domain, user);
  ShowFileVersion(u"NvVeinSP64.dll");

  ShowBoxes(snapshots, sid ? &*sid : nullptr);
  return passwords_as_expected ? tools::kExitOk : tools::kExitFailed;
}

constexpr std::string_view kUsage =
    "usage: useradmin_demo [--snapshots DIR]\n"
    "  shows the running account's names, SID and administrator checks as TrvUserAdmin sees them,\n"
    "  checks its Windows password through TRVSVC (the right one, then a wrong one, one a line on\n"
    "  standard input), reads NvVeinSP64.dll's file version and shows an error box and a question,\n"
    "  with their event entries; DIR gets the boxes' PNGs\n"
    "usage: useradmin_demo manager --firmware-keys FILE --account NAME --person NAME --finger N\n"
    "         --duplicate-finger N [--position P] [--sensor SENSOR] [--snapshots DIR]\n"
    "  enrols a finger for the account through the capture and matching manager (its Windows password\n"
    "  from standard input), tries one enrolled already, identifies and practises the new one, deletes it\n"
    "usage: useradmin_demo gate --firmware-keys FILE --finger N [--sensor SENSOR] [--snapshots DIR]\n"
    "  runs the start-up authentication with the finger on the simulated K-7, then again left with\n"
    "  Ctrl+Alt+Q for the emergency password (read from standard input); DIR gets the dialogs' PNGs\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string_view(argv[1]) == "gate" || std::string_view(argv[1]) == "manager")) {
    if (!tools::PrepareMachineRoot("useradmin_demo", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
    const std::vector<std::string> args(argv + 2, argv + argc);
    const bool gate = std::string_view(argv[1]) == "gate";
    return AsTrvUserAdmin(
        [&] { return gate ? useradmin::demo::RunGateDemo(args) : useradmin::demo::RunManagerDemo(args); });
  }
  if (const auto answered = tools::AnswerHelpOrUnknownOption("useradmin_demo", argc, argv, kUsage, {"--snapshots"}, std::cout,
                                                             std::cerr)) {
    return *answered;
  }
  std::optional<fs::path> snapshots;
  if (argc == 3 && std::string_view(argv[1]) == "--snapshots") {
    snapshots = argv[2];
  } else if (argc > 1) {
    std::cerr << "useradmin_demo: takes only --snapshots DIR\n" << kUsage;
    return tools::kExitUsage;
  }
  if (!tools::PrepareMachineRoot("useradmin_demo", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  return AsTrvUserAdmin([&] { return Run(snapshots); });
}
