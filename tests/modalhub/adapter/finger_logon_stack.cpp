/*
 * Sets up a machine with the finger-vein provider, its COM servers and a simulated sensor, then
 * plays people on it. The constructor installs and registers everything, so a test body can create
 * the objects by ProgId at once. Enrol takes a finger from the device adapter through a template
 * file into the user database, and WithPerson lays a finger while the caller's own call waits on
 * its dialogs. Both use the one sensor, so they must run one after the other.
 */
#include "tests/modalhub/adapter/finger_logon_stack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sstream>

#include "common/userdb/trvdb/trvdb_cli.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/finger/finger_placement.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/guide_dialog_person.h"
#include "tests/modalhub/adapter/stored_template_file.h"

namespace torven::vein::testing {

using com::ComPtr;
using com::S_OK;
using platform::registry::Access;
using platform::registry::Hive;
using platform::registry::Key;

std::vector<std::unique_ptr<platform::Module>> InstallFingerVeinStack(std::initializer_list<const char*> servers) {
  const auto registered = platform::tools::RegisterProvider({NV_VEIN_SP64_MODULE, NV_BIOAPI_MODULE});
  EXPECT_TRUE(registered.ok) << registered.failed_step;
  // copy_file fails when the target exists, so this needs a machine root where the stack is not
  // yet installed.
  std::filesystem::copy_file(NV_BIOAPI_MODULE, platform::ModulesFolder() / "NvBioAPI.dll");
  std::vector<std::unique_ptr<platform::Module>> loaded;
  for (const char* server : servers) {
    auto module = platform::Module::Load(std::string(TORVEN_MODULE_DIR) + "/" + server);
    EXPECT_TRUE(module.ok()) << server;
    // A server that does not load fails the test but is passed over, so the list returned can be
    // shorter than the one asked for.
    if (!module.ok()) continue;
    auto entry = reinterpret_cast<com::DllRegisterServerFunction>((*module)->Resolve("DllRegisterServer"));
    EXPECT_EQ(entry(), S_OK) << server;
    loaded.push_back(std::move(*module));
  }
  return loaded;
}

// The base class is built before the members, so root() can already be given to the database.
FingerLogonStackTest::FingerLogonStackTest()
    : ProviderModuleTest({.module = NV_VEIN_SP64_MODULE}),
      database_(root()),
      sensor_(Plug()),
      servers_(InstallFingerVeinStack({"ModalHub.dll", "VeinModality.dll", "LocalAuthStore.dll"})) {
  StoreValue(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", u"Workstation7");
  // Chooses the authentication provider under the modality provider's own key; stored here so that
  // it stands before a test makes that provider.
  StoreValue(u"SOFTWARE\\NORTAVI SOFT\\TORVEN\\Provider\\ModalHub.TorvenModalityProvider", u"AUTH_PROV",
             u"ModalHub.FileAuthenticationProvider");
}

// The ASSERTs leave only this method, so after a failure the constructor carries on with the value
// missing and the failure recorded.
void FingerLogonStackTest::StoreValue(std::u16string_view path, std::u16string_view name, std::u16string_view value) {
  auto key = Key::Create(Hive::kLocalMachine, path, Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetString(name, value).ok());
}

void FingerLogonStackTest::Enrol(const std::string& account, const std::string& password, std::uint64_t finger,
                                 com::LONG position) {
  // The interface asked for is used in two ways: to open and close the device here, and as the
  // general adapter that EnrolUnderDialog takes.
  ComPtr<modalhub::IQ410DeviceAdapter> adapter;
  ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.Q410DeviceAdapter", com::CLSCTX_ALL,
                                        modalhub::IQ410DeviceAdapter::kIid, adapter.ReceiveVoid()),
            S_OK);
  ASSERT_EQ(adapter->Open(), S_OK);
  EnrolmentPerson person;
  person.sensor = sensor_.instance_id;
  person.finger = finger;
  const auto enrolled = EnrolUnderDialog(*adapter.get(), person);
  ASSERT_NE(enrolled.get(), nullptr);
  // Closed before the template is stored, so the sensor is free again for the next enrolment or
  // for the provider's own adapter.
  ASSERT_EQ(adapter->Close(), S_OK);

  // Each enrolment uses the same file name, which works because RunTrvdb has returned before the
  // next one begins.
  const auto file = root() / "template.bin";
  ASSERT_TRUE(WriteStoredTemplate(*enrolled.get(), position, file));
  const std::vector<std::string> add{"add", "--account", account, "--person", account, "--finger",
                                     std::to_string(position), "--template", file.string()};
  // The password goes in as a line of input, not as an argument; the newline ends it.
  std::istringstream in(password + "\n");
  std::ostringstream out, err;
  ASSERT_EQ(userdb::RunTrvdb(add, in, out, err), 0) << err.str();
}

// The finger is lifted first so that one left from an earlier call cannot answer this one. The
// person must be waiting before `call` runs, because `call` blocks this thread while its dialogs
// are up. `person` is held by reference and stays alive until get returns.
int FingerLogonStackTest::WithPerson(std::uint64_t finger, int dialogs, const std::function<void()>& call) {
  EXPECT_TRUE(sim::LiftFinger(sensor_.instance_id).ok());
  GuideDialogPerson person;
  person.sensor = sensor_.instance_id;
  person.finger = finger;
  person.dialogs = dialogs;
  auto answered = std::async(std::launch::async, [&person] { return AnswerGuideDialogs(person); });
  call();
  return answered.get();
}

}  // namespace torven::vein::testing
