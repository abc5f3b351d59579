/*
 * Acts as an application that uses a biometric provider through the BioAPI calls of NvBioAPI.dll,
 * with a simulated person supplying the fingers. The three Run functions share WithApplication,
 * which sets up the sensor if wanted, loads the library, binds its calls and chooses the provider.
 * Inside it a session is opened by Init, BSPLoad and BSPAttach and closed in the reverse order.
 * Steps are chained so that the first failing call stops those after it, and the outcome travels
 * up as an exit code, 0 for success. Progress goes to `out`, and setup errors go to `err`.
 */
#include "sim/tools/application_road.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bioapi/bioapi.h"
#include "bioapi/uuid_text.h"
#include "platform/module_loader.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/person_at_sensor.h"
#include "sim/tools/sensor_machine.h"
#include "veinprovider/guide_ui/guide_ids.h"
#include "veinprovider/guide_ui/guide_resources.h"

namespace torven::sim::tools {
namespace {

// WithApplication takes the second UUID for SensorRoad::kWdm and the first for any other road.
constexpr char kX64Provider[] = "{e41a9357-67df-44d5-80e3-64935d21b642}";
constexpr char kX86Provider[] = "{85b448bf-36a6-4843-b34b-bcdfef45d1d7}";

// Declares a member pointer with the type of the header's declaration and fills it from the loaded
// module: Init becomes a pointer to what Resolve finds for "BioAPI_Init". decltype does not
// evaluate its operand, so the program needs no link to the library.
#define TORVEN_APPLICATION_CALL(name) \
  decltype(&BioAPI_##name) name = reinterpret_cast<decltype(&BioAPI_##name)>(module->Resolve("BioAPI_" #name))

// The framework's calls the road makes, bound by name.
struct Framework {
  explicit Framework(std::unique_ptr<platform::Module> loaded) : module(std::move(loaded)) {}
  // Tests every pointer bound below, so the rest of the code can call them without checking. A
  // call added to the list must be added here too.
  bool complete() const {
    return Init && Terminate && BSPLoad && BSPUnload && BSPAttach && BSPDetach && QueryUnits && ControlUnit && Free &&
           Capture && FreeBIRHandle && Enroll && Verify && Identify && GetBIRFromHandle && SetGUICallbacks;
  }
  // Has to stay the first member: the pointers below are initialised in order of declaration and
  // call Resolve on it. Owning the module also keeps the library loaded for as long as the
  // pointers are in use.
  std::unique_ptr<platform::Module> module;
  TORVEN_APPLICATION_CALL(Init);
  TORVEN_APPLICATION_CALL(Terminate);
  TORVEN_APPLICATION_CALL(BSPLoad);
  TORVEN_APPLICATION_CALL(BSPUnload);
  TORVEN_APPLICATION_CALL(BSPAttach);
  TORVEN_APPLICATION_CALL(BSPDetach);
  TORVEN_APPLICATION_CALL(QueryUnits);
  TORVEN_APPLICATION_CALL(ControlUnit);
  TORVEN_APPLICATION_CALL(Free);
  TORVEN_APPLICATION_CALL(Capture);
  TORVEN_APPLICATION_CALL(FreeBIRHandle);
  TORVEN_APPLICATION_CALL(Enroll);
  TORVEN_APPLICATION_CALL(Verify);
  TORVEN_APPLICATION_CALL(Identify);
  TORVEN_APPLICATION_CALL(GetBIRFromHandle);
  TORVEN_APPLICATION_CALL(SetGUICallbacks);
};
#undef TORVEN_APPLICATION_CALL

const char* EventName(BioAPI_EVENT event) {
  switch (event) {
    case BioAPI_NOTIFY_INSERT:
      return "insert";
    case BioAPI_NOTIFY_REMOVE:
      return "remove";
    case BioAPI_NOTIFY_FAULT:
      return "fault";
    default:
      return "other";
  }
}

// The stream for PrintEvent, which is registered with a null context and so has no other way to
// find it. OpenSession sets it.
std::ostream* event_out = nullptr;

BioAPI_RETURN PrintEvent(const BioAPI_UUID*, BioAPI_UNIT_ID unit_id, void*, const BioAPI_UNIT_SCHEMA* schema,
                         BioAPI_EVENT event) {
  char line[96];
  // A fault of unit 0x2a with no schema prints as "  event: fault of unit 0000002a".
  std::snprintf(line, sizeof line, "  event: %s of unit %08x%s\n", EventName(event), unit_id,
                schema != nullptr ? " (with its unit schema)" : "");
  *event_out << line;
  return BioAPI_OK;
}

// Prints a step and its code; true when it is 0.
bool Step(std::ostream& out, const char* step, BioAPI_RETURN result) {
  char line[96];
  // The name is padded to 40 columns so that the codes line up; a longer one pushes its code to
  // the right. The buffer has room for names of up to 78 characters, beyond which the end of the
  // line is cut off.
  std::snprintf(line, sizeof line, "  %-40s -> 0x%08X\n", step, result);
  out << line;
  return result == BioAPI_OK;
}

constexpr std::uint64_t kDemoFinger = 0x5EED0017;

// The top-level window with `caption`, once it has appeared.
platform::ui::WindowHandle AwaitWindow(std::u16string_view caption) {
  // The wait has no time limit, so it suits a dialog that is sure to open.
  for (;;) {
    if (const auto window = platform::ui::FindWindow(u"", caption); window != 0) return window;
    LookAgain();
  }
}

// A capture through the guide dialog: the dialog comes up while the sensor
// is empty (its picture is taken then), and the finger laid on the sensor
// ends it with a capture record.
bool CaptureThroughGuide(Framework& framework, BioAPI_HANDLE handle, std::uint32_t sensor,
                         const std::string& snapshots, std::ostream& out) {
  (void)LiftFinger(sensor);
  // Capture holds the calling thread until it has its finger, so a second thread plays the hand.
  // It takes the picture before placing the finger, because the finger ends the dialog.
  std::thread finger([&] {
    const auto dialog = AwaitWindow(kGuideCaption);
    if (!snapshots.empty()) Snapshot(dialog, snapshots, "guide-126.png", out);
    (void)PlaceFinger(sensor, kDemoFinger);
  });
  BioAPI_BIR_HANDLE captured = 0;
  // A timeout of -1 asks for the provider's own default.
  const BioAPI_RETURN result = framework.Capture(handle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr);
  // Joined before the result is looked at, since the early return below would otherwise destroy a
  // running thread and end the program.
  finger.join();
  if (!Step(out, "BioAPI_Capture (guide dialog 126, simulated finger)", result)) return false;
  out << "  capture record handle " << captured << '\n';
  (void)framework.FreeBIRHandle(handle, captured);
  return true;
}

// Enrolment prompt 123 as the provider shows it, pictured and closed.
void SnapshotEnrollPrompt(const std::string& snapshots, std::ostream& out) {
  // DialogBoxParam is modal and blocks this thread, so the picture and the closing come from
  // another one. The dialog is opened directly from the provider's resources, without a BioAPI
  // call.
  std::thread taker([&] {
    const auto prompt = AwaitWindow(kPromptCaption);
    Snapshot(prompt, snapshots, "prompt-123.png", out);
    (void)platform::ui::EndDialog(prompt, platform::ui::kIdOk);
  });
  (void)platform::ui::DialogBoxParam(veinprovider::guide_ui::GuideResources(),
                                     veinprovider::guide_ui::kPromptFirstPlacement, 0, {}, 0);
  taker.join();
}

// Init, load and attach, each step told on `out`; false at the first failure.
bool OpenSession(Framework& framework, const BioAPI_UUID& uuid, std::ostream& out, BioAPI_HANDLE& handle) {
  // Set before BSPLoad registers PrintEvent, because an event may arrive as soon as the handler is
  // known.
  event_out = &out;
  return Step(out, "BioAPI_Init (2.0)", framework.Init(BioAPI_VERSION_2_0)) &&
         Step(out, "BioAPI_BSPLoad", framework.BSPLoad(&uuid, PrintEvent, nullptr)) &&
         Step(out, "BioAPI_BSPAttach (any sensor)", framework.BSPAttach(&uuid, BioAPI_VERSION_2_0, nullptr, 0, &handle));
}

// Detach, unload and terminate: 0 when all worked, else 1.
int CloseSession(Framework& framework, const BioAPI_UUID& uuid, BioAPI_HANDLE handle, std::ostream& out) {
  const bool closed = Step(out, "BioAPI_BSPDetach", framework.BSPDetach(handle)) &&
                      Step(out, "BioAPI_BSPUnload", framework.BSPUnload(&uuid, PrintEvent, nullptr)) &&
                      Step(out, "BioAPI_Terminate", framework.Terminate());
  return closed ? 0 : 1;
}

int PlayApplication(Framework& framework, const BioAPI_UUID& uuid, std::uint32_t sensor, const std::string& snapshots,
                    std::ostream& out) {
  BioAPI_HANDLE handle = 0;
  if (!OpenSession(framework, uuid, out, handle)) return 1;
  // QueryUnits allocates the array, and it goes back through the framework's Free once the units
  // are printed.
  BioAPI_UNIT_SCHEMA* units = nullptr;
  std::uint32_t count = 0;
  if (!Step(out, "BioAPI_QueryUnits", framework.QueryUnits(&uuid, &units, &count))) return 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    char unit[16];
    std::snprintf(unit, sizeof unit, "%08x", units[i].UnitId);
    out << "  unit " << unit << ": category " << units[i].UnitCategory << ", vendor \"" << units[i].VendorInformation
        << "\", software " << units[i].SoftwareVersion << '\n';
  }
  (void)framework.Free(units);

  std::uint8_t evaluation_on[2] = {1, 3};
  // Points at the local array without copying it, so the array has to live as long as the calls
  // that use it. Both ControlUnit calls take this same input.
  const BioAPI_DATA switch_on{sizeof evaluation_on, evaluation_on};
  if (!Step(out, "BioAPI_ControlUnit 0x201 (evaluation on)",
            framework.ControlUnit(handle, sensor, 0x201, &switch_on, nullptr))) {
    return 1;
  }
  // Filled by the call with memory from the framework, which is freed after its bytes have been
  // printed.
  BioAPI_DATA classes{};
  if (!Step(out, "BioAPI_ControlUnit 0x202 (classes)", framework.ControlUnit(handle, sensor, 0x202, &switch_on, &classes))) {
    return 1;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(classes.Data);
  char line[96];
  std::snprintf(line, sizeof line, "  classes: %02x %02x %02x %02x (nothing evaluated yet)\n", bytes[0], bytes[1],
                bytes[2], bytes[3]);
  out << line;
  (void)framework.Free(classes.Data);

  if (!CaptureThroughGuide(framework, handle, sensor, snapshots, out)) return 1;
  // Without a snapshot directory the prompt is not opened at all, as its picture is its sole
  // purpose.
  if (!snapshots.empty()) SnapshotEnrollPrompt(snapshots, out);
  return CloseSession(framework, uuid, handle, out);
}

// BioAPI expresses a false match rate as a fraction of 2^31-1, so 2119 is about one in a million.
// A smaller value is stricter. Verify and Identify both pass it as the highest rate they accept.
constexpr BioAPI_FMR kDefaultLevel = 2119;  // the threshold of security level 3

void PrintDecision(std::ostream& out, BioAPI_BOOL result, BioAPI_FMR fmr) {
  char line[96];
  // The verdict is the provider's own; the rate and the threshold are printed beside it and not
  // compared here.
  std::snprintf(line, sizeof line, "  %s, FMR achieved %d (threshold %d)\n", result == BioAPI_TRUE ? "match" : "no match",
                fmr, kDefaultLevel);
  out << line;
}

// Enrols `finger`; its encrypted template is appended to `records`, whose
// data the caller frees.
bool Enrol(Framework& framework, BioAPI_HANDLE handle, Person& person, std::uint64_t finger,
           std::vector<BioAPI_BIR>& records, std::ostream& out) {
  // The person must know the finger before Enroll starts, because that call does not return until
  // the enrolment is over.
  person.Offer(finger, "enrol-guide-124.png");
  BioAPI_BIR_HANDLE made = 0;
  const std::string step = "BioAPI_Enroll (finger " + std::to_string(finger) + ")";
  if (!Step(out, step.c_str(),
            framework.Enroll(handle, BioAPI_PURPOSE_ENROLL, 0, nullptr, nullptr, &made, nullptr, -1, nullptr, nullptr))) {
    return false;
  }
  BioAPI_BIR record{};
  // Turns the handle into a full record in memory the application owns. The call also releases the
  // handle, so unlike in CaptureThroughGuide no FreeBIRHandle follows.
  if (!Step(out, "BioAPI_GetBIRFromHandle (encrypted template)", framework.GetBIRFromHandle(handle, made, &record))) {
    return false;
  }
  out << "  " << record.BiometricData.Length << " bytes of template data, "
      << ((record.Header.Type & BioAPI_BIR_DATA_TYPE_ENCRYPTED) != 0 ? "encrypted" : "in the clear") << '\n';
  // Copies the structure but not the data it points to. From here `records` holds the pointers
  // that WithSession frees, so a record must not be freed or added twice.
  records.push_back(record);
  return true;
}

// Returns whether the call worked, not whether the finger matched: a stranger who is refused still
// gives true, and the decision is just printed.
bool Verify(Framework& framework, BioAPI_HANDLE handle, Person& person, std::uint64_t finger,
            const BioAPI_BIR& reference, std::ostream& out) {
  person.Offer(finger, "verify-guide-126.png");
  // The form tag and the union member must agree, here a full record passed by pointer. The cast
  // is needed because the C structure has no const pointer, though the record serves as input.
  const BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {.BIR = const_cast<BioAPI_BIR*>(&reference)}};
  BioAPI_BOOL result = BioAPI_FALSE;
  BioAPI_FMR fmr = 0;
  const std::string step = "BioAPI_Verify (finger " + std::to_string(finger) + ")";
  if (!Step(out, step.c_str(),
            framework.Verify(handle, kDefaultLevel, &input, 0, nullptr, &result, &fmr, nullptr, -1, nullptr))) {
    return false;
  }
  PrintDecision(out, result, fmr);
  return true;
}

bool Identify(Framework& framework, BioAPI_HANDLE handle, Person& person, std::uint64_t finger,
              std::vector<BioAPI_BIR>& members, std::ostream& out) {
  person.Offer(finger, "identify-guide-126.png");
  // Refers to the vector's storage, so `members` must not grow or shrink during the call.
  BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(members.size()), members.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  const std::string step = "BioAPI_Identify (finger " + std::to_string(finger) + ")";
  if (!Step(out, step.c_str(),
            framework.Identify(handle, kDefaultLevel, 0, &population, array.NumberOfMembers, BioAPI_FALSE, 0, &count,
                               &candidates, -1, nullptr))) {
    return false;
  }
  out << "  " << count << " candidate(s) among " << members.size() << " enrolled fingers\n";
  // In an array population a candidate names its match by a pointer to an index into `members`,
  // counted from 0. That index is its own allocation, so it is printed and freed here, before the
  // candidate array that holds the pointer. Finding no candidate still counts as success.
  for (std::uint32_t i = 0; i < count; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "  candidate %u: member %u, FMR achieved %d\n", i, *candidates[i].BIR.BIRInArray,
                  candidates[i].FMRAchieved);
    out << line;
    (void)framework.Free(candidates[i].BIR.BIRInArray);
  }
  (void)framework.Free(candidates);
  return true;
}

// Numbers that tell the simulated fingers apart; they need only differ from one another and from
// those in PlayPeople.
constexpr std::uint64_t kPerson = 1001;
constexpr std::uint64_t kStranger = 2002;

// A person's finger enrolled, verified, another finger refused, then the
// person found among several enrolled people, standing as member 2 of
// `records` (whose data the caller frees).
bool PlayPeople(Framework& framework, BioAPI_HANDLE handle, Person& person, std::vector<BioAPI_BIR>& records,
                std::ostream& out) {
  constexpr std::uint64_t kOthers[] = {kStranger, 3003, 4004};
  // The order matters: records[0] exists only once the first Enrol has succeeded, and && keeps the
  // later steps from reading it otherwise. The stranger is tried against the person's template
  // first and enrolled afterwards.
  const bool played = Enrol(framework, handle, person, kPerson, records, out) &&
                      Verify(framework, handle, person, kPerson, records[0], out) &&
                      Verify(framework, handle, person, kOthers[0], records[0], out) &&
                      std::all_of(std::begin(kOthers), std::end(kOthers), [&](std::uint64_t other) {
                        return Enrol(framework, handle, person, other, records, out);
                      });
  if (!played) return false;
  // Enrolment leaves the fingers as 1001, 2002, 3003, 4004; the swap makes that 3003, 2002, 1001,
  // 4004. A match for 1001 should therefore report member 2, which shows that the index is really
  // looked up and is not simply the first.
  std::swap(records[0], records[2]);
  return Identify(framework, handle, person, kPerson, records, out);
}

// A session of the application around `play` (which may attach afresh),
// whose held records are freed before it closes.
int WithSession(Framework& framework, const BioAPI_UUID& uuid, std::ostream& out,
                const std::function<bool(BioAPI_HANDLE&, std::vector<BioAPI_BIR>&)>& play) {
  // Handed to `play` by reference, so that if it detaches and attaches again, CloseSession
  // detaches the handle in force at the end.
  BioAPI_HANDLE handle = 0;
  if (!OpenSession(framework, uuid, out, handle)) return 1;
  std::vector<BioAPI_BIR> records;
  const bool played = play(handle, records);
  // Runs whether or not `play` succeeded, and before CloseSession, because the records' memory
  // belongs to the framework that Terminate shuts down. The security block may be absent, hence
  // the test for null.
  for (BioAPI_BIR& record : records) {
    (void)framework.Free(record.BiometricData.Data);
    if (record.SecurityBlock.Data != nullptr) (void)framework.Free(record.SecurityBlock.Data);
  }
  const int closed = CloseSession(framework, uuid, handle, out);
  // The session is closed even after a failed play, but its exit code counts only if the play
  // worked; a failure gives 1.
  return played ? closed : 1;
}

// A person in a remote session: the guide states reach the application's
// state callback, which the person watches while laying fingers on the
// client PC's sensor: a finger enrolled, verified, another refused. Then
// one verification in an attachment without the callback (a relayed one
// cannot be taken away), whose guide dialog shows on the client PC, where
// its person lays the finger.
bool PlayRemotePeople(Framework& framework, const BioAPI_UUID& uuid, BioAPI_HANDLE& handle, ClientPcHand& hand,
                      std::vector<BioAPI_BIR>& records, std::ostream& out) {
  PersonAtRemoteScreen person(hand, out);
  const bool played =
      Step(out, "BioAPI_SetGUICallbacks (state callback)",
           framework.SetGUICallbacks(handle, &PersonAtRemoteScreen::Stream, nullptr, &PersonAtRemoteScreen::State,
                                     &person)) &&
      Enrol(framework, handle, person, kPerson, records, out) &&
      Verify(framework, handle, person, kPerson, records[0], out) &&
      Verify(framework, handle, person, kStranger, records[0], out) &&
      Step(out, "BioAPI_BSPDetach", framework.BSPDetach(handle)) &&
      Step(out, "BioAPI_BSPAttach (no callbacks)",
           framework.BSPAttach(&uuid, BioAPI_VERSION_2_0, nullptr, 0, &handle));
  if (!played) return false;
  out << "  [no state callback now: the guide dialog shows on the client PC, whose person lays finger " << kPerson
      << "]\n";
  // The template from the first attachment still serves here, because it is a complete record and
  // not a handle tied to that attachment.
  return Verify(framework, handle, person, kPerson, records[0], out);
}

using PlayFunction = std::function<int(Framework&, const BioAPI_UUID&, std::uint32_t)>;

// NvBioAPI.dll loaded (and, unless the sensor is another machine's, the
// sensor plugged): `play` acts as the application with the provider of the
// options' road.
int WithApplication(const SessionOptions& options, std::ostream& out, std::ostream& err, const PlayFunction& play,
                    bool plug_sensor = true) {
  const DriverModel model = options.road == SensorRoad::kWdm ? DriverModel::kWdm : DriverModel::kFramework;
  // Declared ahead of the library and the framework, so it is destroyed after them and the sensor
  // stays present until the library has been let go. With `plug_sensor` false it stays empty,
  // which is not an error.
  auto machine = plug_sensor ? SensorMachine::Start(options.sensor, options.driver, out, err, model)
                            : std::optional<SensorMachine>();
  if (plug_sensor && !machine) return 1;
  auto loaded = platform::Module::Load("NvBioAPI.dll");
  if (!loaded) {
    err << "trvsim: cannot load NvBioAPI.dll (error " << loaded.error() << ") " << platform::Module::LastLoadError()
        << '\n';
    return 1;
  }
  Framework framework(std::move(*loaded));
  if (!framework.complete()) {
    err << "trvsim: NvBioAPI.dll lacks a BioAPI call\n";
    return 1;
  }
  const char* provider = options.road == SensorRoad::kWdm ? kX86Provider : kX64Provider;
  const auto bytes = bioapi::UuidFromText(provider);
  BioAPI_UUID uuid{};
  // BioAPI_UUID is a plain C array and cannot be assigned, so the parsed bytes are copied in.
  std::copy(bytes->begin(), bytes->end(), uuid);
  out << "The application uses provider " << provider << " through NvBioAPI.dll\n";
  // The unit is named by the started machine's instance id, or by the serial number in the options
  // when the sensor belongs to another machine.
  const int result = play(framework, uuid, machine ? machine->InstanceId() : options.sensor.serial_number);
  if (result != 0) err << "trvsim: the application's road failed\n";
  return result;
}

}  // namespace

