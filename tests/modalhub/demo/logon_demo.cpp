// A finger logon's calls as the logon modules make them: the modality
// provider factory makes ModalHub.TorvenModalityProvider, which is
// initialised with the finger-vein service provider and then verifies an
// account of this computer, identifies whoever lays a finger, or takes a
// password change (old and new password from standard input). A person at
// the simulated K-7 answers each guide dialog of the service provider by
// laying the finger afresh; the first dialog can be saved as a PNG picture.
// Match results are printed with passwords by length only, and after the
// call the sensor's LEDs and buzzer as its outcome signal left them.
#include "tests/modalhub/demo/logon_demo.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/accounts.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "platform/text.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"
#include "tests/modalhub/adapter/guide_dialog_person.h"
#include "tests/modalhub/demo/demo_sensor.h"

namespace torven::vein::demo {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;
using modalhub::IMHubModalityProvider;

// The finger-vein service provider the modality provider's adapter uses.
constexpr const char16_t* kVeinServiceProvider = u"{57931AE4-DF67-D544-80E3-64935D21B642}";
// Passed to both VerifyAccount and IdentifyAccount. The step labels spell out the 2 by hand, so
// they must be changed along with it.
constexpr com::LONG kLogonOperation = 2;

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// Judges by SUCCEEDED, so S_FALSE counts as a success too; the exact code can be read from the
// printed line.
bool LogonStep(const std::string& what, HRESULT hr) {
  std::printf("%-52s 0x%08X\n", what.c_str(), static_cast<unsigned>(hr));
  return com::SUCCEEDED(hr);
}

// A `finger` of 0 stands for "not given" and is refused where the call needs one. `attempts` is
// the number of guide dialogs the person is set to answer.
struct LogonOptions {
  std::string keys, call, account, snapshots;
  std::uint32_t sensor = 0x4B370001;
  std::uint64_t finger = 0;
  int attempts = 1;
};

// Reads name and value pairs, the last of a repeated name winning, and then checks them against
// the chosen call. Each kind of mistake gives the same nullopt, for which the caller prints the
// usage text.
std::optional<LogonOptions> ParseLogonOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) values[args[i]] = args[i + 1];
  LogonOptions options;
  options.keys = values["--firmware-keys"];
  options.call = values["--call"];
  options.account = values["--account"];
  options.snapshots = values["--snapshots"];
  // The std::sto functions throw on text without a number and on values out of range; catching
  // that here turns it into a usage error instead of ending the program.
  try {
    if (values.contains("--sensor")) options.sensor = static_cast<std::uint32_t>(std::stoul(values["--sensor"], nullptr, 16));
    if (values.contains("--finger")) options.finger = std::stoull(values["--finger"]);
    if (values.contains("--attempts")) options.attempts = std::stoi(values["--attempts"]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // verify needs both an account and a finger, identify only a finger, password only an account.
  // Any other call leaves both flags false, which the condition below uses to reject it: "logoff",
  // say, needs neither and so fails.
  const bool needs_account = options.call == "verify" || options.call == "password";
  const bool needs_finger = options.call == "verify" || options.call == "identify";
  if (args.size() % 2 != 0 || options.keys.empty() || (needs_account && options.account.empty()) ||
      (needs_finger && options.finger == 0) || (!needs_account && !needs_finger) || options.attempts < 1) {
    return std::nullopt;
  }
  return options;
}

// Used as the domain name for accounts of this computer. On failure it is empty, and the calls are
// still made with that empty domain.
std::u16string ComputerName() {
  char16_t name[platform::kMaxComputerNameLength + 1] = u"";
  // On entry this is the buffer's capacity with room for the terminator; on success it holds the
  // name's length without it, which is why it can serve as the string's length below.
  std::uint32_t size = platform::kMaxComputerNameLength + 1;
  if (platform::GetComputerNameW(name, &size) != platform::kSuccess) return u"";
  return std::u16string(name, size);
}

// Creates the factory, has it make the provider and initialises that with the service provider,
// printing each step. The first failure skips the rest and gives an empty pointer, so a caller
// never receives a provider that has not been initialised.
ComPtr<IMHubModalityProvider> MakeProvider() {
  ComPtr<modalhub::IMHubModalityProviderFactory> factory;
  ComPtr<IMHubModalityProvider> provider;
  Bstr name(u"ModalHub.TorvenModalityProvider"), service(kVeinServiceProvider);
  // The order within this condition matters: || stops at the first failure, so `factory` and
  // `provider` are used only after the step that fills them has succeeded.
  if (!LogonStep("CreateInstance (ModalHub.ModalityProviderFactory)",
            com::CreateInstanceByProgId(u"ModalHub.ModalityProviderFactory", com::CLSCTX_ALL,
                                        modalhub::IMHubModalityProviderFactory::kIid, factory.ReceiveVoid())) ||
      !LogonStep("CreateModalityProvider (ModalHub.TorvenModalityProvider)",
            factory->CreateModalityProvider(name.get(), provider.Receive())) ||
      !LogonStep("Initialize (" + Utf8(kVeinServiceProvider) + ")", provider->Initialize(service.get()))) {
    return {};
  }
  return provider;
}

// Accepts null and prints a placeholder for it, so PrintMatches can hand over items that turned
// out to be no match result.
void PrintMatch(IMHubMatchResult* match) {
  ComPtr<modalhub::IMHubAccount> account;
  ComPtr<modalhub::IMHubPerson> person;
  if (match == nullptr || com::FAILED(match->get_Account(account.Receive())) ||
      com::FAILED(match->get_Person(person.Receive()))) {
    std::printf("  (no match result)\n");
    return;
  }
  // The getters below are not checked one by one; the numbers start at 0 so that there is a
  // defined value to print if one of them sets nothing. The password is shown by its length alone
  // and must stay so, as this goes to standard output.
  Bstr domain, name, password, person_name;
  com::LONGLONG person_id = 0;
  com::LONG level = 0;
  account->get_DomainName(domain.Receive());
  account->get_AccountName(name.Receive());
  account->get_Password(password.Receive());
  person->get_PersonID(&person_id);
  person->get_Name(person_name.Receive());
  person->get_SecurityLevel(&level);
  std::printf("  match: %s\\%s, password of %zu characters; person %lld \"%s\", security level %ld\n",
              Utf8(domain.view()).c_str(), Utf8(name.view()).c_str(), password.view().size(),
              static_cast<long long>(person_id), Utf8(person_name.view()).c_str(), static_cast<long>(level));
}

// A null collection counts as zero results, and the loop, which uses the pointer, is then not
// entered.
void PrintMatches(IMHubDispatchCollection* matches) {
  com::LONG count = 0;
  if (matches != nullptr) matches->get_Count(&count);
  std::printf("  %ld match result(s)\n", static_cast<long>(count));
  // The collection counts from 1: with two results the indexes are 1 and 2, and 0 is not asked
  // for.
  for (com::LONG index = 1; index <= count; ++index) {
    com::Variant item;
    ComPtr<IMHubMatchResult> match;
    // An item arrives as a VARIANT holding an IDispatch and has to be queried for the match
    // interface. If anything in this chain fails, `match` stays null and the item is printed as no
    // match result, so the lines still agree with the count.
    if (com::SUCCEEDED(matches->get_Item(index, item.Receive())) && item->vt == com::VT_DISPATCH &&
        item->pdispVal != nullptr) {
      item->pdispVal->QueryInterface(IMHubMatchResult::kIid, match.ReceiveVoid());
    }
    PrintMatch(match.get());
  }
}

// Compares with VARIANT_FALSE because a true VARIANT_BOOL is -1, not 1. A variant of another type,
// such as one the call left empty, is shown as "not set" and not as FALSE.
void PrintResult(const com::Variant& result) {
  const bool flag = result->vt == com::VT_BOOL && result->boolVal != com::VARIANT_FALSE;
  std::printf("  result: %s\n", result->vt == com::VT_BOOL ? (flag ? "VT_BOOL TRUE" : "VT_BOOL FALSE") : "not set");
}

// Runs `call` while the person answers the guide dialogs.
HRESULT WithPerson(const LogonOptions& options, const std::function<HRESULT()>& call) {
  (void)sim::LiftFinger(options.sensor);
  // Filled in completely before the task starts, since the task reads it by reference from another
  // thread.
  testing::GuideDialogPerson person;
  person.sensor = options.sensor;
  person.finger = options.finger;
  person.dialogs = options.attempts;
  // The picture is asked for only when a directory was given; the file name is fixed, so a later
  // run with the same directory uses the same path.
  if (!options.snapshots.empty()) person.snapshot = (std::filesystem::path(options.snapshots) / "guide-dialog.png").string();
  person.out = &std::cout;
  // Started before the call, because the provider's dialogs appear while `call` is occupying this
  // thread and somebody else has to lay the finger.
  auto answered = std::async(std::launch::async, [&person] { return testing::AnswerGuideDialogs(person); });
  const HRESULT hr = call();
  // Waits for the person to finish before `person` goes out of scope. The call's own HRESULT is
  // kept aside and returned unchanged.
  const int dialogs = answered.get();
  std::printf("  guide dialogs answered: %d\n", dialogs);
  return hr;
}

// The exit code follows the HRESULT, not the match: a call that succeeds with VT_BOOL FALSE still
// returns 0, and the difference shows only in the printed result.
int Verify(const LogonOptions& options, IMHubModalityProvider& provider, sim::K7Firmware& sensor) {
  const std::u16string computer = ComputerName();
  Bstr domain(computer), account(platform::text::Utf8ToUtf16Lossy(options.account));
  com::Variant result;
  ComPtr<IMHubMatchResult> match;
  // Capturing by reference is sound because WithPerson runs the lambda on this thread before it
  // returns; `result` and `match` are filled by then.
  const HRESULT hr = WithPerson(options, [&] {
    return provider.VerifyAccount(domain.get(), account.get(), kLogonOperation, result.Receive(), match.Receive());
  });
  const bool ok = LogonStep("VerifyAccount (" + Utf8(computer) + ", " + options.account + ", 2), finger " +
                           std::to_string(options.finger),
                       hr);
  PrintResult(result);
  if (match) PrintMatch(match.get());
  PrintSensorSignal(sensor);
  return ok ? 0 : 1;
}

// Names no account, so what comes back is a collection, possibly empty or null, and no single
// match. As in Verify, only a failed HRESULT gives exit code 1.
int Identify(const LogonOptions& options, IMHubModalityProvider& provider, sim::K7Firmware& sensor) {
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  const HRESULT hr = WithPerson(options, [&] {
    return provider.IdentifyAccount(0, kLogonOperation, result.Receive(), matches.Receive());
  });
  const bool ok = LogonStep("IdentifyAccount (0, 2), finger " + std::to_string(options.finger), hr);
  PrintResult(result);
  PrintMatches(matches.get());
  PrintSensorSignal(sensor);
  return ok ? 0 : 1;
}

// Needs neither a finger nor the sensor's signal, so it calls the provider directly and not
// through WithPerson.
int ChangePassword(const LogonOptions& options, IMHubModalityProvider& provider) {
  std::string old_password, new_password;
  // Reads the old password first, then the new one; || keeps that order. An empty line is accepted
  // as an empty password, while a missing line ends with 2 before the provider is called.
  if (!std::getline(std::cin, old_password) || !std::getline(std::cin, new_password)) {
    std::fprintf(stderr, "modalhub_demo: the old and the new password are read from standard input, a line each\n");
    return 2;
  }
  const std::u16string computer = ComputerName();
  Bstr domain(computer), account(platform::text::Utf8ToUtf16Lossy(options.account)),
      old_text(platform::text::Utf8ToUtf16Lossy(old_password)), new_text(platform::text::Utf8ToUtf16Lossy(new_password));
  // Starts at -1 because 0 means success below; a provider that leaves it unset is thus not taken
  // to have accepted the change.
  com::LONG result = -1;
  const HRESULT hr = provider.OnChangePasswordNotify(domain.get(), account.get(), old_text.get(), new_text.get(), &result);
  const bool ok = LogonStep("OnChangePasswordNotify (" + Utf8(computer) + ", " + options.account + ", " +
                           std::to_string(old_password.size()) + " -> " + std::to_string(new_password.size()) +
                           " characters)",
                       hr);
  std::printf("  result: %ld\n", static_cast<long>(result));
  // Both have to hold: the call itself succeeded and the provider reported 0.
  return ok && result == 0 ? 0 : 1;
}

}  // namespace

// Returns 2 for wrong arguments and 1 if the sensor or the provider cannot be set up; otherwise
// the code comes from the chosen call.
int RunLogonDemo(const std::vector<std::string>& args) {
  const auto options = ParseLogonOptions(args);
  if (!options) {
    std::fprintf(stderr,
                 "usage: modalhub_demo logon --firmware-keys FILE --call verify|identify|password [--account NAME] "
                 "[--finger N] [--attempts N] [--sensor SENSOR] [--snapshots DIR]\n");
    return 2;
  }
  // Started before the provider is made and declared before it, so on return the provider is
  // released first, while the simulated sensor still exists.
  auto machine = sim::tools::StartKeyedSensor(options->keys, options->sensor, std::cout, std::cerr);
  if (!machine) return 1;
  const auto provider = MakeProvider();
  if (!provider) return 1;
  if (options->call == "password") return ChangePassword(*options, *provider.get());
  if (options->call == "verify") return Verify(*options, *provider.get(), machine->Firmware());
  // No further test is needed: ParseLogonOptions lets only three calls through, and the other two
  // have returned above.
  return Identify(*options, *provider.get(), machine->Firmware());
}

}  // namespace torven::vein::demo
