// The file authentication provider's own work at 100, 1,000 and 10,000
// stored fingers, with a device adapter that answers at once: reading and
// decrypting the database, loading stored credentials and building the match
// result. At 1,000 fingers an identification should take at most 150 ms and
// a verification at most 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/device_adapter_double.h"

namespace torven {
namespace {

using com::ComPtr;
using modalhub::IMHubAuthenticationProvider;

constexpr std::size_t kTemplateData = 600;  // an enrolment template's size

void Register(const char* server) {
  auto module = platform::Module::Load(std::string(TORVEN_MODULE_DIR) + "/" + server);
  if (!module) std::abort();
  auto entry = reinterpret_cast<com::HRESULT (*)()>((*module)->Resolve("DllRegisterServer"));
  if (entry == nullptr || entry() != com::S_OK) std::abort();
}

std::u16string Number(std::size_t i) {
  const std::string digits = std::to_string(i);
  return {digits.begin(), digits.end()};
}

// A machine root with ModalHub and LocalAuthStore registered and `count`
// fingers of the accounts "user0", "user1", ... stored, each template
// carrying its record number; a provider and an adapter double.
class Bench {
 public:
  explicit Bench(std::size_t count) : setup_(root_.path()) {
    Register("ModalHub.dll");
    Register("LocalAuthStore.dll");
    std::vector<std::vector<std::uint8_t>> items;
    for (std::size_t i = 0; i < count; ++i) {
      TrvDbRecord record = testing::MakeRecord(u"user" + Number(i), u"\\localhost\\", u"Person", kTemplateData);
      record.recordId = static_cast<std::uint16_t>(i);
      const auto blob = testing::FingerTemplateBlob(i, kTemplateData);
      record.templateBlob.assign(blob.begin(), blob.end());
      items.push_back(testing::ItemBytes(record));
    }
    if (TrvDbFile().WriteBuffer(testing::PlainContent(items)) != 0) std::abort();
    if (com::FAILED(com::CreateInstanceByProgId(u"ModalHub.FileAuthenticationProvider", com::CLSCTX_ALL,
                                                IMHubAuthenticationProvider::kIid, provider.ReceiveVoid())) ||
        com::FAILED(com::CreateInstanceByProgId(u"ModalHub.Credential", com::CLSCTX_ALL,
                                                modalhub::IMHubCredential::kIid, captured.ReceiveVoid()))) {
      std::abort();
    }
    adapter = testing::DeviceAdapterDouble::Make(&script);
  }

 private:
  testing::ScopedMachineRoot root_;
  testing::UserDatabaseSetup setup_;

 public:
  ComPtr<IMHubAuthenticationProvider> provider;
  ComPtr<modalhub::IMHubCredential> captured;
  ComPtr<modalhub::IMHubDeviceAdapter> adapter;
  testing::DeviceAdapterDouble* script = nullptr;
};

// The last account's finger, found among all.
void BM_VerifyAccount(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  Bench bench(count);
  bench.script->matching_ids = {static_cast<com::LONGLONG>(count - 1)};
  const com::Bstr domain(u"\\localhost\\");
  const com::Bstr account(u"user" + Number(count - 1));
  for (auto _ : state) {
    com::VARIANT_BOOL matched = com::VARIANT_FALSE;
    ComPtr<modalhub::IMHubMatchResult> result;
    if (bench.provider->VerifyAccount(domain.get(), account.get(), bench.captured.get(), bench.adapter.get(), 0,
                                      &matched, result.Receive()) != com::S_OK ||
        matched != com::VARIANT_TRUE) {
      state.SkipWithError("verification failed");
    }
    bench.script->verify_calls.clear();
  }
}

// The last finger named by the adapter among all.
void BM_IdentifyAccount(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  Bench bench(count);
  bench.script->identify_id = static_cast<com::LONGLONG>(count - 1);
  for (auto _ : state) {
    com::VARIANT_BOOL matched = com::VARIANT_FALSE;
    ComPtr<modalhub::IMHubDispatchCollection> matches;
    if (bench.provider->IdentifyAccount(bench.captured.get(), bench.adapter.get(), 0, &matched,
                                        matches.Receive()) != com::S_OK ||
        matched != com::VARIANT_TRUE) {
      state.SkipWithError("identification failed");
    }
    bench.script->population_ids.clear();
  }
}

BENCHMARK(BM_VerifyAccount)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyAccount)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torven