int RunApplicationRoad(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  // PlayApplication opens and closes its own session, so WithSession is not used here; wrapping it
  // would initialise the framework twice.
  return WithApplication(options, out, err, [&](Framework& framework, const BioAPI_UUID& uuid, std::uint32_t sensor) {
    return PlayApplication(framework, uuid, sensor, options.snapshots, out);
  });
}

int RunPersonRoad(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  return WithApplication(options, out, err, [&](Framework& framework, const BioAPI_UUID& uuid, std::uint32_t sensor) {
    return WithSession(framework, uuid, out, [&](BioAPI_HANDLE& handle, std::vector<BioAPI_BIR>& records) {
      // Created once the session is open and gone before the records are freed and the session
      // closes.
      PersonAtSensor person(sensor, options.snapshots, out);
      return PlayPeople(framework, handle, person, records, out);
    });
  });
}

int RunRemotePersonRoad(const SessionOptions& options, const std::filesystem::path& client_root, std::ostream& out,
                        std::ostream& err) {
  std::error_code error;
  // On Linux this link leads to the running executable, whose path ClientPcHand needs. It is read
  // first, so a failure ends the run before the library is loaded.
  const auto trvsim = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    err << "trvsim: cannot find its own program\n";
    return 1;
  }
  return WithApplication(
      options, out, err,
      [&](Framework& framework, const BioAPI_UUID& uuid, std::uint32_t sensor) {
        // Made outside WithSession so that the client PC's side lasts through the closing of the
        // session. As no sensor is plugged in here, `sensor` is the serial number from the
        // options.
        ClientPcHand hand(trvsim, client_root, sensor);
        return WithSession(framework, uuid, out, [&](BioAPI_HANDLE& handle, std::vector<BioAPI_BIR>& records) {
          return PlayRemotePeople(framework, uuid, handle, hand, records, out);
        });
      },
      false);
}

}  // namespace torven::sim::tools
