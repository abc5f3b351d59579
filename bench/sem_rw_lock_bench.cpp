// Every framework call takes several of these locks for reading (framework,
// provider, attach group, attachment), so the uncontended path matters.
#include <benchmark/benchmark.h>

#include "bioframework/framework_platform/sem_rw_lock.h"

namespace torven::bioframework {
namespace {

void BM_ReadLockUnlock(benchmark::State& state) {
  static CSemRWLock lock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock.ReadLock());
    benchmark::DoNotOptimize(lock.ReadUnlock());
  }
}
BENCHMARK(BM_ReadLockUnlock)->Threads(1)->Threads(2);

void BM_WriteLockUnlock(benchmark::State& state) {
  CSemRWLock lock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock.WriteLock());
    benchmark::DoNotOptimize(lock.WriteUnlock());
  }
}
BENCHMARK(BM_WriteLockUnlock);

}  // namespace
}  // namespace torven::bioframework
