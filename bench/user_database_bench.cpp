// The user database's whole-file operations at 100, 1,000 and 10,000
// records with enrolment-sized templates. Every call reads and decrypts (3DES) the
// whole file; an identification counts and then finds, which should take
// well under 100 ms at 1,000 records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

// An enrolment template: 512 bytes of pattern, encrypted by the security
// wrapper with its header and security block around it.
constexpr std::size_t kTemplateData = 600;

// A machine root holding a database of `count` records, the accounts
// "user0", "user1", ...
class Database {
 public:
  explicit Database(std::size_t count) : setup_(root_.path()) {
    std::vector<std::vector<std::uint8_t>> items;
    for (std::size_t i = 0; i < count; ++i) {
      TrvDbRecord record = testing::MakeRecord(u"user" + Number(i), u"\\localhost\\", u"Person", kTemplateData);
      record.recordId = static_cast<std::uint16_t>(i);
      items.push_back(testing::ItemBytes(record));
    }
    if (TrvDbFile().WriteBuffer(testing::PlainContent(items)) != 0) std::abort();
  }
  static std::u16string Number(std::size_t i) {
    const std::string digits = std::to_string(i);
    return {digits.begin(), digits.end()};
  }

 private:
  testing::ScopedMachineRoot root_;
  testing::UserDatabaseSetup setup_;
};

void BM_CountRecords(benchmark::State& state) {
  Database database(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint16_t count = 0;
    if (TrvDbFile().CountRecords(&count) != 0) state.SkipWithError("count failed");
    benchmark::DoNotOptimize(count);
  }
}

void BM_FindRecords(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  Database database(records);
  const std::u16string account = u"user" + Database::Number(records / 2);
  std::vector<TrvDbRecord> found(records);
  for (auto _ : state) {
    std::uint16_t count = 0;
    if (TrvDbFile().FindRecords(account.c_str(), nullptr, found, &count) != 0) state.SkipWithError("find failed");
  }
}

// What an identification by account does: size the array, then find.
void BM_CountAndFind(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  Database database(records);
  const std::u16string account = u"user" + Database::Number(records / 2);
  for (auto _ : state) {
    TrvDbFile file;
    std::uint16_t count = 0;
    if (file.CountRecords(&count) != 0) state.SkipWithError("count failed");
    std::vector<TrvDbRecord> found(count);
    if (file.FindRecords(account.c_str(), nullptr, found, &count) != 0) state.SkipWithError("find failed");
  }
}

void BM_ReadAllRecords(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  Database database(records);
  std::vector<TrvDbRecord> all(records);
  for (auto _ : state) {
    if (TrvDbFile().ReadAllRecords(all) != 0) state.SkipWithError("read failed");
  }
}

// A password change: one record replaced, the file and its backup rewritten.
void BM_UpdateOneRecord(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  Database database(records);
  TrvDbRecord changed = testing::MakeRecord(u"user0", u"\\localhost\\", u"Person", kTemplateData);
  for (auto _ : state) {
    if (TrvDbFile().UpdateRecords(std::span(&changed, 1)) != 0) state.SkipWithError("update failed");
  }
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CountRecords)->Apply(Sizes);
BENCHMARK(BM_FindRecords)->Apply(Sizes);
BENCHMARK(BM_CountAndFind)->Apply(Sizes);
BENCHMARK(BM_ReadAllRecords)->Apply(Sizes);
BENCHMARK(BM_UpdateOneRecord)->Apply(Sizes);

}  // namespace
}  // namespace torven
