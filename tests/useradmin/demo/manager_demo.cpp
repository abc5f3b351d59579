// The capture and matching manager on the simulated K-7 (its firmware keys
// from a file), each operation on a manager of its own as the program's
// dialogs make them: a new finger enrolled for an account of this computer
// through EnrolFinger while a person answers the capture dialog (saved as
// PNGs), a finger someone else enrolled refused as a duplicate naming its
// owner, the new finger identified (the password shown by length only) and
// practised against its record, and the record deleted.
#include "tests/useradmin/demo/manager_demo.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>

#include "common/userdb/trv_db_file.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/guide_dialog_person.h"
#include "useradmin/manager/trv_db_mng.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin::demo {
namespace {

namespace fs = std::filesystem;
namespace tools = platform::tools;
namespace ui = platform::ui;
using com::ComPtr;
using com::HRESULT;

// Runs one account through enrolment, refusal of a duplicate, identification, practice and
// deletion, and turns the outcome into an exit status. Options and password are read before the
// sensor starts, so bad input ends the run early. The record filled by the first enrolment ties
// the steps together: its id is what practice and deletion work on, so that enrolment must come
// first and its failure ends the run. Later results are printed as they come and judged together
// at the end. Wherever a finger is needed, a helper plays the person on another thread while the
// manager's call waits for the dialog.
struct ManagerOptions {
  std::string keys, account, person;
  std::uint32_t sensor = 0x4B370001;
  std::uint64_t finger = 0, duplicate = 0;
  std::uint16_t position = 2;
  std::optional<fs::path> snapshots;
};

std::optional<ManagerOptions> ParseManagerOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> values;
  // Arguments are taken as name and value pairs, and a name given twice keeps its last value. A
  // trailing name without a value is not read here; the odd count refuses it below.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) values[args[i]] = args[i + 1];
  ManagerOptions options;
  options.keys = values["--firmware-keys"];
  options.account = values["--account"];
  options.person = values["--person"];
  if (values.contains("--snapshots")) options.snapshots = values["--snapshots"];
  try {
    // Read as hexadecimal, with or without a leading 0x, unlike the decimal finger numbers and
    // position.
    if (values.contains("--sensor")) options.sensor = static_cast<std::uint32_t>(std::stoul(values["--sensor"], nullptr, 16));
    // Both finger numbers are required: a missing one looks up as an empty string, on which stoull
    // throws, and the catch turns that into a refusal.
    options.finger = std::stoull(values["--finger"]);
    options.duplicate = std::stoull(values["--duplicate-finger"]);
    if (values.contains("--position")) options.position = static_cast<std::uint16_t>(std::stoul(values["--position"]));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Zero is refused as a finger number, being also the value of an unset one. Positions 0 to 9
  // pass, and 2 stands when none is given.
  if (args.size() % 2 != 0 || options.keys.empty() || options.account.empty() || options.person.empty() ||
      options.finger == 0 || options.duplicate == 0 || options.position > 9) {
    return std::nullopt;
  }
  return options;
}

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

void Step(const std::string& what, HRESULT hr) {
  // The label is padded to 52 columns so the codes line up; E_FAIL, for example, shows as
  // 0x80004005.
  std::printf("%-52s 0x%08X\n", what.c_str(), static_cast<unsigned>(hr));
}

// This computer's name, empty when it cannot be read.
std::u16string ComputerName() {
  std::u16string name;
  (void)GetComputerNameText(name);
  return name;
}

ComPtr<CTRVDbMng> NewManager() {
  ComPtr<CTRVDbMng> manager;
  // A failure is only reported here; callers test the pointer before using it.
  if (com::FAILED(CTRVDbMng::Create(&manager))) std::fprintf(stderr, "useradmin_demo: no manager\n");
  return manager;
}

// EnrolFinger on a thread of its own, as the enrolment wizard's, while a
// person answers the capture dialog with `finger`.
HRESULT Enrol(const ManagerOptions& options, std::uint64_t finger, TrvDbRecord& record, TrvDbRecord& duplicate,
              bool pictures) {
  ComPtr<CTRVDbMng> manager = NewManager();
  if (!manager) return com::E_FAIL;
  (void)sim::LiftFinger(options.sensor);
  vein::testing::EnrolmentPerson person;
  person.sensor = options.sensor;
  person.finger = finger;
  person.out = &std::cout;
  if (pictures && options.snapshots) {
    std::error_code error;
    // The error code overload keeps a failed directory creation from throwing, so the enrolment
    // still goes ahead.
    fs::create_directories(*options.snapshots / "enrolment", error);
    person.snapshots = (*options.snapshots / "enrolment").string();
  }
  // The person starts first because EnrolFinger does not return until its dialog is dealt with.
  // The task holds `person` by reference, so it has to finish before this function returns.
  auto answered = std::async(std::launch::async, [&person] { return vein::testing::PlayEnrolment(person); });
  ui::DialogThread caller([&] { return static_cast<ui::LResult>(manager->EnrolFinger(&record, &duplicate, 0)); });
  // Waits for EnrolFinger to return, then undoes the cast to LResult that carried its HRESULT
  // across the thread.
  const HRESULT hr = static_cast<HRESULT>(caller.Result());
  // get() waits for the person's task to end, after which `person` may go out of scope.
  std::printf("  prompts answered: %zu\n", answered.get().size());
  (void)manager->CloseAll();
  return hr;
}

// `call` while a person lays `finger` at the service provider's guide dialog.
void WithFinger(const ManagerOptions& options, std::uint64_t finger, const std::function<void()>& call) {
  (void)sim::LiftFinger(options.sensor);
  vein::testing::GuideDialogPerson person;
  person.sensor = options.sensor;
  person.finger = finger;
  auto answered = std::async(std::launch::async, [&person] { return vein::testing::AnswerGuideDialogs(person); });
  // Runs on this thread, so the locals that `call` captures are set by the time WithFinger
  // returns.
  call();
  std::printf("  guide dialogs answered: %d\n", answered.get());
}

// Gives the password's length in UTF-16 units and never its text, as this output may be kept.
void PrintRecord(const TrvDbRecord& record) {
  std::printf("  record %u: %s\\%s, password of %zu characters, person \"%s\", authority %u\n",
              static_cast<unsigned>(record.recordId), Utf8(record.domainName.Text()).c_str(),
              Utf8(record.accountName.Text()).c_str(), record.password.Text().size(),
              Utf8(record.personName.Text()).c_str(), static_cast<unsigned>(record.authority));
}

}  // namespace

