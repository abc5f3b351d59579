// A person enrols a finger at the simulated K-7 as the user administration
// would have them do: the device adapter (created by ProgID) waits for the
// finger, enrols it under the capture dialog (a person answering each
// prompt, the pictures saved), then verifies a fresh capture of that finger
// and of another; after each outcome signal the sensor's LEDs and buzzer
// are printed. The enrolled template is stored in the user database as
// trvdb add stores it (the password from standard input).
#include "tests/modalhub/demo/enrolment_demo.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "common/userdb/trvdb/trvdb_cli.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/stored_template_file.h"
#include "tests/modalhub/demo/demo_sensor.h"

namespace torven::vein::demo {
namespace {

using com::HRESULT;
using modalhub::IMHubCredential;
using modalhub::IQ410DeviceAdapter;

// Differs from the default finger 1001, so the second round of Play's verification lays a finger
// other than the enrolled one. Running with --finger 2002 would make both rounds use the same
// finger.
constexpr std::uint64_t kOtherFinger = 2002;
constexpr com::LONG kMatchLevelThree = 2072;
constexpr com::LONG kEnrol = 3;
constexpr com::LONG kVerify = 1;

// Passes every success code, not just S_OK: S_FALSE (1) also returns true. A caller that needs
// exactly S_OK has to test for it as well, as Play does after enrolling.
bool EnrolmentStep(const char* what, HRESULT hr) {
  std::printf("%-44s 0x%08X\n", what, static_cast<unsigned>(hr));
  return com::SUCCEEDED(hr);
}

// OnComplete with `result`, and what the sensor shows then.
void Signal(IQ410DeviceAdapter& adapter, sim::K7Firmware& sensor, com::LONG purpose, HRESULT result) {
  std::printf("OnComplete (%ld, 0x%08X)\n", static_cast<long>(purpose), static_cast<unsigned>(result));
  (void)adapter.OnComplete(purpose, result);
  PrintSensorSignal(sensor);
}

// The initial values are the defaults for what the command line may leave out; keys, account and
// person have none and must be given. `finger` picks the simulated finger, while `position` is the
// finger number under which the template is stored.
struct EnrolmentOptions {
  std::string keys, snapshots, account, person;
  std::uint32_t sensor = 0x4B370001;
  std::uint64_t finger = 1001;
  com::LONG position = 2;
};

// Takes the arguments as name and value pairs; a name given twice keeps its last value. Gives
// nullopt, which the caller answers with the usage text, when a required option is missing or
// empty or a name has no value.
std::optional<EnrolmentOptions> ParseEnrolmentOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> values;
  // Stops before an unpaired last argument: of five arguments, the pairs at 0 and 2 are read and
  // the fifth is left for the parity test below to reject.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) values[args[i]] = args[i + 1];
  EnrolmentOptions options;
  options.keys = values["--firmware-keys"];
  options.snapshots = values["--snapshots"];
  options.account = values["--account"];
  options.person = values["--person"];
  // Asks with contains() because operator[] would insert an empty text, which is no number; an
  // absent option keeps its default. The sensor is read as hexadecimal, finger and position as
  // decimal.
  if (values.contains("--sensor")) options.sensor = static_cast<std::uint32_t>(std::stoul(values["--sensor"], nullptr, 16));
  if (values.contains("--finger")) options.finger = std::stoull(values["--finger"]);
  if (values.contains("--position")) options.position = std::stoi(values["--position"]);
  if (args.size() % 2 != 0 || options.keys.empty() || options.account.empty() || options.person.empty()) {
    return std::nullopt;
  }
  return options;
}

// Lifts whatever finger is lying there before laying the wanted one, so the capture comes from a
// new placement. The HRESULT is only printed; the caller learns of a failure by testing the
// returned pointer for null.
com::ComPtr<IMHubCredential> Capture(IQ410DeviceAdapter& adapter, std::uint32_t sensor, std::uint64_t finger) {
  (void)sim::LiftFinger(sensor);
  (void)sim::PlaceFinger(sensor, finger);
  com::ComPtr<IMHubCredential> credential;
  const std::string what = "GetCredential (1), finger " + std::to_string(finger);
  (void)EnrolmentStep(what.c_str(), adapter.GetCredential(kVerify, credential.Receive()));
  return credential;
}

// Runs the whole enrolment on one adapter and stops with 1 at the first failed step. Storing comes
// last, so a template reaches the database only after enrolment and both verification calls have
// succeeded.
int Play(const EnrolmentOptions& options, sim::tools::SensorMachine& machine) {
  com::ComPtr<IQ410DeviceAdapter> adapter;
  if (!EnrolmentStep("CreateInstance (ModalHub.Q410DeviceAdapter)",
            com::CreateInstanceByProgId(u"ModalHub.Q410DeviceAdapter", com::CLSCTX_ALL, IQ410DeviceAdapter::kIid,
                                        adapter.ReceiveVoid())) ||
      !EnrolmentStep("Open", adapter->Open())) {
    return 1;
  }
  (void)sim::LiftFinger(options.sensor);
  // The finger is laid from a second thread while this one waits for it. The lift before it makes
  // sure that the wait ends through this placement and not through a finger left from earlier.
  std::thread laid([&] { (void)sim::PlaceFinger(options.sensor, options.finger); });
  const HRESULT waited = adapter->WaitForDetectFinger(0);
  // Joined before the wait's result is looked at, because returning with a joinable std::thread
  // would end the program.
  laid.join();
  if (!EnrolmentStep("WaitForDetectFinger (0): the finger is laid", waited)) return 1;

  vein::testing::EnrolmentPerson person;
  person.sensor = options.sensor;
  person.finger = options.finger;
  person.snapshots = options.snapshots;
  person.out = &std::cout;
  // The prompts have to be answered while GetCredential is running on this thread, so the person
  // acts in a task of its own. The task refers to `person`, which therefore must outlive it.
  auto answered = std::async(std::launch::async, [&person] { return vein::testing::PlayEnrolment(person); });
  com::ComPtr<IMHubCredential> enrolled;
  const HRESULT enrol = adapter->GetCredential(kEnrol, enrolled.Receive());
  // get() waits until the person has finished, on failure too, so no task is left running when the
  // function returns below.
  std::printf("  %zu prompts answered\n", answered.get().size());
  // Stricter than the other steps: a success code other than S_OK also ends the run here, before
  // any outcome signal or verification.
  if (!EnrolmentStep("GetCredential (3) under the capture dialog", enrol) || enrol != com::S_OK) return 1;
  Signal(*adapter.get(), machine.Firmware(), kEnrol, enrol);

  // Compares first a new capture of the enrolled finger, then one of the other finger, with the
  // enrolled credential. Only a failed call ends the run; a FALSE match is a result to be printed
  // and signalled.
  for (const std::uint64_t finger : {options.finger, kOtherFinger}) {
    const auto fresh = Capture(*adapter.get(), options.sensor, finger);
    com::VARIANT_BOOL matched = com::VARIANT_FALSE;
    if (fresh.get() == nullptr ||
        !EnrolmentStep("VerifyMatch (level 2072)", adapter->VerifyMatch(fresh.get(), enrolled.get(), kMatchLevelThree, &matched))) {
      return 1;
    }
    std::printf("  matched: %s\n", matched != com::VARIANT_FALSE ? "TRUE" : "FALSE");
    // Translates the match into the outcome that OnComplete takes: S_OK for a match, E_FAIL for
    // none, so the two signals can be compared on the sensor.
    Signal(*adapter.get(), machine.Firmware(), kVerify, matched != com::VARIANT_FALSE ? com::S_OK : com::E_FAIL);
  }

  // trvdb takes the template as a path, so it passes through a file that is removed once the
  // command returns, whatever its exit code.
  const auto file = std::filesystem::temp_directory_path() / "modalhub_demo_template.bin";
  if (!vein::testing::WriteStoredTemplate(*enrolled.get(), options.position, file)) return 1;
  // In trvdb's arguments --finger is the position, not the simulated finger: with the defaults it
  // receives 2, not 1001.
  const std::vector<std::string> add{"add",    "--account", options.account, "--person",   options.person,
                                     "--finger", std::to_string(options.position), "--template", file.string()};
  const int stored = userdb::RunTrvdb(add, std::cin, std::cout, std::cerr);
  std::filesystem::remove(file);
  (void)adapter->Close();
  return stored;
}

}  // namespace

// Returns 2 for wrong arguments and 1 when the sensor does not start; otherwise the code comes
// from Play, whose last step hands on trvdb's own exit code.
int RunEnrolmentDemo(const std::vector<std::string>& args) {
  const auto options = ParseEnrolmentOptions(args);
  if (!options) {
    std::fprintf(stderr,
                 "usage: modalhub_demo enrol --firmware-keys FILE --account NAME --person NAME [--sensor SENSOR] "
                 "[--finger N] [--position N] [--snapshots DIR]\n");
    return 2;
  }
  // Owns the simulated sensor, so it has to stay in scope until Play has returned.
  auto machine = sim::tools::StartKeyedSensor(options->keys, options->sensor, std::cout, std::cerr);
  if (!machine) return 1;
  return Play(*options, *machine);
}

}  // namespace torven::vein::demo
