// The main window's 1:N column: every stored finger's template judged by
// the manager, with an evaluation adapter that answers at once. The record
// form reads the database once for the whole list; 100 records should take
// at most 50 ms on one core. The by-number form, one read and decryption
// per record, is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/com/creation.h"
#include "platform/module_loader.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/device_adapter_double.h"
#include "useradmin/manager/trv_db_mng.h"

namespace torven {
namespace {

using com::ComPtr;
using useradmin::CTRVDbMng;

// About a third of a 330 KB file over 100 fingers.
constexpr std::size_t kTemplateData = 3200;

void Register(const char* server) {
  auto module = platform::Module::Load(std::string(TORVEN_MODULE_DIR) + "/" + server);
  if (!module) std::abort();
  auto entry = reinterpret_cast<com::HRESULT (*)()>((*module)->Resolve("DllRegisterServer"));
  if (entry == nullptr || entry() != com::S_OK) std::abort();
}

// The manager with its evaluation adapter a double.
class ManagerOverDouble : public CTRVDbMng {
 public:
  ComPtr<modalhub::IMHubDeviceAdapter> adapter;

 protected:
  com::HRESULT CreateObject(const char16_t* prog_id, const com::IID& iid, void** object) override {
    if (std::u16string_view(prog_id) == u"ModalHub.Q410DeviceAdapter") return adapter->QueryInterface(iid, object);
    return CTRVDbMng::CreateObject(prog_id, iid, object);
  }
};

// A machine root with ModalHub registered, `count` stored fingers and a
// manager whose evaluation adapter is open.
class Bench {
 public:
  explicit Bench(std::size_t count) : setup_(root_.path()) {
    Register("ModalHub.dll");
    std::vector<std::vector<std::uint8_t>> items;
    for (std::size_t i = 0; i < count; ++i) {
      TrvDbRecord record = testing::MakeRecord(u"user" + std::u16string(1, u'a' + i % 26), u"\\localhost\\",
                                               u"Person", kTemplateData);
      record.recordId = static_cast<std::uint16_t>(i);
      const auto blob = testing::FingerTemplateBlob(i, kTemplateData);
      record.templateBlob.assign(blob.begin(), blob.end());
      items.push_back(testing::ItemBytes(record));
    }
    if (TrvDbFile().WriteBuffer(testing::PlainContent(items)) != 0) std::abort();
    ComPtr<modalhub::IMHubDeviceAdapterEvent> events;
    if (com::FAILED(com::ComObject<ManagerOverDouble>::Create(&events))) std::abort();
    auto* made = static_cast<ManagerOverDouble*>(static_cast<CTRVDbMng*>(events.get()));
    testing::DeviceAdapterDouble* script = nullptr;
    made->adapter = testing::DeviceAdapterDouble::Make(&script);
    manager = ComPtr<CTRVDbMng>(made);
    if (manager->OpenEvaluationAdapter() != com::S_OK) std::abort();
  }

 private:
  testing::ScopedMachineRoot root_;
  testing::UserDatabaseSetup setup_;

 public:
  ComPtr<CTRVDbMng> manager;
};

void Judge(benchmark::State& state, CTRVDbMng* manager, auto&& stored) {
  com::LONG verdict = -2;
  if (manager->EvaluateStoredTemplate(stored, &verdict) != com::S_OK || verdict != 0) {
    state.SkipWithError("evaluation failed");
  }
}

// One read of the database, then every record judged as read.
void BM_EvaluateRecords(benchmark::State& state) {
  Bench bench(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<TrvDbRecord> records;
    if (TrvDbFile().ReadRecords(records) != 0) state.SkipWithError("read failed");
    for (const TrvDbRecord& record : records) Judge(state, bench.manager.get(), record);
  }
}

// Every record judged by its number, each read afresh.
void BM_EvaluateByNumber(benchmark::State& state) {
  const auto count = static_cast<std::uint16_t>(state.range(0));
  Bench bench(count);
  for (auto _ : state) {
    for (std::uint16_t id = 0; id < count; ++id) Judge(state, bench.manager.get(), id);
  }
}

BENCHMARK(BM_EvaluateRecords)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateByNumber)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torven
