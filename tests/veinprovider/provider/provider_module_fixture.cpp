/*
 * Stands up the machine a provider module test runs on and drives the module through its exported
 * entry points. The constructor orders the steps: device manager, provisioning, host program, then
 * the module load, since what is loaded reads the host's settings. Events from the provider land
 * in one process-wide list guarded by a mutex, which the constructor empties so that a test starts
 * with none. Load and Attach go through the bound entries and so need a loaded module.
 */
#include "tests/veinprovider/provider/provider_module_fixture.h"

#include <stdexcept>

#include "platform/device_manager.h"
#include "setup/trvinstall/host_provisioning.h"
#include "sim/finger/finger_placement.h"

namespace torven::testing {
namespace {

std::mutex heard_mutex;
std::vector<HeardEvent> heard;

}  // namespace

BioAPI_RETURN EventRecorder::Handler(const BioAPI_UUID*, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema,
                                     BioAPI_EVENT event) {
  const std::lock_guard lock(heard_mutex);
  // with_schema is true only if a schema came along and names the same unit as the event; a schema
  // of another unit counts as none.
  heard.push_back({unit_id, event, schema != nullptr && schema->UnitId == unit_id});
  return BioAPI_OK;
}

std::vector<HeardEvent> EventRecorder::Take() {
  const std::lock_guard lock(heard_mutex);
  // Hands out the events and empties the list in one step under the lock, so an event is returned
  // by one Take only.
  return std::exchange(heard, {});
}

BioAPI_RETURN PersonAtSensor::State(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                                    BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  auto& self = *static_cast<PersonAtSensor*>(context);
  if (message == 0) {  // waiting for a finger
    *response = 0;
    // lifted is cleared only once the placement succeeded, so a failed one is tried again at the
    // next waiting message.
    if (self.lifted && sim::PlaceFinger(self.sensor, self.finger).ok()) self.lifted = false;
  }
  if (message == 1) {  // captured
    ++self.captures;
    // Marks the finger as lifted, which makes the next waiting message place it anew.
    self.lifted = true;
  }
  return BioAPI_OK;
}

BioAPI_RETURN AcceptBfps(BioAPI_BFP_SCHEMA**, uint32_t*) { return BioAPI_OK; }
BioAPI_RETURN AcceptFree(void*) { return BioAPI_OK; }

void ProvisionHost(const std::string& host, std::uint32_t cipher, const std::string& secret_key) {
  platform::tools::HostProvisioning request;
  request.host = host;
  request.administrator_text = "The administrator's text 1";
  request.secret_key.assign(secret_key.begin(), secret_key.end());
  request.cipher = cipher;
  request.wrapper = NV_CRYPTO_BRIDGE_MODULE;
  std::vector<platform::tools::ProvisioningStep> steps;
  // A fatal assertion leaves only this function, so a caller goes on after a failure. The last
  // step is read only when provisioning failed.
  ASSERT_TRUE(platform::tools::ProvisionHostProgram(request, steps)) << steps.back().call;
}

ProviderModuleTest::ProviderModuleTest(const ProviderModuleOptions& options)
    : SensorMachineTest(options.driver), options_(options) {
  platform::devices::SetSystemDeviceManager(manager_);
  if (options_.provisioned) ProvisionHost(kHost, options_.cipher, "Vein5Secret");
  host_ = std::make_unique<platform::ScopedHostProgram>(std::string("/opt/torven/bin/") + kHost);
  (void)EventRecorder::Take();
  LoadModule();
}

ProviderModuleTest::~ProviderModuleTest() {
  // The module goes while the simulated device manager is still set, so its unloading does not run
  // without one.
  UnloadModule();
  platform::devices::SetSystemDeviceManager(nullptr);
}

void ProviderModuleTest::LoadModule() {
  // The old module has to be released first; with it still open, the loader could hand back the
  // same image with its old state.
  UnloadModule();
  auto loaded = platform::Module::Load(options_.module);
  if (!loaded) throw std::runtime_error("cannot load the provider: " + platform::Module::LastLoadError());
  entries_ = std::make_unique<ProviderEntries>(std::move(*loaded));
  BioAPI_BSP_SCHEMA schema{};
  EXPECT_EQ(sp().Util_GetBSPSchema(&schema), BioAPI_OK);
  std::copy(std::begin(schema.BSPUuid), std::end(schema.BSPUuid), std::begin(uuid_));
}

void ProviderModuleTest::UnloadModule() { entries_.reset(); }

BioAPI_RETURN ProviderModuleTest::Load() {
  return sp().BSPLoad(uuid(), EventRecorder::Handler, AcceptBfps, AcceptFree);
}

BioAPI_RETURN ProviderModuleTest::Attach(BioAPI_HANDLE handle, std::vector<BioAPI_UNIT_LIST_ELEMENT> units) {
  // An empty list is passed as a null pointer with count 0.
  return sp().BSPAttach(uuid(), BioAPI_VERSION_2_0, units.empty() ? nullptr : units.data(),
                        static_cast<uint32_t>(units.size()), handle);
}

BioAPI_RETURN ProviderModuleTest::StoreRecord(BioAPI_HANDLE handle, const BioAPI_BIR& bir,
                                              BioAPI_BIR_HANDLE& record) {
  using Store = BioAPI_RETURN (*)(BioAPI_HANDLE, const BioAPI_BIR*, BioAPI_BIR_HANDLE*);
  auto store = reinterpret_cast<Store>(sp().module->Resolve("VeinProbe_StoreRecord"));
  if (store == nullptr) throw std::runtime_error("not the probe module");
  return store(handle, &bir, &record);
}

}  // namespace torven::testing
