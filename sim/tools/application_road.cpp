#include "sim/tools/application_road.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bioapi/bioapi.h"
#include "bioapi/uuid_text.h"
#include "platform/module_loader.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/window.h"
#include "sim/finger/finger_placement.h"
#include "sim/tools/sensor_machine.h"
#include "veinprovider/guide_ui/guide_ids.h"
#include "veinprovider/guide_ui/guide_resources.h"

namespace torven::sim::tools {
namespace {

constexpr char kX64Provider[] = "{e41a9357-67df-44d5-80e3-64935d21b642}";
constexpr char kX86Provider[] = "{85b448bf-36a6-4843-b34b-bcdfef45d1d7}";

#define TORVEN_APPLICATION_CALL(name) \
  decltype(&BioAPI_##name) name = reinterpret_cast<decltype(&BioAPI_##name)>(module->Resolve("BioAPI_" #name))

// The framework's calls the road makes, bound by name.
struct Framework {
  explicit Framework(std::unique_ptr<platform::Module> loaded) : module(std::move(loaded)) {}
  bool complete() const {
    return Init && Terminate && BSPLoad && BSPUnload && BSPAttach && BSPDetach && QueryUnits && ControlUnit && Free &&
           Capture && FreeBIRHandle;
  }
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

std::ostream* event_out = nullptr;

BioAPI_RETURN PrintEvent(const BioAPI_UUID*, BioAPI_UNIT_ID unit_id, void*, const BioAPI_UNIT_SCHEMA* schema,
                         BioAPI_EVENT event) {
  char line[96];
  std::snprintf(line, sizeof line, "  event: %s of unit %08x%s\n", EventName(event), unit_id,
                schema != nullptr ? " (with its unit schema)" : "");
  *event_out << line;
  return BioAPI_OK;
}

// Prints a step and its code; true when it is 0.
bool Step(std::ostream& out, const char* step, BioAPI_RETURN result) {
  char line[96];
  std::snprintf(line, sizeof line, "  %-40s -> 0x%08X\n", step, result);
  out << line;
  return result == BioAPI_OK;
}

constexpr std::uint64_t kDemoFinger = 0x5EED0017;
constexpr char16_t kGuideCaption[] = u"撮影の実行";
constexpr char16_t kPromptCaption[] = u"登録画像の撮影";

// The top-level window with `caption`, once it has appeared.
platform::ui::WindowHandle AwaitWindow(std::u16string_view caption) {
  for (;;) {
    if (const auto window = platform::ui::FindWindow(u"", caption); window != 0) return window;
    std::this_thread::yield();
  }
}

void Snapshot(platform::ui::WindowHandle window, const std::string& folder, const char* name, std::ostream& out) {
  const auto path = std::filesystem::path(folder) / name;
  const auto saved = platform::ui::SaveWindowPng(window, path);
  out << "  " << (saved.ok() ? "saved " : "could not save ") << path.string() << '\n';
}

// A capture through the guide dialog: the dialog comes up while the sensor
// is empty (its picture is taken then), and the finger laid on the sensor
// ends it with a capture record.
bool CaptureThroughGuide(Framework& framework, BioAPI_HANDLE handle, std::uint32_t sensor,
                         const std::string& snapshots, std::ostream& out) {
  (void)LiftFinger(sensor);
  std::thread finger([&] {
    const auto dialog = AwaitWindow(kGuideCaption);
    if (!snapshots.empty()) Snapshot(dialog, snapshots, "guide-126.png", out);
    (void)PlaceFinger(sensor, kDemoFinger);
  });
  BioAPI_BIR_HANDLE captured = 0;
  const BioAPI_RETURN result = framework.Capture(handle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1, nullptr);
  finger.join();
  if (!Step(out, "BioAPI_Capture (guide dialog 126, simulated finger)", result)) return false;
  out << "  capture record handle " << captured << '\n';
  (void)framework.FreeBIRHandle(handle, captured);
  return true;
}

// Enrolment prompt 123 as the provider shows it, pictured and closed.
void SnapshotEnrollPrompt(const std::string& snapshots, std::ostream& out) {
  std::thread taker([&] {
    const auto prompt = AwaitWindow(kPromptCaption);
    Snapshot(prompt, snapshots, "prompt-123.png", out);
    (void)platform::ui::EndDialog(prompt, platform::ui::kIdOk);
  });
  (void)platform::ui::DialogBoxParam(veinprovider::guide_ui::GuideResources(),
                                     veinprovider::guide_ui::kPromptFirstPlacement, 0, {}, 0);
  taker.join();
}

int PlayApplication(Framework& framework, const BioAPI_UUID& uuid, std::uint32_t sensor, const std::string& snapshots,
                    std::ostream& out) {
  event_out = &out;
  if (!Step(out, "BioAPI_Init (2.0)", framework.Init(BioAPI_VERSION_2_0))) return 1;
  if (!Step(out, "BioAPI_BSPLoad", framework.BSPLoad(&uuid, PrintEvent, nullptr))) return 1;
  BioAPI_HANDLE handle = 0;
  if (!Step(out, "BioAPI_BSPAttach (any sensor)", framework.BSPAttach(&uuid, BioAPI_VERSION_2_0, nullptr, 0, &handle))) {
    return 1;
  }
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
  const BioAPI_DATA switch_on{sizeof evaluation_on, evaluation_on};
  if (!Step(out, "BioAPI_ControlUnit 0x201 (evaluation on)",
            framework.ControlUnit(handle, sensor, 0x201, &switch_on, nullptr))) {
    return 1;
  }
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
  if (!snapshots.empty()) SnapshotEnrollPrompt(snapshots, out);

  if (!Step(out, "BioAPI_BSPDetach", framework.BSPDetach(handle))) return 1;
  if (!Step(out, "BioAPI_BSPUnload", framework.BSPUnload(&uuid, PrintEvent, nullptr))) return 1;
  return Step(out, "BioAPI_Terminate", framework.Terminate()) ? 0 : 1;
}

}  // namespace

int RunApplicationRoad(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  const DriverModel model = options.road == SensorRoad::kWdm ? DriverModel::kWdm : DriverModel::kFramework;
  auto machine = SensorMachine::Start(options.sensor, options.driver, out, err, model);
  if (!machine) return 1;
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
  std::copy(bytes->begin(), bytes->end(), uuid);
  out << "The application uses provider " << provider << " through NvBioAPI.dll\n";
  const int result = PlayApplication(framework, uuid, machine->InstanceId(), options.snapshots, out);
  if (result != 0) err << "trvsim: the application's road failed\n";
  return result;
}

}  // namespace torven::sim::tools
