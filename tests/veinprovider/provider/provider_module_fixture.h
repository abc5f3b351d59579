// Test machine of the provider modules: a fresh machine root with a
// simulated K-7 behind the sensor driver, the host program provisioned for
// the security wrapper, and a provider module (the probe, NvVeinSP64.dll or
// NvVeinSP.dll) loaded by path as the framework loads it, with its entry
// points bound by name. The module, and with it the security wrapper, is
// loaded afresh for each test, so the wrapper reads the test's settings.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bioapi/biospi.h"
#include "platform/host.h"
#include "platform/module_loader.h"
#include "tests/drivers/support/sensor_machine.h"

namespace torven::testing {

// The session handle the framework hands the provider first.
inline constexpr BioAPI_HANDLE kHandle = 0x00800001;
// A second session, the one that works with the plugged sensor.
inline constexpr BioAPI_HANDLE kSensing = 0x00800002;
// The threshold of the default security level.
inline constexpr BioAPI_FMR kLevelThree = 2119;

#define TORVEN_PROVIDER_ENTRY(name) \
  decltype(&BioSPI_##name) name = reinterpret_cast<decltype(&BioSPI_##name)>(module->Resolve("BioSPI_" #name))

struct ProviderEntries {
  explicit ProviderEntries(std::unique_ptr<platform::Module> loaded) : module(std::move(loaded)) {}
  std::unique_ptr<platform::Module> module;
  TORVEN_PROVIDER_ENTRY(BSPLoad);
  TORVEN_PROVIDER_ENTRY(BSPUnload);
  TORVEN_PROVIDER_ENTRY(BSPAttach);
  TORVEN_PROVIDER_ENTRY(BSPDetach);
  TORVEN_PROVIDER_ENTRY(QueryUnits);
  TORVEN_PROVIDER_ENTRY(Free);
  TORVEN_PROVIDER_ENTRY(Util_GetBSPSchema);
  TORVEN_PROVIDER_ENTRY(ControlUnit);
  TORVEN_PROVIDER_ENTRY(FreeBIRHandle);
  TORVEN_PROVIDER_ENTRY(GetBIRFromHandle);
  TORVEN_PROVIDER_ENTRY(GetHeaderFromHandle);
  TORVEN_PROVIDER_ENTRY(EnableEvents);
  TORVEN_PROVIDER_ENTRY(SetGUICallbacks);
  TORVEN_PROVIDER_ENTRY(Capture);
  TORVEN_PROVIDER_ENTRY(CreateTemplate);
  TORVEN_PROVIDER_ENTRY(Process);
  TORVEN_PROVIDER_ENTRY(VerifyMatch);
  TORVEN_PROVIDER_ENTRY(IdentifyMatch);
  TORVEN_PROVIDER_ENTRY(Enroll);
  TORVEN_PROVIDER_ENTRY(Verify);
  TORVEN_PROVIDER_ENTRY(Identify);
  TORVEN_PROVIDER_ENTRY(Import);
  TORVEN_PROVIDER_ENTRY(PresetIdentifyPopulation);
  TORVEN_PROVIDER_ENTRY(DbOpen);
  TORVEN_PROVIDER_ENTRY(DbFreeMarker);
  TORVEN_PROVIDER_ENTRY(SetIndicatorStatus);
  TORVEN_PROVIDER_ENTRY(CalibrateSensor);
  TORVEN_PROVIDER_ENTRY(Cancel);
};
#undef TORVEN_PROVIDER_ENTRY

struct HeardEvent {
  BioAPI_UNIT_ID unit_id;
  BioAPI_EVENT event;
  bool with_schema;
};

// The unit events a provider raised, through a handler it is given.
class EventRecorder {
 public:
  static BioAPI_RETURN Handler(const BioAPI_UUID*, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema,
                               BioAPI_EVENT event);
  static std::vector<HeardEvent> Take();
};

// The person at the sensor, heard through the application's state
// callback: lays the named finger afresh before each capture, as a person
// lifts the finger and lays it again.
struct PersonAtSensor {
  std::uint32_t sensor = 0;
  std::uint64_t finger = 0;
  bool lifted = true;
  int captures = 0;

  void Offer(std::uint64_t next) {
    finger = next;
    lifted = true;
  }
  static BioAPI_RETURN State(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                             BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*);
  static BioAPI_RETURN Stream(void*, const BioAPI_GUI_BITMAP*) { return BioAPI_OK; }
};

BioAPI_RETURN AcceptBfps(BioAPI_BFP_SCHEMA**, uint32_t*);
BioAPI_RETURN AcceptFree(void*);

struct ProviderModuleOptions {
  SensorDriver driver = SensorDriver::kNtvCap64;
  std::string module = VEIN_PROVIDER_PROBE;
  bool provisioned = true;             // the host program may use the wrapper
  std::uint32_t cipher = 0x6610;       // its record cipher
};

class ProviderModuleTest : public SensorMachineTest {
 protected:
  explicit ProviderModuleTest(const ProviderModuleOptions& options = {});
  ~ProviderModuleTest() override;

  // Loads the module afresh (the wrapper reads the host's settings again).
  void LoadModule();
  void UnloadModule();
  ProviderEntries& sp() { return *entries_; }
  const BioAPI_UUID* uuid() const { return &uuid_; }

  BioAPI_RETURN Load();
  BioAPI_RETURN Unload() { return sp().BSPUnload(uuid()); }
  // Attaches `handle` with the unit list (none: an empty list).
  BioAPI_RETURN Attach(BioAPI_HANDLE handle, std::vector<BioAPI_UNIT_LIST_ELEMENT> units = {});

  // The probe's record store.
  BioAPI_RETURN StoreRecord(BioAPI_HANDLE handle, const BioAPI_BIR& bir, BioAPI_BIR_HANDLE& record);

  static constexpr char kHost[] = "vein_provider_tests";

 private:
  ProviderModuleOptions options_;
  BioAPI_UUID uuid_{};
  std::unique_ptr<platform::ScopedHostProgram> host_;
  std::unique_ptr<ProviderEntries> entries_;
};

// Provisions `host` for the security wrapper through the installer.
void ProvisionHost(const std::string& host, std::uint32_t cipher, const std::string& secret_key);

}  // namespace torven::testing
