// A whole identification with the real matcher: the file authentication
// provider reads and decrypts the user database and hands every stored
// finger to the finger-vein device adapter, which matches them through
// NvBioAPI.dll and NvVeinSP64.dll; the probe is a capture at the simulated
// K-7. The stored templates are enrolled through the adapter's capture
// dialog (a few distinct fingers, each stored many times), at 100, 1,000
// and 10,000 stored fingers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/machine_root.h"
#include "platform/module_loader.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/finger/finger_placement.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/stored_template_file.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven {
namespace {

using com::ComPtr;
using modalhub::IMHubCredential;

constexpr std::uint64_t kDistinctFingers = 5;
constexpr std::uint64_t kFirstFinger = 0xF1000;

[[noreturn]] void Fail(const char* step) {
  std::fprintf(stderr, "setting up the machine failed: %s\n", step);
  std::abort();
}

std::u16string Number(std::size_t i) {
  const std::string digits = std::to_string(i);
  return {digits.begin(), digits.end()};
}

// A fresh machine with the stack installed, `count` stored fingers and a
// probe captured of one of them.
class IdentificationMachine : public testing::ProviderModuleTest {
 public:
  explicit IdentificationMachine(std::size_t count)
      : ProviderModuleTest({.module = NV_VEIN_SP64_MODULE}), database_(root()), sensor_(Plug()) {
    if (!platform::tools::RegisterProvider({NV_VEIN_SP64_MODULE, NV_BIOAPI_MODULE}).ok) Fail("provider");
    std::filesystem::copy_file(NV_BIOAPI_MODULE, platform::ModulesFolder() / "NvBioAPI.dll");
    for (const char* server : {"ModalHub.dll", "VeinModality.dll", "LocalAuthStore.dll"}) Register(server);
    if (com::FAILED(com::CreateInstanceByProgId(u"ModalHub.Q410DeviceAdapter", com::CLSCTX_ALL,
                                                modalhub::IMHubDeviceAdapter::kIid, adapter.ReceiveVoid())) ||
        com::FAILED(adapter->Open())) {
      Fail("adapter");
    }
    Store(count);
    if (com::FAILED(com::CreateInstanceByProgId(u"ModalHub.FileAuthenticationProvider", com::CLSCTX_ALL,
                                                modalhub::IMHubAuthenticationProvider::kIid,
                                                provider.ReceiveVoid()))) {
      Fail("file provider");
    }
    // The enrolments left neutral callbacks: the capture takes the finger on the sensor.
    (void)sim::LiftFinger(sensor_.instance_id);
    (void)sim::PlaceFinger(sensor_.instance_id, kFirstFinger + 2);
    if (adapter->GetCredential(2, probe.Receive()) != com::S_OK) Fail("probe");
  }
  ~IdentificationMachine() override {
    if (adapter) adapter->Close();
  }
  void TestBody() override {}

  ComPtr<modalhub::IMHubDeviceAdapter> adapter;
  ComPtr<modalhub::IMHubAuthenticationProvider> provider;
  ComPtr<IMHubCredential> probe;

 private:
  void Register(const char* server) {
    auto module = platform::Module::Load(std::string(TORVEN_MODULE_DIR) + "/" + server);
    if (!module.ok()) Fail(server);
    auto entry = reinterpret_cast<com::DllRegisterServerFunction>((*module)->Resolve("DllRegisterServer"));
    if (entry == nullptr || entry() != com::S_OK) Fail(server);
    servers_.push_back(std::move(*module));
  }

  // The stored form of one enrolled finger.
  std::vector<std::uint8_t> EnrolledTemplate(std::uint64_t finger) {
    vein::testing::EnrolmentPerson person;
    person.sensor = sensor_.instance_id;
    person.finger = finger;
    const auto enrolled = vein::testing::EnrolUnderDialog(*adapter.get(), person);
    const auto file = root() / "template.bin";
    if (enrolled.get() == nullptr || !vein::testing::WriteStoredTemplate(*enrolled.get(), 1, file)) Fail("enrolment");
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // `count` records of the accounts "user0", ...; record i holds finger
  // i % kDistinctFingers, its template carrying the record's number.
  void Store(std::size_t count) {
    std::vector<std::vector<std::uint8_t>> distinct;
    for (std::uint64_t i = 0; i < kDistinctFingers; ++i) distinct.push_back(EnrolledTemplate(kFirstFinger + i));
    std::vector<std::vector<std::uint8_t>> items;
    for (std::size_t i = 0; i < count; ++i) {
      TrvDbRecord record = testing::MakeRecord(u"user" + Number(i));
      record.recordId = static_cast<std::uint16_t>(i);
      std::vector<std::uint8_t> blob = distinct[i % kDistinctFingers];
      const std::uint64_t id = i;
      std::memcpy(blob.data(), &id, sizeof id);  // the credential ID leads the stored template
      record.templateBlob.assign(blob.begin(), blob.end());
      items.push_back(testing::ItemBytes(record));
    }
    if (TrvDbFile().WriteBuffer(testing::PlainContent(items)) != 0) Fail("database");
  }

  testing::UserDatabaseSetup database_;
  const testing::PluggedSensor sensor_;
  std::vector<std::unique_ptr<platform::Module>> servers_;
};

// The adapter names the best of the stored fingers that match the probe.
void BM_IdentifyAccountRealMatcher(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  IdentificationMachine machine(count);
  for (auto _ : state) {
    com::VARIANT_BOOL matched = com::VARIANT_FALSE;
    ComPtr<modalhub::IMHubDispatchCollection> matches;
    com::LONG found = 0;
    if (machine.provider->IdentifyAccount(machine.probe.get(), machine.adapter.get(), 0, &matched,
                                          matches.Receive()) != com::S_OK ||
        matched != com::VARIANT_TRUE || matches->get_Count(&found) != com::S_OK || found != 1) {
      state.SkipWithError("the identification failed");
      break;
    }
  }
}
BENCHMARK(BM_IdentifyAccountRealMatcher)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace torven