int RunManagerDemo(const std::vector<std::string>& args) {
  const auto options = ParseManagerOptions(args);
  if (!options) {
    std::fprintf(stderr,
                 "usage: useradmin_demo manager --firmware-keys FILE --account NAME --person NAME --finger N\n"
                 "         --duplicate-finger N [--position P] [--sensor SENSOR] [--snapshots DIR]\n"
                 "  (the account's Windows password on standard input)\n");
    return tools::kExitUsage;
  }
  const std::optional<platform::SecureU16String> password = tools::ReadSecretLine(std::cin);
  if (!password) {
    std::cerr << "useradmin_demo: the password " << tools::kSecretRefused << '\n';
    return tools::kExitUsage;
  }
  // Held until the function returns, so every step below works on the same sensor.
  auto machine = sim::tools::StartKeyedSensor(options->keys, options->sensor, std::cout, std::cerr);
  if (!machine) return tools::kExitFailed;
  // Builds a fresh record for each enrolment, since EnrolFinger gets a pointer to it and the
  // second attempt must not start from the first one's result.
  const auto new_record = [&] {
    TrvDbRecord record;
    (void)record.accountName.Assign(platform::text::Utf8ToUtf16Lossy(options->account));
    (void)record.domainName.Assign(ComputerName());
    (void)record.personName.Assign(platform::text::Utf8ToUtf16Lossy(options->person));
    (void)record.password.Assign(std::u16string_view(password->data(), password->size()));
    record.verifyEnabled = 1;
    record.securityLevel = 3;
    record.authority = 1;  // a general user
    record.fingerPosition = options->position;
    // Computed last, once the texts are in the record.
    record.itemLength = static_cast<std::uint16_t>(record.ComputedItemLength());
    return record;
  };

  TrvDbRecord record = new_record(), duplicate;
  const HRESULT enrolled = Enrol(*options, options->finger, record, duplicate, true);
  Step("EnrolFinger (" + options->account + "), finger " + std::to_string(options->finger), enrolled);
  if (com::FAILED(enrolled)) return tools::kExitFailed;
  PrintRecord(record);

  TrvDbRecord again = new_record(), owner;
  // No pictures this time, so the snapshots show the first enrolment alone.
  const HRESULT refused = Enrol(*options, options->duplicate, again, owner, false);
  Step("EnrolFinger (" + options->account + "), finger " + std::to_string(options->duplicate), refused);
  std::printf("  the finger is enrolled already for: \"%s\" (%s)\n", Utf8(owner.personName.Text()).c_str(),
              Utf8(owner.accountName.Text()).c_str());

  bool matched = false;
  TrvDbRecord identified;
  ComPtr<CTRVDbMng> identify = NewManager();
  HRESULT hr = com::E_FAIL;
  // `hr` starts as E_FAIL, so a manager that could not be made is printed as a failure.
  WithFinger(*options, options->finger, [&] { hr = identify ? identify->IdentifyAccount(&matched, &identified) : hr; });
  Step("IdentifyAccount, finger " + std::to_string(options->finger), hr);
  std::printf("  matched: %s\n", matched ? "yes" : "no");
  // `identified` is printed only after a match; otherwise it need not hold an account.
  if (matched) PrintRecord(identified);

  ComPtr<CTRVDbMng> practice = NewManager();
  bool practised = false;
  WithFinger(*options, options->finger, [&] { hr = practice ? practice->VerifyRecord(record.recordId, &practised) : hr; });
  Step("VerifyRecord (" + std::to_string(record.recordId) + "), finger " + std::to_string(options->finger), hr);
  std::printf("  matched: %s\n", practised ? "yes" : "no");
  if (practice) (void)practice->CloseAll();

  const std::uint32_t ids[] = {record.recordId};
  // Reached even when identification or practice failed, so the new record does not stay behind to
  // make the next run's finger a duplicate. The result is a Win32 code rather than an HRESULT,
  // hence the separate print.
  const platform::Win32Error deleted = TrvDbFile().DeleteRecordsById(ids);
  std::printf("%-52s %s\n", ("DeleteRecordsById (" + std::to_string(record.recordId) + ")").c_str(),
              deleted == platform::kSuccess ? "0" : tools::DescribeError(deleted).c_str());
  // The second enrolment has to fail with exactly the duplicate finger code; success or another
  // error there fails the run, as does a missed match or deletion.
  const bool as_expected = refused == com::HRESULT_FROM_WIN32(kEnrolDuplicateFinger) && matched && practised &&
                           deleted == platform::kSuccess;
  return as_expected ? tools::kExitOk : tools::kExitFailed;
}

}  // namespace torven::useradmin::demo
